// Download throughput and memory: the download worker, which checks the file's SHA-256 as it
// writes it, against curl doing the same work (`curl -s URL | tee FILE | openssl dgst -sha256`) for
// the same file from the same loopback server, in the same rounds; `curl -o`, which checks
// nothing, and the worker without a digest are shown beside them.
//
//   bench_download [MiB]     (default 1024)
//
// Five rounds, each taking every way in turn; prints the median seconds and MB/s of each, the
// ratio of the worker's throughput (with its check) to the checking anchor's (target at least
// 0.95) and the growth of this process's resident memory over the worker's download (target at
// most 10 MB after 1 GiB). The server runs inside this process on its own threads; curl runs as a
// child process.
#include "winget/download.h"

// The loopback server of the tests, built into this program directly.
#include "../tests/support/http_server.cpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

long rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs curl -o and answers its wall time, or a negative number when curl failed.
double run_curl(const std::string& url, const std::string& path)
{
    std::string out = path;
    const char* argv[] = { "curl", "-s", "-S", "-o", out.c_str(), url.c_str(), nullptr };
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    double elapsed = seconds_since(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// Runs curl into tee and openssl's SHA-256, as the worker writes and checks, and answers the
// wall time, or a negative number when a part of the pipe failed; `cpu` gets the CPU time the
// pipe's three programs took (user and system), so an anchor starved of the CPU on a busy machine
// shows as a small share of its wall time.
double run_curl_checked(const std::string& url, const std::string& path, double& cpu)
{
    std::string script = "set -o pipefail; curl -s -S \"$1\" | tee \"$2\" | openssl dgst -sha256 >/dev/null";
    const char* argv[] = { "bash", "-c", script.c_str(), "bash", url.c_str(), path.c_str(), nullptr };
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "bash", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
        return -1;
    int status = 0;
    // The shell waits for each program of its pipe, so its usage holds theirs.
    struct rusage usage { };
    ::wait4(pid, &status, 0, &usage);
    double elapsed = seconds_since(start);
    auto secs = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    cpu = secs(usage.ru_utime) + secs(usage.ru_stime);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// Runs the worker to the end and answers its wall time, or a negative number when it failed.
double run_worker(const std::string& id, const std::string& url, const std::string& path, const std::string& sha256,
    std::uint64_t size)
{
    auto& manager = winget::download::ensure_manager();
    auto start = Clock::now();
    manager.start_download(id, "bench", "1", url, path, "exe", sha256);
    auto task = manager.find(id);
    while (!task->wait_worker_stopped(std::chrono::seconds(1))) { }
    double elapsed = seconds_since(start);
    if (!task->fail_reason().empty() || task->progress() != winget::download::Progress(size, size)) {
        std::fprintf(stderr, "worker failed: %s\n", task->fail_reason().c_str());
        return -1;
    }
    (void)manager.remove(id);
    return elapsed;
}

}

int main(int argc, char** argv)
{
    std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    std::uint64_t size = mib * 1024 * 1024;
    // Quiet the worker's progress lines.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;

    // Files go to memory when it can hold them, so the disk's write-back does not decide the race.
    char pattern[] = "/dev/shm/halvorn-bench-XXXXXX";
    if (!std::filesystem::is_directory("/dev/shm"))
        std::memcpy(pattern, "/tmp/halvorn-bench-XXXXXX", sizeof "/tmp/halvorn-bench-XXXXXX");
    if (!::mkdtemp(pattern))
        return 1;
    std::filesystem::path dir = pattern;
    test_support::HttpServer server(std::chrono::minutes(10));
    test_support::Route route;
    route.pattern_size = size;
    server.set_route("/big.bin", route);
    std::string url = server.url("/big.bin");
    std::string digest = test_support::pattern_sha256(size);

    auto mb_per_s = [&](double s) { return static_cast<double>(size) / 1e6 / s; };
    auto report = [&](const char* what, double s) {
        std::fprintf(stderr, "%-34s %8.3f s  %9.1f MB/s\n", what, s, mb_per_s(s));
    };

    // Warm up once (connections, page cache, lazy initialisation) with a small file.
    test_support::Route small;
    small.pattern_size = 1 << 20;
    server.set_route("/small.bin", small);
    run_worker("warm", server.url("/small.bin"), (dir / "warm").string(), "", 1 << 20);

    // Five rounds, each taking every way in turn; the median of each counts.
    std::vector<double> curl_t, checked_t, worker_t, plain_t, checked_share;
    long rss_before = rss_kib();
    long rss_after = rss_before;
    bool failed = false;
    auto take = [&](std::vector<double>& list, double s) {
        failed = failed || s < 0;
        list.push_back(s);
    };
    for (int round = 0; round < 5; ++round) {
        double cpu = 0;
        double checked = run_curl_checked(url, (dir / "checked.bin").string(), cpu);
        take(checked_t, checked);
        checked_share.push_back(checked > 0 ? cpu / checked : 0);
        std::filesystem::remove(dir / "checked.bin");
        std::string id = "verified" + std::to_string(round);
        take(worker_t, run_worker(id, url, (dir / "worker.bin").string(), digest, size));
        if (round == 0)
            rss_after = rss_kib();
        std::filesystem::remove(dir / "worker.bin");
        take(curl_t, run_curl(url, (dir / "curl.bin").string()));
        std::filesystem::remove(dir / "curl.bin");
        take(plain_t, run_worker("plain" + std::to_string(round), url, (dir / "plain.bin").string(), "", size));
        std::filesystem::remove(dir / "plain.bin");
    }
    std::filesystem::remove_all(dir);

    if (failed) {
        std::fprintf(stderr, "a transfer failed\n");
        return 1;
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    double checked_s = median(checked_t), worker_s = median(worker_t), curl_s = median(curl_t),
           plain_s = median(plain_t);
    std::fprintf(stderr, "download of %llu MiB from 127.0.0.1, medians of 5 rounds\n",
        static_cast<unsigned long long>(mib));
    report("curl | tee | openssl dgst -sha256", checked_s);
    // Three programs of a pipe: on an idle machine they take more than one core between them; a
    // share well below that says the anchor waited for the CPU, and the ratio says little.
    std::string shares;
    for (double v : checked_share) {
        char one[16];
        std::snprintf(one, sizeof one, " %.2f", v);
        shares += one;
    }
    std::fprintf(stderr, "  its CPU time / its wall time:     %.2f (each round:%s)\n", median(checked_share),
        shares.c_str());
    report("worker with SHA-256 check", worker_s);
    report("curl -o (no check)", curl_s);
    report("worker without digest", plain_s);
    std::fprintf(stderr,
        "throughput ratio worker/anchor:    %.3f (with check, against curl | tee | openssl); target >= 0.95\n",
        checked_s / worker_s);
    std::fprintf(stderr,
        "                                   %.3f (with check, against curl -o), %.3f (neither checks)\n",
        curl_s / worker_s, curl_s / plain_s);
    std::fprintf(stderr, "RSS growth over the download:      %.1f MB (%ld -> %ld KiB); target <= 10 MB\n",
        static_cast<double>(rss_after - rss_before) / 1024.0, rss_before, rss_after);
    return 0;
}

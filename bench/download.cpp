// Download throughput and memory: the download worker against `curl -o` for the same file from
// the same loopback server, in the same run.
//
//   bench_download [MiB]     (default 1024)
//
// Prints the seconds and MB/s of each, the ratio of the worker's throughput to curl's (target
// at least 0.95) and the growth of this process's resident memory over the worker's download
// (target at most 10 MB after 1 GiB). The server runs inside this process on its own threads; curl
// runs as a child process.
#include "winget/download.h"

// The loopback server of the tests, built into this program directly.
#include "../tests/support/http_server.cpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

    // Three rounds, each curl then the worker with and without its check; the best of each counts.
    double curl_s = 1e9, worker_s = 1e9, plain_s = 1e9;
    long rss_before = rss_kib();
    long rss_after = rss_before;
    for (int round = 0; round < 3; ++round) {
        auto best = [](double& slot, double s) { slot = s < 0 ? -1 : (slot < 0 ? slot : std::min(slot, s)); };
        best(curl_s, run_curl(url, (dir / "curl.bin").string()));
        std::filesystem::remove(dir / "curl.bin");
        std::string id = "verified" + std::to_string(round);
        best(worker_s, run_worker(id, url, (dir / "worker.bin").string(), digest, size));
        if (round == 0)
            rss_after = rss_kib();
        std::filesystem::remove(dir / "worker.bin");
        best(plain_s, run_worker("plain" + std::to_string(round), url, (dir / "plain.bin").string(), "", size));
        std::filesystem::remove(dir / "plain.bin");
    }
    std::filesystem::remove_all(dir);

    if (curl_s < 0 || worker_s < 0 || plain_s < 0) {
        std::fprintf(stderr, "a transfer failed (curl %.3f, worker %.3f, plain %.3f)\n", curl_s, worker_s, plain_s);
        return 1;
    }
    std::fprintf(stderr, "download of %llu MiB from 127.0.0.1\n", static_cast<unsigned long long>(mib));
    report("curl -o", curl_s);
    report("worker with SHA-256 check", worker_s);
    report("worker without digest", plain_s);
    std::fprintf(stderr, "throughput ratio worker/curl:      %.3f (with check), %.3f (without); target >= 0.95\n",
        curl_s / worker_s, curl_s / plain_s);
    std::fprintf(stderr, "RSS growth over the download:      %.1f MB (%ld -> %ld KiB); target <= 10 MB\n",
        static_cast<double>(rss_after - rss_before) / 1024.0, rss_before, rss_after);
    return 0;
}

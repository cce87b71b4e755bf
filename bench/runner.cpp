// The command runner's cost beyond the child's own run: each round starts the same short program
// twice, once bare (posix_spawn + waitpid, output to /dev/null) and once through execute_win_cmd
// (pipes, poll, pidfd, UTF-8 check), and the difference is the runner's overhead. Target: a median
// of at most 2 ms.
#include "platform/process.h"
#include "utils/cmd.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* PROGRAM = "/bin/echo";

void bare_run()
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char* argv[] = { const_cast<char*>(PROGRAM), const_cast<char*>("hello"), nullptr };
    pid_t pid = -1;
    if (posix_spawn(&pid, PROGRAM, &actions, nullptr, argv, environ) == 0)
        waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
}

void runner_run()
{
    auto r = utils::cmd::execute_win_cmd(PROGRAM, { "hello" }, true, std::chrono::seconds(10));
    benchmark::DoNotOptimize(r);
}

void BM_BareSpawn(benchmark::State& state)
{
    for (auto _ : state)
        bare_run();
}

void BM_ExecuteWinCmd(benchmark::State& state)
{
    for (auto _ : state)
        runner_run();
}

void BM_RunnerOverhead(benchmark::State& state)
{
    using clock = std::chrono::steady_clock;
    std::vector<double> differences;
    for (auto _ : state) {
        auto a = clock::now();
        bare_run();
        auto b = clock::now();
        runner_run();
        auto c = clock::now();
        differences.push_back(std::chrono::duration<double, std::micro>((c - b) - (b - a)).count());
    }
    std::nth_element(differences.begin(), differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2),
        differences.end());
    state.counters["median_overhead_us"] = differences[differences.size() / 2];
}

}

BENCHMARK(BM_BareSpawn)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExecuteWinCmd)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunnerOverhead)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(500);

BENCHMARK_MAIN();

// zoblet-dio --check-card --repeat 50 against 50 runs of zoblet-dio --check-card, on the
// simulated card: what a production jig saves by asking for the runs in one program, which
// starts once and keeps the card open between them.

#include "perf/benchmarkrun.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char **environ;

namespace {

constexpr int Runs = 50;

// Runs the program with `arguments`, its output to /dev/null; its exit status, or -1.
int runProgram(std::vector<std::string> arguments)
{
    arguments.insert(arguments.begin(), ZOBLET_DIO);
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, ZOBLET_DIO, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

void oneProgramRepeating(benchmark::State &state)
{
    for (auto _ : state) {
        if (runProgram({"--check-card", "--repeat", std::to_string(Runs)}) != 0)
            state.SkipWithError("the repeated check did not pass");
    }
}

void separatePrograms(benchmark::State &state)
{
    for (auto _ : state) {
        for (int run = 0; run < Runs; ++run) {
            if (runProgram({"--check-card"}) != 0)
                state.SkipWithError("a check did not pass");
        }
    }
}

} // namespace

BENCHMARK(oneProgramRepeating)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(separatePrograms)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

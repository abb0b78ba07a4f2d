#pragma once

// Runs the benchmarks that were registered, as benchmark::RunSpecifiedBenchmarks() does, with
// the console's report, and returns the program's exit status: 1 when one of them could not run
// (SkipWithError: no X server, a file that could not be made), so that `make perf` fails
// instead of leaving a row out without a word.

int runBenchmarks();

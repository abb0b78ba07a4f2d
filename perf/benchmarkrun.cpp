/*
 * A console reporter notes failed runs as it prints them, and its flag decides the exit status.
 */
#include "perf/benchmarkrun.h"

#include <benchmark/benchmark.h>

namespace {

class FailureNotingReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The flag is sticky: a later batch without errors cannot clear an earlier failure.
        for (const Run &run : runs)
            m_failed = m_failed || run.error_occurred;
        ConsoleReporter::ReportRuns(runs);
    }

    bool failed() const { return m_failed; }

private:
    bool m_failed = false;
};

} // namespace

int runBenchmarks()
{
    FailureNotingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return reporter.failed() ? 1 : 0;
}

// The watch of --watch at a 1 ms period on the simulated card with its loopback cable: the period
// it achieves between polls (mean, median, 99th percentile and longest), the periods it missed,
// and the processor time it takes, as a share of one core, while nothing changes and while a
// line toggles at every poll.

#include "perf/benchmarkrun.h"
#include "cards/lines/linewatch.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <csignal>
#include <vector>

namespace {

constexpr int Polls = 2000; // two seconds at 1 ms

// Ends the watch after its polls, keeping each poll's time; toggles CN1.PA0 at each poll when
// asked to, so that the watch sees an edge every period.
class PollTimes final : public dio::lines::WatchListener {
public:
    PollTimes(dio::sim::SimCard &card, bool toggling) : m_card(card), m_toggling(toggling) { m_times.reserve(Polls); }

    bool event(const dio::lines::WatchEvent &) override
    {
        ++m_events;
        return true;
    }

    bool polled(dio::Nanoseconds now) override
    {
        m_times.push_back(now);
        if (m_toggling)
            m_card.writeChannel(0, m_times.size() % 2 == 1);
        return int(m_times.size()) < Polls;
    }

    const std::vector<dio::Nanoseconds> &times() const { return m_times; }
    long long events() const { return m_events; }

private:
    dio::sim::SimCard &m_card;
    bool m_toggling;
    std::vector<dio::Nanoseconds> m_times;
    long long m_events = 0;
};

double cpuSeconds()
{
    timespec time {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

void watch(benchmark::State &state, bool toggling)
{
    dio::sim::SimCard card;
    dio::sim::plugLoopbackCable(card);
    card.configure(0, 0x80);
    const volatile std::sig_atomic_t never = 0;
    for (auto _ : state) {
        dio::lines::LineWatch watch(card, {24, 25, 26, 27, 28, 29, 30, 31}, {});
        PollTimes listener(card, toggling);
        const double cpuBefore = cpuSeconds();
        const dio::Nanoseconds start = dio::monotonicNow();
        watch.run(listener, never);
        const double wall = double((dio::monotonicNow() - start).count()) / 1e9;
        const double cpu = cpuSeconds() - cpuBefore;

        std::vector<double> periods;
        const auto &times = listener.times();
        for (std::size_t i = 1; i < times.size(); ++i)
            periods.push_back(double((times[i] - times[i - 1]).count()) / 1e6);
        std::sort(periods.begin(), periods.end());
        double sum = 0;
        for (const double period : periods)
            sum += period;
        state.counters["period_mean_ms"] = sum / double(periods.size());
        state.counters["period_median_ms"] = periods[periods.size() / 2];
        state.counters["period_p99_ms"] = periods[periods.size() * 99 / 100];
        state.counters["period_max_ms"] = periods.back();
        state.counters["missed"] = double(watch.missed());
        state.counters["edges"] = double(listener.events());
        state.counters["cpu_percent"] = 100 * cpu / wall;
    }
}

void idleLines(benchmark::State &state)
{
    watch(state, false);
}

void lineTogglingEveryPoll(benchmark::State &state)
{
    watch(state, true);
}

} // namespace

BENCHMARK(idleLines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(lineTogglingEveryPoll)->Unit(benchmark::kMillisecond)->Iterations(3);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

// The line commands' timing on the simulated card, each beside the stepper's rate in the same run,
// quiet and while two other processes keep a processor busy each (busy_loops 0 and 2), as a build
// beside a test jig would:
//  - Stepper: the stepper panel runs its motor at 1 ms for three seconds, with its own precise
//    wait and real-time scheduling, as the program has it: steps_per_s, lost_steps (the steps that
//    the run's length at 1 ms asked for and that did not come) and missed (counted by the board);
//  - Watch: the watch of --watch CN2.PA --period 1 --quiet for three seconds, with the real-time
//    scheduling that the command asks for: polls, missed_periods (whole periods without a poll, to
//    set beside lost_steps) and the time between two polls, gap_p50_ms, gap_p99_ms, gap_max_ms;
//  - HoldPeriod: --set CN1.PA0=1 --toggle P,P,...,0 for about two seconds, run by the command as
//    the program runs it: how far each time between two writes is from P, err_p50_us, err_p99_us,
//    err_max_us (goal: p99 within 100 us for periods of 1 ms and more), and short_us, how far the
//    shortest fell short of P (it must never: 0 or less).
// realtime is 1 where the real-time scheduling was granted.

#include "perf/benchmarkrun.h"
#include "perf/privatexserver.h"
#include "cards/forwardingcard.h"
#include "cards/lines/linewatch.h"
#include "cards/safecard.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/boards/stepperboard.h"
#include "cards/sim/simcard.h"
#include "commands/linecommand.h"
#include "devices/kivocx.h"
#include "panels/peripheral/stepper.h"
#include "timing/realtimescheduling.h"

#include <QApplication>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <vector>

namespace {

using dio::Nanoseconds;
using dio::timing::RealtimeScheduling;
using Milliseconds = std::chrono::duration<double, std::milli>;
using Microseconds = std::chrono::duration<double, std::micro>;

constexpr std::chrono::milliseconds RunTime(3000);
constexpr std::chrono::milliseconds TogglingTime(2000);

// Other processes that keep a processor busy each while they live.
class BusyLoops {
public:
    explicit BusyLoops(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoops()
    {
        for (const pid_t pid : m_pids)
            stop(pid);
    }
    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The card, with the time of every write to port 0 taken as it ends.
class TimedCard final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    bool writePort(int port, int value) override
    {
        const bool written = ForwardingCard::writePort(port, value);
        if (port == 0)
            times.push_back(dio::monotonicNow());
        return written;
    }

    std::vector<Nanoseconds> times;
};

double percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

void stepperRate(benchmark::State &state)
{
    const BusyLoops load(int(state.range(0)));
    for (auto _ : state) {
        dio::sim::SimCard simCard;
        simCard.plug(0, std::make_unique<dio::sim::StepperBoard>());
        TimedCard card(simCard);
        dio::SafeCard safeCard(card);
        TfrmStepper panel(nullptr);
        handCardToControls(panel, &safeCard);
        panel.SpinEdit1->setValue(1);
        panel.btnINIClick();
        card.times.clear();
        panel.btnStartClick();
        QEventLoop loop;
        QTimer::singleShot(RunTime, &loop, [&] {
            panel.btnStartClick();
            loop.quit();
        });
        loop.exec();
        const Nanoseconds length = card.times.back() - card.times.front();
        const double made = double(card.times.size() - 1);
        const double asked = std::floor(Milliseconds(length).count());
        state.counters["steps_per_s"] = made / std::chrono::duration<double>(length).count();
        state.counters["lost_steps"] = std::max(asked - made, 0.0);
        const auto &stepper = *static_cast<const dio::sim::StepperBoard *>(simCard.board(0));
        state.counters["missed"] = double(stepper.state().missed);
        state.SetIterationTime(std::chrono::duration<double>(length).count());
    }
}

// Keeps each poll's time until the run's length has passed.
class PollTimes final : public dio::lines::WatchListener {
public:
    bool event(const dio::lines::WatchEvent &) override { return true; }
    bool polled(Nanoseconds now) override
    {
        times.push_back(now);
        return now - times.front() < RunTime;
    }

    std::vector<Nanoseconds> times;
};

void watchAtOneMillisecond(benchmark::State &state)
{
    const BusyLoops load(int(state.range(0)));
    for (auto _ : state) {
        dio::sim::SimCard card;
        dio::sim::plugLoopbackCable(card);
        dio::lines::LineWatch watch(card, {24, 25, 26, 27, 28, 29, 30, 31}, {});
        PollTimes listener;
        RealtimeScheduling scheduling(RealtimeScheduling::Refusal::LeftToCaller);
        const bool realtime = scheduling.begin();
        const volatile std::sig_atomic_t never = 0;
        watch.run(listener, never);
        scheduling.end();
        std::vector<double> gaps;
        for (std::size_t i = 1; i < listener.times.size(); ++i)
            gaps.push_back(Milliseconds(listener.times[i] - listener.times[i - 1]).count());
        state.counters["polls"] = double(watch.polls());
        state.counters["missed_periods"] = double(watch.missed());
        state.counters["gap_p50_ms"] = percentile(gaps, 0.50);
        state.counters["gap_p99_ms"] = percentile(gaps, 0.99);
        state.counters["gap_max_ms"] = percentile(gaps, 1.0);
        state.counters["realtime"] = realtime ? 1 : 0;
        state.SetIterationTime(std::chrono::duration<double>(listener.times.back() - listener.times.front()).count());
    }
}

void holdPeriod(benchmark::State &state)
{
    const Nanoseconds period = std::chrono::microseconds(state.range(0));
    const BusyLoops load(int(state.range(1)));
    for (auto _ : state) {
        dio::sim::SimCard simCard;
        dio::sim::plugLoopbackCable(simCard);
        TimedCard card(simCard);
        LineRequest request;
        std::string error;
        if (!resolveLineArguments({{"CN1.PA=out"}, {"CN1.PA0=1"}, {}, {}}, request, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        request.togglePeriods.assign(std::size_t(std::max<long long>(TogglingTime / period, 100)), period);
        request.togglePeriods.push_back(Nanoseconds(0));
        RealtimeScheduling scheduling(RealtimeScheduling::Refusal::LeftToCaller);
        bool realtime = false;
        request.realtime = {[&] {
                                realtime = scheduling.begin();
                                return realtime ? std::string() : scheduling.refusal().toStdString();
                            },
                            [&] { scheduling.end(); }};
        CommandCard checked{std::make_unique<dio::ForwardingCard>(static_cast<dio::Card &>(card)),
                            simCard.lineObservers(), "the simulated card", true};
        std::FILE *discarded = std::fopen("/dev/null", "w");
        const CommandConsole console{stdin, discarded, discarded, false};
        const int status = runLineCommand(request, checked, {}, nullptr, console);
        std::fclose(discarded);
        if (status != 0) {
            state.SkipWithError("the command failed");
            return;
        }
        std::vector<double> errors;
        double shortest = Microseconds(period).count();
        for (std::size_t i = 1; i < card.times.size(); ++i) {
            const double interval = Microseconds(card.times[i] - card.times[i - 1]).count();
            errors.push_back(std::abs(interval - Microseconds(period).count()));
            shortest = std::min(shortest, interval);
        }
        state.counters["err_p50_us"] = percentile(errors, 0.50);
        state.counters["err_p99_us"] = percentile(errors, 0.99);
        state.counters["err_max_us"] = percentile(errors, 1.0);
        state.counters["short_us"] = Microseconds(period).count() - shortest;
        state.counters["realtime"] = realtime ? 1 : 0;
        state.SetIterationTime(std::chrono::duration<double>(card.times.back() - card.times.front()).count());
    }
}

// Each load in turn, its stepper row first, so that each row of the lines sits beside the
// stepper's rate under the same load.
void registerRows()
{
    for (const int busyLoops : {0, 2}) {
        for (benchmark::internal::Benchmark *row :
             {benchmark::RegisterBenchmark("Stepper", stepperRate)->ArgName("busy_loops")->Arg(busyLoops),
              benchmark::RegisterBenchmark("Watch", watchAtOneMillisecond)->ArgName("busy_loops")->Arg(busyLoops),
              benchmark::RegisterBenchmark("HoldPeriod", holdPeriod)
                  ->ArgNames({"period_us", "busy_loops"})
                  ->Args({1000, busyLoops})
                  ->Args({10000, busyLoops})})
            row->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    registerRows();
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

// The time of one whole loopback check (zoblet-dio --check-card) on the simulated card with a
// loopback cable: about 600 card calls, then the classification of the 48 lines. With a sound
// cable every line passes at the first test; with every other wire broken the classification
// also tries each kind of fault on half the lines.

#include "perf/benchmarkrun.h"
#include "cards/cardcheck.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"

#include <benchmark/benchmark.h>

namespace {

using dio::sim::LoopbackCable;

void check(benchmark::State &state, bool broken)
{
    dio::sim::SimCard card;
    LoopbackCable *cable = dio::sim::plugLoopbackCable(card);
    if (broken) {
        constexpr LoopbackCable::Fault faults[] = {LoopbackCable::Fault::StuckAt0, LoopbackCable::Fault::StuckAt1,
                                                   LoopbackCable::Fault::Open, LoopbackCable::Fault::ShortedToNext};
        for (int wire = 0; wire < LoopbackCable::WireCount; wire += 2)
            cable->setFault(wire, faults[(wire / 2) % 4]);
    }
    for (auto _ : state) {
        const dio::CardCheckReport report = dio::checkCard(card);
        benchmark::DoNotOptimize(report.lines.data());
        if (report.failingLines() != (broken ? 30 : 0))
            state.SkipWithError("the check found other faults than the cable has");
    }
}

void soundCable(benchmark::State &state)
{
    check(state, false);
}

void everyOtherWireBroken(benchmark::State &state)
{
    check(state, true);
}

} // namespace

BENCHMARK(soundCable)->Unit(benchmark::kMicrosecond);
BENCHMARK(everyOtherWireBroken)->Unit(benchmark::kMicrosecond);
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

// The Lines window's cost on the simulated card, the bench beside it.
//
//  - LinesWindow/shown: reads_per_s, the card's line reads while the window shows (goal: 40,
//    one per chip at 20 Hz, and no more); timer_events_per_s, the timer events that Qt
//    delivered; wakeups_per_s, the voluntary context switches of the process.
//  - LinesWindow/hidden and /minimised: the same counters (goal: no reads and no timer of ours).
//  - LinesWindow/refresh/all_cn1_lines_change:N: the time of one refresh, the two reads and the
//    repaint of what changed, with every line of CN1 toggling between refreshes (1, the worst
//    case) or with nothing changed (0).

#include "perf/benchmarkrun.h"
#include "bench/benchwindow.h"
#include "cards/forwardingcard.h"
#include "lineswindow/lineswindow.h"
#include "cards/sim/simcard.h"
#include "perf/wakeups.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <utility>

namespace {

constexpr std::chrono::milliseconds Settle(500);
constexpr std::chrono::milliseconds Measured(3000);

// A card counting the reads of a chip's lines.
class CountingCard final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    bool readLines(int device, std::uint32_t &levels) override
    {
        ++lineReads;
        return ForwardingCard::readLines(device, levels);
    }

    long lineReads = 0;
};

enum class Showing { Shown, Hidden, Minimised };

// The counters over a few seconds after the windows settled; the timer that ends the settling
// is not counted.
void measure(benchmark::State &state, CountingCard &card)
{
    runEventLoopFor(Settle);
    const WakeupCount count;
    const long readsBefore = card.lineReads;
    runEventLoopFor(Measured);
    const double seconds = std::chrono::duration<double>(Measured).count();
    count.report(state, seconds);
    state.counters["reads_per_s"] = double(card.lineReads - readsBefore) / seconds;
    state.SetIterationTime(seconds);
}

// The Lines window shown beside the bench, as the program shows it on the simulated card.
struct WindowBesideBench {
    WindowBesideBench()
    {
        window.setContention([this](int device) { return sim.contendedLines(device); });
        bench.show();
        window.show();
    }

    dio::sim::SimCard sim;
    CountingCard card{sim};
    BenchWindow bench{sim};
    LinesWindow window{card, sim.lineObservers()};
};

void windowCost(benchmark::State &state, Showing showing)
{
    for (auto _ : state) {
        WindowBesideBench scene;
        if (showing == Showing::Hidden)
            scene.window.hide();
        else if (showing == Showing::Minimised)
            scene.window.setWindowState(Qt::WindowMinimized);
        measure(state, scene.card);
    }
}

void refreshCost(benchmark::State &state)
{
    const bool changing = state.range(0) != 0;
    WindowBesideBench scene;
    dio::sim::SimCard &sim = scene.sim;
    LinesWindow &window = scene.window;
    sim.configure(0, dio::AllOutputsWord);
    int value = 0;
    for (auto _ : state) {
        if (changing) {
            value ^= 0xFF;
            for (int port = 0; port < dio::PortsPerDevice; ++port)
                sim.writePort(port, value);
        }
        window.refresh();
        QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    }
}

} // namespace

int main(int argc, char **argv)
{
    TimerCounter app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    for (const auto &[name, showing] : {std::pair{"LinesWindow/shown", Showing::Shown},
                                        std::pair{"LinesWindow/hidden", Showing::Hidden},
                                        std::pair{"LinesWindow/minimised", Showing::Minimised}})
        benchmark::RegisterBenchmark(name, windowCost, showing)
            ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("LinesWindow/refresh", refreshCost)
        ->ArgName("all_cn1_lines_change")->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

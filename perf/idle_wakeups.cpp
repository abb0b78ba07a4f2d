// How often an idle program wakes up: the launcher and the bench shown, no panel running,
// against a minimal Qt window in the same run (goal: no more wake-ups than the minimal
// window, and no timer of ours firing). The bench runs once with CN1 empty, as at start,
// and once with each board on CN1, as a panel that has closed leaves it (board is the
// index in the bench's board list; -1 empty).
//
// Counters, over a few seconds of doing nothing: wakeups_per_s, the voluntary context
// switches of every thread of the process (each one a sleep that ended); timer_events_per_s,
// the timer events that Qt delivered.

#include "perf/benchmarkrun.h"
#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "devices/kivocx.h"
#include "app/main8255.h"
#include "cards/sim/simcard.h"
#include "perf/wakeups.h"
#include "app/windows.h"

#include <QApplication>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr std::chrono::milliseconds Settle(500);
constexpr std::chrono::milliseconds Idle(3000);

// Measures the idle time after the windows settled; the timer that ends the settling is not
// counted.
void measureIdle(benchmark::State &state)
{
    runEventLoopFor(Settle);
    const WakeupCount count;
    runEventLoopFor(Idle);
    const double seconds = std::chrono::duration<double>(Idle).count();
    count.report(state, seconds);
    state.SetIterationTime(seconds);
}

void minimalWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QWidget window;
        window.resize(320, 240);
        window.show();
        measureIdle(state);
    }
}

void launcherAndBench(benchmark::State &state)
{
    for (auto _ : state) {
        dio::sim::SimCard card;
        Windows windows;
        for (QWidget *window : windows.inCreationOrder())
            handCardToControls(*window, &card);
        BenchWindow bench(card);
        bench.followPanels(windows.inCreationOrder());
        bench.plug(0, int(state.range(0)));
        windows.frmMain->show();
        bench.show();
        measureIdle(state);
    }
}

} // namespace

int main(int argc, char **argv)
{
    TimerCounter app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    benchmark::RegisterBenchmark("IdleWakeUps/minimal_window", minimalWindow)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("IdleWakeUps/launcher_and_bench", launcherAndBench)
        ->ArgName("board")->DenseRange(-1, int(boardKinds().size()) - 1)
        ->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

// The cost of one poll of the photo-isolator and mixed panels on the simulated card, with
// their boards plugged into both connectors: 16 channel reads into lamps, or 8 reads and
// 8 writes. Each tick has 300 ms; the lamps and toggles are found by name on every tick.

#include "perf/benchmarkrun.h"
#include "devices/kivocx.h"
#include "cards/sim/boards/mixedboard.h"
#include "panels/io/pho8SSR8.h"
#include "panels/io/photo16.h"
#include "panels/io/photo8relay8.h"
#include "cards/sim/boards/photoboard.h"
#include "cards/sim/simcard.h"

#include <QApplication>
#include <QComboBox>

#include <benchmark/benchmark.h>

namespace {

template <typename Board, typename... Args>
void plugBoth(dio::sim::SimCard &card, Args... args)
{
    for (int connector = 0; connector < dio::DeviceCount; ++connector)
        card.plug(connector, std::make_unique<Board>(args...));
}

// Initialize with "Port B", then as many ticks as the benchmark asks for.
template <typename Panel, typename Tick>
void runTicks(benchmark::State &state, dio::sim::SimCard &card, QComboBox *Panel::*portChoice,
              Tick tick)
{
    Panel panel(nullptr);
    handCardToControls(panel, &card);
    (panel.*portChoice)->setEditText(QStringLiteral("Port B"));
    panel.btnIniClick();
    for (auto _ : state)
        (panel.*tick)();
}

void photo16Tick(benchmark::State &state)
{
    dio::sim::SimCard card;
    plugBoth<dio::sim::PhotoBoard16>(card);
    runTicks(state, card, &Tfrm16Photo::cbo16Photo, &Tfrm16Photo::tmr16PhotoTimer);
}

void relay8Photo8Tick(benchmark::State &state)
{
    dio::sim::SimCard card;
    plugBoth<dio::sim::MixedBoard8>(card, dio::sim::MixedBoard8::Outputs::Relays);
    runTicks(state, card, &Tfrm8Relay8Photo::cbo8re8Pho, &Tfrm8Relay8Photo::tmrTimer88Timer);
}

void photo8Ssr8Tick(benchmark::State &state)
{
    dio::sim::SimCard card;
    plugBoth<dio::sim::MixedBoard8>(card, dio::sim::MixedBoard8::Outputs::SolidState);
    runTicks(state, card, &Tfrm8SSR8pho::cbo8SSR8pho, &Tfrm8SSR8pho::tmr8SSR8phoTimer);
}

} // namespace

BENCHMARK(photo16Tick)->Unit(benchmark::kMicrosecond);
BENCHMARK(relay8Photo8Tick)->Unit(benchmark::kMicrosecond);
BENCHMARK(photo8Ssr8Tick)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

// The cost of one scan tick of the keypad panel on the simulated card, with "5" held so that
// every tick appends a legend: on an (almost) empty display and on one that already holds
// 100 000 characters. A tick has 100 ms; its cost must not grow with the text. The "painted"
// runs add the display's repaint that each tick causes.

#include "perf/benchmarkrun.h"
#include "panels/peripheral/LCDKeyb.h"
#include "devices/growingtextbox.h"
#include "cards/sim/boards/keypadboard.h"
#include "devices/kivocx.h"
#include "cards/sim/simcard.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

// The display goes back to its starting text once a run has added this many characters.
constexpr qsizetype Regrowth = 1024;

void keypadTick(benchmark::State &state, bool painted)
{
    dio::sim::SimCard card;
    card.plug(0, std::make_unique<dio::sim::KeypadBoard>());
    static_cast<dio::sim::KeypadBoard *>(card.board(0))->press(dio::sim::KeypadBoard::keyIndex("5"));

    QWidget launcher;
    TfrmKeyboard panel(&launcher);
    handCardToControls(panel, &card);
    panel.show();
    QApplication::processEvents(); // shown and exposed, so that repaint() paints
    panel.BitBtn1Click();
    const QString startingText(qsizetype(state.range(0)), u'5');

    for (auto _ : state) {
        if (panel.mmoDisplay->text().size() >= startingText.size() + Regrowth || panel.mmoDisplay->text().isEmpty()) {
            panel.mmoDisplay->setText(startingText);
            panel.mmoDisplay->setCursorPosition(int(startingText.size()));
        }
        const auto start = std::chrono::steady_clock::now();
        panel.Timer1Timer();
        if (painted)
            panel.mmoDisplay->repaint();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["chars"] = double(panel.mmoDisplay->text().size());
}

void keypadTickOnly(benchmark::State &state)
{
    keypadTick(state, false);
}

void keypadTickPainted(benchmark::State &state)
{
    keypadTick(state, true);
}

} // namespace

BENCHMARK(keypadTickOnly)->Arg(0)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(keypadTickPainted)->Arg(0)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

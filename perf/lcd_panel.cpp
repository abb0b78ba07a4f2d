// The LCD panel on the simulated card, with the LCD module on CN1 and the panel's own precise
// waits after each E strobe.
//
// LcdSetup/Initialize and LcdSetup/Refresh: the time of the whole sequence against the least
// the datasheet allows for the same instructions: each instruction's execution time (37 us,
// 1.52 ms for clear display) and the waits of the initialisation by instruction (4.1 ms after
// the first function set, 100 us after the second). Counters: datasheet_ms; vs_datasheet_p50 and _p90,
// the median and 90th percentile of the runs against it (goal: at most 1.25); lost, the
// instructions the module lost (must be 0).
//
// SelfTestTick: one tick when the text box holds about `chars` characters of self-test output
// already, against the first ticks (chars 0; goal: at most 1.5 times), with the event loop
// run after each tick so that the text box's relayout and repaint are counted. The output
// breaks its lines once a cycle (codes 10 and 13), so its paragraphs stay short. paced 1 has
// the panel's 40 us wait after the strobe; paced 0 leaves it out to show the rest alone (the
// module then loses characters, as it would).
//
// LongParagraph: one self-test tick (action 0) or one typed key (action 1) with the text box
// holding one paragraph of 100 000 characters, words of seven letters and a space (spaces 1)
// or letters alone (spaces 0), against the same with an empty box, measured in turns in one
// run. The caret stands at the end, where typing and the self-test add. Counters: empty_us
// and full_us, the median cost of one, the event loop's relayout and repaint included, and
// full_vs_empty (goal: at most 1.5). Medians, so that the odd preemption on a busy machine
// does not decide the ratio. The waits after the strobes are left out, so that the
// text box's own cost shows.

#include "perf/benchmarkrun.h"
#include "devices/growingtextbox.h"
#include "devices/kivocx.h"
#include "panels/peripheral/LCDdisplay.h"
#include "cards/sim/boards/lcdboard.h"
#include "cards/sim/simcard.h"

#include <QApplication>
#include <QKeyEvent>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using dio::sim::Hd44780;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr auto FirstTwoFunctionSets = Hd44780::FirstFunctionSetTime + Hd44780::SecondFunctionSetTime;

// 0x30 four times, 0x38, 0x0C, 0x01, 0x06.
constexpr auto FullSetupMinimum = FirstTwoFunctionSets + 5 * Hd44780::InstructionTime + Hd44780::ClearOrHomeTime;
// 0x30 and 0x38 in turn four times, 0x0C, 0x01, 0x06.
constexpr auto AlternatingSetupMinimum = FirstTwoFunctionSets + 8 * Hd44780::InstructionTime
                                         + Hd44780::ClearOrHomeTime;

struct Bench {
    Bench()
    {
        card.plug(0, std::make_unique<dio::sim::LcdBoard>());
        handCardToControls(panel, &card);
        panel.show();
        panel.btnIniClick();
    }

    std::uint64_t lost() const
    {
        return static_cast<const dio::sim::LcdBoard *>(card.board(0))->controller().state().lostInstructions;
    }

    dio::sim::SimCard card;
    QWidget launcher;
    TfrmLCD panel{&launcher};
};

void setup(benchmark::State &state, void (TfrmLCD::*handler)(), dio::sim::Nanoseconds minimum)
{
    Bench bench;
    const std::uint64_t lostBefore = bench.lost();
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        (bench.panel.*handler)();
        times.push_back(Milliseconds(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    const double least = Milliseconds(minimum).count();
    state.counters["datasheet_ms"] = least;
    state.counters["vs_datasheet_p50"] = times[times.size() / 2] / least;
    state.counters["vs_datasheet_p90"] = times[times.size() * 9 / 10] / least;
    state.counters["lost"] = double(bench.lost() - lostBefore);
}

// What the text box holds after `ticks` ticks of the self-test.
QString selfTestOutput(int ticks)
{
    QWidget launcher;
    TfrmLCD panel(&launcher);
    panel.setPause([](std::chrono::microseconds) {});
    for (int tick = 0; tick < ticks; ++tick)
        panel.tmrLCDTimer();
    return panel.mmoManual->text();
}

void selfTestTick(benchmark::State &state)
{
    Bench bench;
    bench.panel.mmoManual->setText(selfTestOutput(int(state.range(0))));
    if (state.range(1) == 0)
        bench.panel.setPause([](std::chrono::microseconds) {});
    QApplication::processEvents();

    const std::uint64_t lostBefore = bench.lost();
    for (auto _ : state) {
        bench.panel.tmrLCDTimer();
        QApplication::processEvents();
    }
    state.counters["text_chars"] = double(bench.panel.mmoManual->text().size());
    state.counters["lost"] = double(bench.lost() - lostBefore);
}

QString paragraph(qsizetype length, bool spaces)
{
    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length; ++i)
        text += spaces && i % 8 == 7 ? QChar(u' ') : QChar(char16_t(u'a' + i % 26));
    return text;
}

void fillTextBox(TfrmLCD &panel, const QString &text)
{
    panel.mmoManual->setText(text);
    panel.mmoManual->setCursorPosition(int(text.size()));
    QApplication::processEvents();
}

void typeKey(QWidget *box)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(box, &press);
    QApplication::sendEvent(box, &release);
}

void longParagraph(benchmark::State &state)
{
    constexpr qsizetype Length = 100000;
    constexpr int Turns = 10;
    constexpr int PerTurn = 50;
    const bool typed = state.range(1) != 0;
    Bench bench;
    bench.panel.setPause([](std::chrono::microseconds) {});
    bench.panel.activateWindow();
    bench.panel.mmoManual->setFocus();
    const QString full = paragraph(Length, state.range(0) != 0);

    const auto timeInto = [&](const QString &text, std::vector<double> &times) {
        fillTextBox(bench.panel, text);
        for (int i = 0; i < PerTurn; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (typed)
                typeKey(bench.panel.mmoManual);
            else
                bench.panel.tmrLCDTimer();
            QApplication::processEvents();
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    };
    std::vector<double> empty;
    std::vector<double> filled;
    for (auto _ : state) {
        for (int turn = 0; turn < Turns; ++turn) {
            timeInto(QString(), empty);
            timeInto(full, filled);
        }
    }
    const auto median = [](std::vector<double> times) {
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    state.counters["empty_us"] = median(empty);
    state.counters["full_us"] = median(filled);
    state.counters["full_vs_empty"] = median(filled) / median(empty);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("LcdSetup/Initialize", setup, &TfrmLCD::btnIniClick, FullSetupMinimum)
        ->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("LcdSetup/Refresh", setup, &TfrmLCD::btnRefClick, AlternatingSetupMinimum)
        ->Iterations(200)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SelfTestTick", selfTestTick)
        ->ArgNames({"chars", "paced"})
        ->Args({0, 0})->Args({100000, 0})->Args({0, 1})->Args({100000, 1})
        ->Iterations(2000)->Repetitions(5)->ReportAggregatesOnly(true)
        ->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("LongParagraph", longParagraph)
        ->ArgNames({"spaces", "action"})
        ->ArgsProduct({{1, 0}, {0, 1}})
        ->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    return status;
}

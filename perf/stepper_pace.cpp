// The stepper's pace on the simulated card: the panel runs the motor for a few seconds on its
// own Timer1 and precise wait, at delays of 1, 5 and 20 ms, with the stepper board on CN1.
// Reported for each delay:
//  - patterns_per_s and pct_of_goal: patterns written per second against 1000/delay
//    (goal: at least 99.5 %);
//  - err_p50_ms, err_p99_ms, err_max_ms: how far the interval between two consecutive pattern
//    writes is from the delay (goal: p99 at most 0.3 ms);
//  - missed: missed steps counted by the board (must be 0).

#include "card.h"
#include "kivocx.h"
#include "precisewait.h"
#include "simcard.h"
#include "stepper.h"
#include "stepperboard.h"

#include <QApplication>
#include <QEventLoop>
#include <QSpinBox>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Nanoseconds = PreciseWait::Nanoseconds;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds RunTime(3000);

// The simulated card, with the time of every write to the phase port taken as it is made.
class TimedCard final : public dio::Card {
public:
    explicit TimedCard(dio::Card &card) : m_card(card) {}

    bool open() override { return m_card.open(); }
    bool configure(int device, int word) override { return m_card.configure(device, word); }
    bool readPort(int port, int &value) override { return m_card.readPort(port, value); }
    bool writeChannel(int channel, bool on) override { return m_card.writeChannel(channel, on); }
    bool readChannel(int channel, bool &on) override { return m_card.readChannel(channel, on); }

    bool writePort(int port, int value) override
    {
        if (port == 0)
            m_writeTimes.push_back(PreciseWait::monotonicNow());
        return m_card.writePort(port, value);
    }

    const std::vector<Nanoseconds> &writeTimes() const { return m_writeTimes; }

private:
    dio::Card &m_card;
    std::vector<Nanoseconds> m_writeTimes;
};

double percentile(std::vector<double> sorted, double fraction)
{
    const auto rank = std::size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

void reportPace(benchmark::State &state, const std::vector<Nanoseconds> &writes, int delay)
{
    const double runSeconds = std::chrono::duration<double>(writes.back() - writes.front()).count();
    const double rate = double(writes.size() - 1) / runSeconds;
    std::vector<double> errors;
    for (std::size_t i = 1; i < writes.size(); ++i)
        errors.push_back(std::abs(Milliseconds(writes[i] - writes[i - 1]).count() - delay));
    std::sort(errors.begin(), errors.end());

    state.counters["patterns_per_s"] = rate;
    state.counters["pct_of_goal"] = 100.0 * rate / (1000.0 / delay);
    state.counters["err_p50_ms"] = percentile(errors, 0.50);
    state.counters["err_p99_ms"] = percentile(errors, 0.99);
    state.counters["err_max_ms"] = errors.back();
    state.SetIterationTime(runSeconds);
}

void runMotor(benchmark::State &state)
{
    const int delay = int(state.range(0));
    for (auto _ : state) {
        dio::sim::SimCard simCard;
        simCard.plug(0, std::make_unique<dio::sim::StepperBoard>());
        TimedCard card(simCard);
        TKivOcx::useCard(&card);

        TfrmStepper panel(nullptr);
        panel.SpinEdit1->setValue(delay);
        panel.btnINIClick();
        panel.btnStartClick();
        QEventLoop loop;
        QTimer::singleShot(RunTime, &loop, [&] {
            panel.btnStartClick();
            loop.quit();
        });
        loop.exec();
        TKivOcx::useCard(nullptr);

        reportPace(state, card.writeTimes(), delay);
        const auto &stepper = *static_cast<const dio::sim::StepperBoard *>(simCard.board(0));
        state.counters["missed"] = double(stepper.state().missed);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::RegisterBenchmark("StepperPace/delay_ms", runMotor)
        ->Arg(1)->Arg(5)->Arg(20)
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kSecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

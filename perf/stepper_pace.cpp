// The stepper's pace on the simulated card: the panel runs the motor for a few seconds on its
// own Timer1 and precise wait, at delays of 1, 5 and 20 ms, with the stepper board on CN1, as
// the program has it (the control over the program's SafeCard). The rows, in one run:
//  - on the offscreen platform: without the bench (bench 0) and with the bench shown and drawing
//    the board (bench 1), as `make run` has it, so that one run shows what the bench costs the
//    motor; at 1 ms with the bench once more while the lines are recorded to a file
//    (recording 1), flushed as the program does; with the bench and the call trace written to a
//    file (trace 1), as `--trace` has it; and without the bench while one or two other
//    processes keep a processor busy each (load 1, 2), as a build beside the program would; and
//    with the bench and the Lines window shown beside it, watching while the panel runs (lines 1);
//  - then, where users run it, on the xcb platform of a private Xvfb server (a second run of
//    this program, whose rows follow): with the bench shown, without and with the trace, and
//    with the Lines window beside it.
// Reported for each delay:
//  - patterns_per_s and pct_of_goal: patterns written per second against 1000/delay
//    (goal: at least 99.5 %);
//  - err_p50_ms, err_p99_ms, err_max_ms: how far the interval between two consecutive pattern
//    writes is from the delay (goal: p99 at most 0.3 ms), and err_max_at_s, when in the run the
//    worst one ended;
//  - short_us: how far the shortest interval fell short of the delay (goal: at most 10 us;
//    negative when every interval was longer than the delay);
//  - spin_ms_per_s: the time spent spinning on the clock instead of sleeping, per second of run,
//    which is the CPU time that waking on time costs; cpu_ms_per_s: the CPU time of the whole
//    user-interface thread per second (the spinning, the writes, the timer);
//  - late_caller_ms_per_s and late_wake_ms_per_s: the time per second by which steps came late,
//    because the panel asked for them after they were due (the event loop between two ticks ran
//    past a step), or because the wait let them through late (a late wake-up);
//  - missed: missed steps counted by the board (must be 0);
//  - with the bench: repaints_per_s, the bench's repaints a second, and repaint_ms_mean,
//    repaint_ms_max, repaint_cpu_ms_mean and repaint_cpu_ms_p50, the wall and CPU time of one
//    (goal: at most 0.1 ms).
// WakeFloor, at the same delays, is the reference for the wait: what this machine lets a wait
// that sleeps and spins a fixed margin before each deadline achieve, with the real-time
// scheduling that the motor gets, for margins of 60, 120, 250 and 500 us, and the stepper's own
// wait (PreciseWait, whose margin follows the wake-ups), taken in turn a second each, five
// rounds, so that all meet the same moments of the machine: lost_pct_m<margin> and
// lost_pct_wait, the time by which steps came late in percent of the run (100 less it is the
// pct_of_goal that such a wait reaches), and spin_ms_per_s_m<margin> and spin_ms_per_s_wait,
// what each costs.
// RepaintFloor, at the same delays, is the reference for one repaint: the least repaint of the
// same window at the same pace, with the same repaint counters.
// The panel's wait is the stepper's PreciseWait with the sleep timed, so that the spin is seen,
// and its real-time scheduling while the motor runs.

#include "perf/benchmarkrun.h"
#include "bench/benchwindow.h"
#include "cards/forwardingcard.h"
#include "lineswindow/lineswindow.h"
#include "perf/privatexserver.h"
#include "timing/realtimescheduling.h"
#include "cards/safecard.h"
#include "cards/trace.h"
#include "cards/card.h"
#include "devices/kivocx.h"
#include "timing/precisewait.h"
#include "cards/sim/simcard.h"
#include "panels/peripheral/stepper.h"
#include "cards/sim/boards/stepperboard.h"
#include "cards/vcdwriter.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSpinBox>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

using dio::timing::PreciseWait;
using dio::timing::RealtimeScheduling;
using Nanoseconds = PreciseWait::Nanoseconds;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr std::chrono::milliseconds RunTime(3000);

// The simulated card, with the time of every write to the phase port taken as it is made.
class TimedCard final : public dio::ForwardingCard {
public:
    using ForwardingCard::ForwardingCard;

    bool writePort(int port, int value) override
    {
        if (port == 0)
            m_writeTimes.push_back(dio::monotonicNow());
        return ForwardingCard::writePort(port, value);
    }

    const std::vector<Nanoseconds> &writeTimes() const { return m_writeTimes; }

private:
    std::vector<Nanoseconds> m_writeTimes;
};

// The spin of a run: the time spent waiting for steps to be due, less the time slept.
class TimedWait {
public:
    TimedWait()
        : m_wait(dio::monotonicNow, [this](Nanoseconds until) {
              const Nanoseconds start = dio::monotonicNow();
              PreciseWait::sleepUntilMonotonic(until);
              m_spin -= dio::monotonicNow() - start;
          })
    {
    }

    TfrmStepper::StepPace pace()
    {
        return {[this](int milliseconds) { m_wait.startDelay(milliseconds); }, [this] { awaitDue(); },
                [this](bool running) { m_scheduling.follow(running); }};
    }

    Nanoseconds spin() const { return m_spin; }
    // The time by which steps came late, split by cause: the panel asked for them after they
    // were due (the event loop between two ticks ran past the step), or the wait let them
    // through late (a late wake-up, a spin cut short by the processor taken away).
    Nanoseconds lateCaller() const { return m_lateCaller; }
    Nanoseconds lateWakeUp() const { return m_lateWakeUp; }

private:
    void awaitDue()
    {
        const Nanoseconds start = dio::monotonicNow();
        const Nanoseconds due = m_wait.due();
        m_wait.awaitDue();
        const Nanoseconds end = dio::monotonicNow();
        m_spin += end - start;
        if (due == Nanoseconds(0))
            return; // the run's first step, due at once
        m_lateCaller += std::max(start - due, Nanoseconds(0));
        m_lateWakeUp += std::max(end - std::max(start, due), Nanoseconds(0));
    }

    PreciseWait m_wait;
    RealtimeScheduling m_scheduling; // as the panel's own pace has it
    Nanoseconds m_spin{0};
    Nanoseconds m_lateCaller{0};
    Nanoseconds m_lateWakeUp{0};
};

Nanoseconds threadCpuTime()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return std::chrono::seconds(cpu.tv_sec) + Nanoseconds(cpu.tv_nsec);
}

double percentile(const std::vector<double> &sorted, double fraction)
{
    const auto rank = std::size_t(std::ceil(fraction * double(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// Times every repaint of one window: Qt paints a window's dirty widgets and hands them to the
// screen in one update request.
class RepaintMeter final : public QApplication {
public:
    using QApplication::QApplication;

    void watch(QWidget *window)
    {
        m_window = window;
        m_wall.clear();
        m_cpu.clear();
    }
    void stop() { m_window = nullptr; }

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (receiver != m_window || event->type() != QEvent::UpdateRequest)
            return QApplication::notify(receiver, event);
        const Nanoseconds wallStart = dio::monotonicNow();
        const Nanoseconds cpuStart = threadCpuTime();
        const bool handled = QApplication::notify(receiver, event);
        m_cpu.push_back(Milliseconds(threadCpuTime() - cpuStart).count());
        m_wall.push_back(Milliseconds(dio::monotonicNow() - wallStart).count());
        return handled;
    }

    void report(benchmark::State &state, double runSeconds) const
    {
        const auto mean = [](const std::vector<double> &values) {
            double sum = 0;
            for (double value : values)
                sum += value;
            return values.empty() ? 0.0 : sum / double(values.size());
        };
        state.counters["repaints_per_s"] = double(m_wall.size()) / runSeconds;
        state.counters["repaint_ms_mean"] = mean(m_wall);
        state.counters["repaint_ms_max"] = m_wall.empty() ? 0.0 : *std::max_element(m_wall.begin(), m_wall.end());
        state.counters["repaint_cpu_ms_mean"] = mean(m_cpu);
        std::vector<double> cpu = m_cpu;
        std::sort(cpu.begin(), cpu.end());
        state.counters["repaint_cpu_ms_p50"] = cpu.empty() ? 0.0 : percentile(cpu, 0.5);
    }

private:
    QWidget *m_window = nullptr;
    std::vector<double> m_wall;
    std::vector<double> m_cpu;
};

void reportPace(benchmark::State &state, const std::vector<Nanoseconds> &writes, int delay)
{
    const double runSeconds = std::chrono::duration<double>(writes.back() - writes.front()).count();
    const double rate = double(writes.size() - 1) / runSeconds;
    std::vector<double> errors;
    double shortest = std::numeric_limits<double>::max();
    double worst = 0;
    Nanoseconds worstAt{0};
    for (std::size_t i = 1; i < writes.size(); ++i) {
        const double interval = Milliseconds(writes[i] - writes[i - 1]).count();
        errors.push_back(std::abs(interval - delay));
        shortest = std::min(shortest, interval);
        if (errors.back() > worst) {
            worst = errors.back();
            worstAt = writes[i] - writes.front();
        }
    }
    std::sort(errors.begin(), errors.end());

    state.counters["patterns_per_s"] = rate;
    state.counters["pct_of_goal"] = 100.0 * rate / (1000.0 / delay);
    state.counters["err_p50_ms"] = percentile(errors, 0.50);
    state.counters["err_p99_ms"] = percentile(errors, 0.99);
    state.counters["err_max_ms"] = errors.back();
    state.counters["err_max_at_s"] = std::chrono::duration<double>(worstAt).count();
    state.counters["short_us"] = 1000.0 * (delay - shortest);
    state.SetIterationTime(runSeconds);
}

// Other processes that keep a processor busy each while they live.
class CompetingLoad {
public:
    explicit CompetingLoad(int processes)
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
    ~CompetingLoad()
    {
        for (const pid_t pid : m_pids)
            stop(pid);
    }
    CompetingLoad(const CompetingLoad &) = delete;
    CompetingLoad &operator=(const CompetingLoad &) = delete;

private:
    std::vector<pid_t> m_pids;
};

// The call trace into a file, as --trace FILE writes it; no trace when the file cannot be made.
class TraceFile {
public:
    TraceFile()
        : m_file(std::fopen(QDir::temp().filePath(QStringLiteral("stepper_pace.csv")).toLocal8Bit().constData(), "w"))
    {
        if (m_file)
            m_trace.emplace(m_file, "trace", nullptr);
    }
    ~TraceFile()
    {
        m_trace.reset();
        if (m_file)
            std::fclose(m_file);
    }
    TraceFile(const TraceFile &) = delete;
    TraceFile &operator=(const TraceFile &) = delete;

    dio::Trace *trace() { return m_trace ? &*m_trace : nullptr; }

private:
    std::FILE *m_file;
    std::optional<dio::Trace> m_trace;
};

void runMotor(benchmark::State &state)
{
    const int delay = int(state.range(0));
    const bool benchShown = state.range(1) != 0;
    auto &meter = static_cast<RepaintMeter &>(*QApplication::instance());
    for (auto _ : state) {
        const CompetingLoad load(int(state.range(4)));
        std::optional<TraceFile> traceFile;
        if (state.range(3) && !traceFile.emplace().trace()) {
            state.SkipWithError("cannot make the trace's file");
            return;
        }
        dio::sim::SimCard simCard;
        std::unique_ptr<dio::VcdWriter> record;
        QTimer flushes;
        if (state.range(2)) {
            std::string error;
            record = dio::VcdWriter::create(QDir::temp().filePath(QStringLiteral("stepper_pace.vcd")).toStdString(),
                                            simCard.lineObservers(), [&simCard] { return simCard.now(); },
                                            [](const std::string &) {}, error);
            if (!record) {
                state.SkipWithError(error.c_str());
                return;
            }
            QObject::connect(&flushes, &QTimer::timeout, [&record] { record->flush(); });
            flushes.start(dio::VcdWriter::FlushInterval);
        }
        TimedCard card(simCard);
        dio::SafeCard safeCard(card);
        std::unique_ptr<BenchWindow> bench;
        if (benchShown) {
            bench = std::make_unique<BenchWindow>(simCard);
            bench->plugBoardsFor(QStringLiteral("frmStepper"));
            bench->show();
            QApplication::processEvents();
            meter.watch(bench.get());
        } else {
            simCard.plug(0, std::make_unique<dio::sim::StepperBoard>());
        }
        std::unique_ptr<LinesWindow> lines;
        if (state.range(5)) {
            lines = std::make_unique<LinesWindow>(safeCard, simCard.lineObservers());
            lines->setPanelShown([] { return true; });
            lines->setContention([&simCard](int device) { return simCard.contendedLines(device); });
            lines->show();
            QApplication::processEvents();
        }

        TfrmStepper panel(nullptr);
        handCardToControls(panel, &safeCard, traceFile ? traceFile->trace() : nullptr);
        TimedWait wait;
        panel.setStepPace(wait.pace());
        panel.SpinEdit1->setValue(delay);
        panel.btnINIClick();
        const Nanoseconds cpuBefore = threadCpuTime();
        panel.btnStartClick();
        QEventLoop loop;
        QTimer::singleShot(RunTime, &loop, [&] {
            panel.btnStartClick();
            loop.quit();
        });
        loop.exec();
        const Nanoseconds cpu = threadCpuTime() - cpuBefore;
        meter.stop();

        reportPace(state, card.writeTimes(), delay);
        const double runSeconds = std::chrono::duration<double>(RunTime).count();
        if (benchShown)
            meter.report(state, runSeconds);
        state.counters["spin_ms_per_s"] = Milliseconds(wait.spin()).count() / runSeconds;
        state.counters["late_caller_ms_per_s"] = Milliseconds(wait.lateCaller()).count() / runSeconds;
        state.counters["late_wake_ms_per_s"] = Milliseconds(wait.lateWakeUp()).count() / runSeconds;
        state.counters["cpu_ms_per_s"] = Milliseconds(cpu).count() / runSeconds;
        const auto &stepper = *static_cast<const dio::sim::StepperBoard *>(simCard.board(0));
        state.counters["missed"] = double(stepper.state().missed);
    }
}

// The reference for one repaint: the least repaint of the same bench window, one pixel of its
// background, at the pace at which the stepper panel repaints it: the thread wakes every delay,
// as for each pattern, and the repaint follows a tick's seven patterns. This is what any
// repaint of the window costs after such waits, Qt's part and the machine's.
void repaintFloor(benchmark::State &state)
{
    constexpr int PatternsPerTick = 7;
    const int delay = int(state.range(0));
    auto &meter = static_cast<RepaintMeter &>(*QApplication::instance());
    for (auto _ : state) {
        dio::sim::SimCard simCard;
        BenchWindow bench(simCard);
        bench.plugBoardsFor(QStringLiteral("frmStepper"));
        bench.show();
        QApplication::processEvents();
        meter.watch(&bench);
        int patterns = 0;
        QTimer beats;
        beats.setTimerType(Qt::PreciseTimer);
        QObject::connect(&beats, &QTimer::timeout, [&] {
            if (++patterns % PatternsPerTick == 0)
                bench.update(QRect(0, 0, 1, 1));
        });
        beats.start(delay);
        QEventLoop loop;
        QTimer::singleShot(RunTime, &loop, &QEventLoop::quit);
        loop.exec();
        meter.stop();
        const double runSeconds = std::chrono::duration<double>(RunTime).count();
        meter.report(state, runSeconds);
        state.SetIterationTime(runSeconds);
    }
}

// What the steps of one way of waiting add up to, over its slices.
struct WaitSlices {
    Nanoseconds late{0};
    Nanoseconds spin{0};
    Nanoseconds length{0};
};

// Steps for `slice` on the beat that `due` carries from slice to slice, each let through by
// `reach` when due; `slept` counts the time that `reach` slept.
template<typename Reach>
void runSlice(Nanoseconds period, Nanoseconds slice, Nanoseconds &due, const Nanoseconds &slept, Reach reach,
              WaitSlices &total)
{
    const Nanoseconds start = dio::monotonicNow();
    Nanoseconds now = start;
    while (now < start + slice) {
        const Nanoseconds asleepBefore = slept;
        const Nanoseconds entered = dio::monotonicNow();
        reach(due);
        now = dio::monotonicNow();
        total.spin += (now - entered) - (slept - asleepBefore);
        total.late += std::max(now - due, Nanoseconds(0));
        due = std::max(due + period, now + period - PreciseWait::WriteAllowance);
    }
    total.length += now - start;
}

void wakeFloor(benchmark::State &state)
{
    using std::chrono::microseconds;
    constexpr std::array Margins{microseconds(60), microseconds(120), microseconds(250), microseconds(500)};
    constexpr Nanoseconds Slice = std::chrono::seconds(1);
    constexpr int Rounds = 5;
    const Nanoseconds period = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        Nanoseconds slept{0};
        const auto timedSleep = [&slept](Nanoseconds until) {
            const Nanoseconds start = dio::monotonicNow();
            PreciseWait::sleepUntilMonotonic(until);
            slept += dio::monotonicNow() - start;
        };
        PreciseWait stepperWait(dio::monotonicNow, timedSleep);
        stepperWait.startDelay(int(state.range(0)));
        RealtimeScheduling scheduling;
        scheduling.begin();
        std::array<WaitSlices, Margins.size()> fixed{};
        WaitSlices adaptive;
        Nanoseconds due = dio::monotonicNow() + period;
        for (int round = 0; round < Rounds; ++round) {
            for (std::size_t i = 0; i < Margins.size(); ++i) {
                runSlice(period, Slice, due, slept, [&](Nanoseconds deadline) {
                    if (dio::monotonicNow() < deadline - Margins[i])
                        timedSleep(deadline - Margins[i]);
                    PreciseWait::waitUntil(deadline);
                }, fixed[i]);
            }
            runSlice(period, Slice, due, slept, [&](Nanoseconds deadline) { stepperWait.reach(deadline); }, adaptive);
        }
        scheduling.end();
        const auto report = [&state](const std::string &name, const WaitSlices &total) {
            const double seconds = std::chrono::duration<double>(total.length).count();
            state.counters["lost_pct_" + name] = 100.0 * std::chrono::duration<double>(total.late).count() / seconds;
            state.counters["spin_ms_per_s_" + name] = Milliseconds(total.spin).count() / seconds;
        };
        Nanoseconds length = adaptive.length;
        for (std::size_t i = 0; i < Margins.size(); ++i) {
            report("m" + std::to_string(Margins[i].count()), fixed[i]);
            length += fixed[i].length;
        }
        report("wait", adaptive);
        state.SetIterationTime(std::chrono::duration<double>(length).count());
    }
}

// Where users run it: this program once more, on the xcb platform of a private Xvfb server.
constexpr const char *OnXvfb = "ZOBLET_PACE_ON_XVFB";

int runOnPrivateXvfb(char **argv)
{
    const PrivateXServer server;
    if (server.display().empty()) {
        std::fprintf(stderr, "stepper_pace: cannot start Xvfb for the rows on the xcb platform\n");
        return 1;
    }
    std::vector<std::string> environment = xcbEnvironmentFor(server.display());
    environment.push_back(std::string(OnXvfb) + "=1");
    environment.push_back("QT_XCB_NO_MITSHM=1"); // as the program starts its X platform
    std::vector<std::string> arguments{"/proc/self/exe"};
    for (char **argument = argv + 1; *argument; ++argument)
        arguments.emplace_back(*argument);
    std::fflush(stdout);
    const pid_t child = spawn(arguments, environment);
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

void registerRows(bool onXvfb)
{
    const std::string platform = QGuiApplication::platformName().toStdString();
    auto *pace = benchmark::RegisterBenchmark(("StepperPace/" + platform).c_str(), runMotor)
                     ->ArgNames({"delay_ms", "bench", "recording", "trace", "load", "lines"})
                     ->Iterations(1)
                     ->UseManualTime()
                     ->Unit(benchmark::kSecond);
    if (onXvfb) {
        pace->ArgsProduct({{1, 5, 20}, {1}, {0}, {0, 1}, {0}, {0}})->ArgsProduct({{1, 5, 20}, {1}, {0}, {0}, {0}, {1}});
        return;
    }
    pace->ArgsProduct({{1, 5, 20}, {0, 1}, {0}, {0}, {0}, {0}})
        ->Args({1, 1, 1, 0, 0, 0})
        ->ArgsProduct({{1, 5, 20}, {1}, {0}, {1}, {0}, {0}})
        ->ArgsProduct({{1, 5, 20}, {0}, {0}, {0}, {1, 2}, {0}})
        ->ArgsProduct({{1, 5, 20}, {1}, {0}, {0}, {0}, {1}});
    using Floor = void (*)(benchmark::State &);
    for (const auto &[name, floor] : {std::pair<const char *, Floor>{"WakeFloor", wakeFloor},
                                      std::pair<const char *, Floor>{"RepaintFloor", repaintFloor}}) {
        benchmark::RegisterBenchmark(name, floor)
            ->ArgName("delay_ms")
            ->Args({1})
            ->Args({5})
            ->Args({20})
            ->Iterations(1)
            ->UseManualTime()
            ->Unit(benchmark::kSecond);
    }
}

} // namespace

int main(int argc, char **argv)
{
    RepaintMeter app(argc, argv);
    const bool onXvfb = qEnvironmentVariableIsSet(OnXvfb);
    registerRows(onXvfb);
    benchmark::Initialize(&argc, argv);
    const int status = runBenchmarks();
    benchmark::Shutdown();
    const int xvfbStatus = onXvfb ? 0 : runOnPrivateXvfb(argv);
    return std::max(status, xvfbStatus);
}

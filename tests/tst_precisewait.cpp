// The stepper's pace: steps due a period apart while the caller keeps the beat, a fresh beat
// (never a short step) after a late one, the sleep that ends before the deadline and the spin
// that reaches it, and the real sleep and wait to an absolute deadline.

#include "timing/precisewait.h"

#include <QtTest>

using namespace std::chrono_literals;
using dio::timing::PreciseWait;
using Nanoseconds = PreciseWait::Nanoseconds;

namespace {

int microseconds(Nanoseconds time)
{
    return int(std::chrono::round<std::chrono::microseconds>(time).count());
}

// A clock that moves only when told: by the caller's work, by a sleep, which wakes `late`
// after the time it was asked for, and by each read, which takes a microsecond as in a spin.
struct FakeTime {
    Nanoseconds now = 1s;
    QList<Nanoseconds> lateness; // of each sleep in turn; 60 us when the list runs out
    QList<Nanoseconds> sleeps;   // the times each sleep was asked to end

    PreciseWait makeWait()
    {
        return PreciseWait([this] { return std::exchange(now, now + 1us); },
                           [this](Nanoseconds until) {
                               const Nanoseconds late = sleeps.size() < lateness.size() ? lateness[sleeps.size()] : 60us;
                               sleeps << until;
                               now = std::max(now, until) + late;
                           });
    }
};

} // namespace

class TestPreciseWait : public QObject {
    Q_OBJECT

private slots:
    void deadlinesKeepTheBeat_data();
    void deadlinesKeepTheBeat();
    void workBetweenStartAndAwaitRunsWithinTheDelay_data();
    void workBetweenStartAndAwaitRunsWithinTheDelay();
    void theMarginCoversAllButTheWorstWakeUp_data();
    void theMarginCoversAllButTheWorstWakeUp();
    void aStepSpinsAtMostHalfItsDelay_data();
    void aStepSpinsAtMostHalfItsDelay();
    void waitsOfAPeriodSpinAtMostHalfOfIt_data();
    void waitsOfAPeriodSpinAtMostHalfOfIt();
    void reachSleepsThenSpins_data();
    void reachSleepsThenSpins();
    void sleepsToTheDeadline();
    void deadlineInThePastReturnsAtOnce();
    void waitUntilIsNeverEarly();
};

void TestPreciseWait::deadlinesKeepTheBeat_data()
{
    QTest::addColumn<QList<int>>("delaysMs");
    QTest::addColumn<QList<int>>("stepUs");      // each step's own time: the write, a trace line
    QTest::addColumn<QList<int>>("betweenUs");   // the caller's time after a delay starts
    QTest::addColumn<QList<int>>("latenessUs");  // how late each sleep wakes
    QTest::addColumn<QList<int>>("deadlinesUs"); // from the start

    // The first step is let through at once, 2 us after the start (the clock's reads). Each
    // await returns 1 us after its deadline (the read that saw it), and the step starts at the
    // next read. A step is never due sooner than its delay after the step before started, less
    // the 10 us allowed between that start and the card.
    const QList<int> onTime{60, 60, 60, 60};
    QTest::newRow("calls take no time") << QList<int>{5, 5, 5} << QList<int>{0, 0, 0} << QList<int>{0, 0, 0}
                                        << onTime << QList<int>{4992, 9992, 14992};
    QTest::newRow("a step's own time runs within its delay")
        << QList<int>{5, 5, 5} << QList<int>{60, 60, 60} << QList<int>{0, 0, 0} << onTime
        << QList<int>{4992, 9992, 14992};
    // The second step's write held up: 1300 us from its start to its delay's, where 5 us is
    // usual. Its write may have come as late as its usual time before its delay started, at
    // 6 288 us, and the next step is due its delay after that.
    QTest::newRow("a write held up does not shorten the next step")
        << QList<int>{5, 5, 5} << QList<int>{5, 1300, 5} << QList<int>{0, 0, 0} << onTime
        << QList<int>{4992, 6288 + 4990, 6288 + 9990};
    QTest::newRow("delay changes") << QList<int>{5, 20, 1, 99} << QList<int>{0, 0, 0, 0} << QList<int>{0, 0, 0, 0}
                                   << onTime << QList<int>{4992, 24992, 25992, 124992};
    // The second sleep (to 80 us before, the first having woken 60 us late) wakes 400 us late,
    // at 10 312 us: the step after it is not shortened.
    QTest::newRow("a late wake-up is not made up") << QList<int>{5, 5, 5} << QList<int>{0, 0, 0}
                                                   << QList<int>{0, 0, 0} << QList<int>{60, 400}
                                                   << QList<int>{4992, 9992, 10314 + 4990};
    // Busy for 2 ms after the second step's delay started: the third step comes at 2 997 us,
    // and the beat goes on from there.
    QTest::newRow("a gap between two ticks") << QList<int>{1, 1, 1} << QList<int>{0, 0, 0}
                                             << QList<int>{0, 2000, 0} << onTime
                                             << QList<int>{992, 1992, 2997 + 990};
    QTest::newRow("a pause between runs") << QList<int>{1, 1, 1} << QList<int>{0, 0, 0}
                                          << QList<int>{0, 500000, 0} << onTime
                                          << QList<int>{992, 1992, 500997 + 990};
}

// As the stepper makes its steps: await, the step, the delay started, whatever comes next.
void TestPreciseWait::deadlinesKeepTheBeat()
{
    QFETCH(QList<int>, delaysMs);
    QFETCH(QList<int>, stepUs);
    QFETCH(QList<int>, betweenUs);
    QFETCH(QList<int>, latenessUs);
    QFETCH(QList<int>, deadlinesUs);

    FakeTime time;
    for (int late : latenessUs)
        time.lateness << std::chrono::microseconds(late);
    const Nanoseconds start = time.now;
    PreciseWait wait = time.makeWait();
    QList<int> deadlines;
    for (qsizetype i = 0; i < delaysMs.size(); ++i) {
        wait.awaitDue();
        time.now += std::chrono::microseconds(stepUs[i]);
        wait.startDelay(delaysMs[i]);
        deadlines << microseconds(wait.due() - start);
        time.now += std::chrono::microseconds(betweenUs[i]);
    }
    QCOMPARE(deadlines, deadlinesUs);
}

// What the caller does between starting a delay and awaiting it runs within the delay: the
// step is due on the beat, and the await sleeps only what is left of it, or not at all.
void TestPreciseWait::workBetweenStartAndAwaitRunsWithinTheDelay_data()
{
    QTest::addColumn<int>("betweenUs");
    QTest::addColumn<QList<int>>("sleepsUs"); // the sleeps of the second await
    QTest::addColumn<int>("returnedUs");      // when it returned, after the first step

    // The first step was due at 990 us, so the second is due at 1990 us; the first sleep woke
    // 60 us late, so the second sleeps to 80 us before.
    QTest::newRow("nothing between") << 0 << QList<int>{1910} << 1992;
    QTest::newRow("a repaint of 600 us") << 600 << QList<int>{1910} << 1992;
    QTest::newRow("into the spin") << 950 << QList<int>{} << 1992;
    QTest::newRow("past the deadline") << 1500 << QList<int>{} << 2496;
}

void TestPreciseWait::workBetweenStartAndAwaitRunsWithinTheDelay()
{
    QFETCH(int, betweenUs);
    QFETCH(QList<int>, sleepsUs);
    QFETCH(int, returnedUs);

    FakeTime time;
    const Nanoseconds start = time.now;
    PreciseWait wait = time.makeWait();
    wait.startDelay(1);
    wait.awaitDue();
    time.sleeps.clear();
    wait.startDelay(1);
    time.now += std::chrono::microseconds(betweenUs);
    wait.awaitDue();
    QList<int> sleeps;
    for (Nanoseconds sleep : time.sleeps)
        sleeps << microseconds(sleep - start);
    QCOMPARE(sleeps, sleepsUs);
    QCOMPARE(microseconds(time.now - start), returnedUs);
}

void TestPreciseWait::theMarginCoversAllButTheWorstWakeUp_data()
{
    QTest::addColumn<QList<int>>("latenessUs"); // of the wake-ups before, in turn
    QTest::addColumn<int>("marginUs");          // how long before its deadline the next one sleeps to

    QTest::newRow("none yet: the full margin") << QList<int>{} << 300;
    QTest::newRow("on time") << QList<int>(256, 100) << 120;
    QTest::newRow("on time, never below the least") << QList<int>(256, 2) << 60;
    QTest::newRow("a few so far: all of them") << QList<int>(9, 100) + QList<int>{3000} << 3020;
    QTest::newRow("one 3 ms late in 256: not chased")
        << QList<int>(200, 100) + QList<int>{3000} + QList<int>(55, 100) << 120;
    QTest::newRow("two in 256: covered")
        << QList<int>(100, 100) + QList<int>{3000} + QList<int>(100, 100) + QList<int>{2000} + QList<int>(54, 100)
        << 2020;
    QTest::newRow("and forgotten 256 wake-ups later") << QList<int>(2, 3000) + QList<int>(256, 100) << 120;
    QTest::newRow("a pause of the whole machine counts as 10 ms") << QList<int>(2, 200000) << 10020;
}

// A wait whose sleeps wake on time spins little before each deadline; one late wake-up in a few
// hundred (a virtual machine's processor, now and then) leaves the margin alone, and more than
// that widen it, until they are a few hundred wake-ups past.
void TestPreciseWait::theMarginCoversAllButTheWorstWakeUp()
{
    QFETCH(QList<int>, latenessUs);
    QFETCH(int, marginUs);

    FakeTime time;
    for (int late : latenessUs)
        time.lateness << std::chrono::microseconds(late);
    PreciseWait wait = time.makeWait();
    for (int i = 0; i < latenessUs.size(); ++i)
        wait.reach(time.now + 50ms);
    time.lateness << 0us;
    const Nanoseconds deadline = time.now + 50ms;
    wait.reach(deadline);
    QCOMPARE(microseconds(deadline - time.sleeps.last()), marginUs);
}

void TestPreciseWait::aStepSpinsAtMostHalfItsDelay_data()
{
    QTest::addColumn<int>("latenessUs"); // of a wake-up just before the run
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("marginUs");   // how long before the step is due the wait sleeps to

    QTest::newRow("1 ms, waking on time") << 60 << 1 << 80;
    QTest::newRow("1 ms, after a wake-up 3 ms late") << 3000 << 1 << 500;
    QTest::newRow("20 ms, after a wake-up 3 ms late") << 3000 << 20 << 3020;
    QTest::newRow("5 ms, after a pause of the machine") << 200000 << 5 << 2500;
}

// However late the wake-ups have been, a step sleeps for most of its delay: a thread that only
// spun would never block, and a real-time one would reach its limit on running so.
void TestPreciseWait::aStepSpinsAtMostHalfItsDelay()
{
    QFETCH(int, latenessUs);
    QFETCH(int, delayMs);
    QFETCH(int, marginUs);

    FakeTime time;
    time.lateness = {std::chrono::microseconds(latenessUs), 60us};
    PreciseWait wait = time.makeWait();
    wait.reach(time.now + 50ms);
    wait.startDelay(delayMs);
    wait.awaitDue();
    QCOMPARE(time.sleeps.size(), 2);
    QCOMPARE(microseconds(wait.due() - time.sleeps[1]), marginUs);
}

void TestPreciseWait::waitsOfAPeriodSpinAtMostHalfOfIt_data()
{
    QTest::addColumn<int>("periodUs");
    QTest::addColumn<int>("marginUs"); // how long before the deadline the wait sleeps to

    QTest::newRow("1 ms") << 1000 << 500;
    QTest::newRow("250 us") << 250 << 125;
    QTest::newRow("10 ms: the margin that the wake-ups call for") << 10000 << 3020;
}

// Waits of a period that reach() is told of, as the line commands' timed sets make them, sleep
// for half of it at least, however late the wake-ups before have been.
void TestPreciseWait::waitsOfAPeriodSpinAtMostHalfOfIt()
{
    QFETCH(int, periodUs);
    QFETCH(int, marginUs);

    FakeTime time;
    time.lateness = {3ms, 60us};
    PreciseWait wait = time.makeWait();
    wait.reach(time.now + 50ms);
    const Nanoseconds period = std::chrono::microseconds(periodUs);
    wait.waitsOf(period);
    const Nanoseconds deadline = time.now + period;
    wait.reach(deadline);
    QCOMPARE(time.sleeps.size(), 2);
    QCOMPARE(microseconds(deadline - time.sleeps[1]), marginUs);
}

void TestPreciseWait::reachSleepsThenSpins_data()
{
    QTest::addColumn<int>("deadlineUs"); // after the call
    QTest::addColumn<int>("latenessUs");
    QTest::addColumn<QList<int>>("sleepsUs");
    QTest::addColumn<int>("returnedUs");

    QTest::newRow("an instruction's 40 us: spun whole") << 40 << 60 << QList<int>{} << 41;
    QTest::newRow("as long as the margin: spun whole") << 300 << 60 << QList<int>{} << 301;
    QTest::newRow("4.1 ms: sleep, then spin") << 4100 << 60 << QList<int>{3800} << 4101;
    QTest::newRow("the sleep wakes past the deadline") << 4100 << 500 << QList<int>{3800} << 4302;
    QTest::newRow("a deadline in the past") << -5 << 60 << QList<int>{} << 2;
}

void TestPreciseWait::reachSleepsThenSpins()
{
    QFETCH(int, deadlineUs);
    QFETCH(int, latenessUs);
    QFETCH(QList<int>, sleepsUs);
    QFETCH(int, returnedUs);

    FakeTime time;
    time.lateness << std::chrono::microseconds(latenessUs);
    const Nanoseconds start = time.now;
    time.makeWait().reach(start + std::chrono::microseconds(deadlineUs));
    QList<int> sleeps;
    for (Nanoseconds sleep : time.sleeps)
        sleeps << microseconds(sleep - start);
    QCOMPARE(sleeps, sleepsUs);
    QCOMPARE(microseconds(time.now - start), returnedUs);
}

void TestPreciseWait::sleepsToTheDeadline()
{
    const Nanoseconds deadline = dio::monotonicNow() + 2ms;
    PreciseWait::sleepUntilMonotonic(deadline);
    QVERIFY(dio::monotonicNow() >= deadline);
}

void TestPreciseWait::deadlineInThePastReturnsAtOnce()
{
    const Nanoseconds before = dio::monotonicNow();
    PreciseWait::sleepUntilMonotonic(before - 1s);
    QVERIFY(dio::monotonicNow() - before < 1s);
}

void TestPreciseWait::waitUntilIsNeverEarly()
{
    for (Nanoseconds wait : {Nanoseconds(40us), Nanoseconds(300us), Nanoseconds(1ms)}) {
        const Nanoseconds deadline = dio::monotonicNow() + wait;
        PreciseWait::waitUntil(deadline);
        QVERIFY(dio::monotonicNow() >= deadline);
    }
}

QTEST_APPLESS_MAIN(TestPreciseWait)
#include "tst_precisewait.moc"

// The paced wait of the stepper: deadlines a period apart whatever the caller spends between
// waits, a fresh start after a pause, and the real sleep to an absolute deadline.

#include "precisewait.h"

#include <QtTest>

using namespace std::chrono_literals;
using Nanoseconds = PreciseWait::Nanoseconds;

namespace {

// A clock that moves only when told: by the caller's work, and by a sleep, which wakes
// `wakeLatency` after its deadline.
struct FakeTime {
    Nanoseconds now = 1s;
    Nanoseconds wakeLatency = 60us;
    QList<Nanoseconds> deadlines;

    PreciseWait makeWait()
    {
        return PreciseWait([this] { return now; },
                           [this](Nanoseconds deadline) {
                               deadlines << deadline;
                               now = std::max(now, deadline) + wakeLatency;
                           });
    }
};

} // namespace

class TestPreciseWait : public QObject {
    Q_OBJECT

private slots:
    void deadlinesFollowThePeriods_data();
    void deadlinesFollowThePeriods();
    void sleepsToTheDeadline();
    void deadlineInThePastReturnsAtOnce();
};

void TestPreciseWait::deadlinesFollowThePeriods_data()
{
    QTest::addColumn<QList<int>>("delaysMs");
    QTest::addColumn<QList<int>>("workUs");      // the caller's time before each wait
    QTest::addColumn<QList<int>>("deadlinesUs"); // after the first call, which is at 0

    // Each sleep wakes 60 us after its deadline.
    QTest::newRow("calls take no time") << QList<int>{5, 5, 5} << QList<int>{0, 0, 0}
                                        << QList<int>{5000, 10000, 15000};
    QTest::newRow("calls take time") << QList<int>{5, 5, 5} << QList<int>{0, 100, 190}
                                     << QList<int>{5000, 10000, 15000};
    QTest::newRow("delay changes") << QList<int>{5, 20, 1, 99} << QList<int>{0, 100, 100, 100}
                                   << QList<int>{5000, 25000, 26000, 125000};
    // Called 260 us after the first deadline: 10 us short of making it up in one step.
    QTest::newRow("just late") << QList<int>{5, 5, 5} << QList<int>{0, 200, 0}
                               << QList<int>{5000, 5260 + 4750, 15000};
    // 1060 us behind: each step is 250 us short until the beat is reached again.
    QTest::newRow("late, made up step by step") << QList<int>{5, 5, 5, 5, 5, 5, 5} << QList<int>{0, 1000, 0, 0, 0, 0, 0}
                                                << QList<int>{5000, 10810, 15620, 20430, 25240, 30050, 35000};
    QTest::newRow("20 ms behind is still made up") << QList<int>{5, 5} << QList<int>{0, 19940}
                                                   << QList<int>{5000, 25000 + 4750};
    QTest::newRow("a pause is not made up") << QList<int>{5, 5, 5} << QList<int>{0, 19941, 0}
                                            << QList<int>{5000, 25001 + 5000, 35001};
    QTest::newRow("a pause between runs") << QList<int>{1, 1, 1} << QList<int>{0, 500000, 0}
                                          << QList<int>{1000, 501060 + 1000, 503060};
}

void TestPreciseWait::deadlinesFollowThePeriods()
{
    QFETCH(QList<int>, delaysMs);
    QFETCH(QList<int>, workUs);
    QFETCH(QList<int>, deadlinesUs);

    FakeTime time;
    const Nanoseconds start = time.now;
    PreciseWait wait = time.makeWait();
    for (qsizetype i = 0; i < delaysMs.size(); ++i) {
        time.now += std::chrono::microseconds(workUs[i]);
        wait.wait(delaysMs[i]);
    }
    QList<int> deadlines;
    for (Nanoseconds deadline : time.deadlines)
        deadlines << int(std::chrono::duration_cast<std::chrono::microseconds>(deadline - start).count());
    QCOMPARE(deadlines, deadlinesUs);
}

void TestPreciseWait::sleepsToTheDeadline()
{
    const Nanoseconds deadline = PreciseWait::monotonicNow() + 2ms;
    PreciseWait::sleepUntilMonotonic(deadline);
    QVERIFY(PreciseWait::monotonicNow() >= deadline);
}

void TestPreciseWait::deadlineInThePastReturnsAtOnce()
{
    const Nanoseconds before = PreciseWait::monotonicNow();
    PreciseWait::sleepUntilMonotonic(before - 1s);
    QVERIFY(PreciseWait::monotonicNow() - before < 1s);
}

QTEST_APPLESS_MAIN(TestPreciseWait)
#include "tst_precisewait.moc"

// Real-time scheduling for the stepper's thread: granted and given back, refused with one line
// and normal scheduling kept, and a thread that runs too long without blocking put back to
// normal scheduling by the limit that the process sets, rather than ended.

#include "tests/support/childprocess.h"
#include "tests/support/realtimetesting.h"
#include "timing/realtimescheduling.h"

#include <QtTest>

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

using dio::timing::RealtimeScheduling;

namespace {

// In a child that may not have real-time scheduling: whether begin() refused, kept normal
// scheduling and said so once, to its listener as on standard error, on two motor starts, and
// whether the thread's sleeps went without timer slack only while the motor ran.
int refusedInAChild()
{
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || (geteuid() == 0 && setuid(65534) != 0))
        return 2;
    int heard = 0;
    RealtimeScheduling::setRefusalListener([&heard](const QString &) { ++heard; });
    const int defaultSlack = prctl(PR_GET_TIMERSLACK);
    RealtimeScheduling scheduling;
    const bool refused = !scheduling.begin() && !scheduling.begin();
    const bool normal = sched_getscheduler(0) == SCHED_OTHER;
    const bool reasoned = scheduling.refusal().contains(QLatin1String("directly: Operation not permitted"));
    const bool noSlack = prctl(PR_GET_TIMERSLACK) == 1;
    scheduling.end();
    const bool slackBack = prctl(PR_GET_TIMERSLACK) == defaultSlack;
    RealtimeScheduling::setRefusalListener(nullptr);
    return refused && normal && reasoned && heard == 1 && noSlack && slackBack ? 0 : 1;
}

} // namespace

class TestRealtimeScheduling : public QObject {
    Q_OBJECT

private slots:
    void grantedWhileTheMotorRuns();
    void refusedIsSaidOnceAndChangesNothing();
    void aThreadThatNeverBlocksIsPutBack();
};

void TestRealtimeScheduling::grantedWhileTheMotorRuns()
{
    if (!mayUseRealtime())
        QSKIP("this user may not have real-time scheduling directly");
    RealtimeScheduling scheduling;
    QVERIFY(scheduling.begin());
    QCOMPARE(scheduling.refusal(), QString());
    QCOMPARE(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
    rlimit runTime{};
    QCOMPARE(getrlimit(RLIMIT_RTTIME, &runTime), 0);
    QCOMPARE(runTime.rlim_cur, rlim_t(150000));
    QVERIFY(runTime.rlim_max <= rlim_t(200000));

    scheduling.end();
    QCOMPARE(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
}

void TestRealtimeScheduling::refusedIsSaidOnceAndChangesNothing()
{
    ChildProcess child;
    QVERIFY(child.run(refusedInAChild));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 0);
    const QStringList lines = QString::fromLocal8Bit(child.standardError())
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith(QLatin1String("zoblet-dio: the stepper runs without real-time scheduling: ")),
             qPrintable(lines[0]));
}

// 300 ms of processor time without a blocking call, past the 150 ms that a real-time thread may
// run so: the limit's signal puts it back to normal scheduling, and the process lives on.
void TestRealtimeScheduling::aThreadThatNeverBlocksIsPutBack()
{
    if (!mayUseRealtime())
        QSKIP("this user may not have real-time scheduling directly");
    RealtimeScheduling scheduling;
    QVERIFY(scheduling.begin());
    runWithoutBlocking();
    QCOMPARE(sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_OTHER);
    scheduling.end();
}

QTEST_GUILESS_MAIN(TestRealtimeScheduling)
#include "tst_realtimescheduling.moc"

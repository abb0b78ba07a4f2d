// The ending signals' one handler, which the windows, the ending guard and the commands share:
// what each signal of a pair does, as the run that caught them asked, with or without a guard
// listening.

#include "base/endingsignals.h"
#include "base/exitstatus.h"
#include "base/signalpipe.h"
#include "tests/support/childprocess.h"

#include <QtTest>

#include <csignal>
#include <cstdio>

class TestEndingSignals : public QObject {
    Q_OBJECT

private slots:
    void aLaterSignalDoesWhatTheCatchAsks_data();
    void aLaterSignalDoesWhatTheCatchAsks();
};

namespace {

// The signal numbers waiting in `pipe`, as "2 15", emptying it.
QByteArray numbersIn(const dio::SignalPipe &pipe)
{
    QByteArrayList numbers;
    unsigned char number = 0;
    while (pipe.receive(number) == 1)
        numbers << QByteArray::number(number);
    return numbers.join(' ');
}

} // namespace

void TestEndingSignals::aLaterSignalDoesWhatTheCatchAsks_data()
{
    QTest::addColumn<bool>("laterSignalEndsProgram");
    QTest::addColumn<bool>("guardListens");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("later");
    QTest::addColumn<int>("status");             // 0: the run goes on
    QTest::addColumn<QList<int>>("guardHears");  // what a run that goes on finds in the guard's pipe

    QTest::newRow("a command: noted, the first kept") << false << false << int(SIGINT) << int(SIGTERM) << 0
                                                      << QList<int>();
    QTest::newRow("the windows: the program ends at once with its status")
        << true << false << int(SIGHUP) << int(SIGQUIT) << dio::endedBySignal(SIGQUIT) << QList<int>();
    QTest::newRow("the windows with a guard: the guard hears both and acts")
        << true << true << int(SIGTERM) << int(SIGINT) << 0 << QList<int>{SIGTERM, SIGINT};
    QTest::newRow("the same signal twice, a guard listening")
        << true << true << int(SIGQUIT) << int(SIGQUIT) << 0 << QList<int>{SIGQUIT, SIGQUIT};
}

// In a child process, which raises the two signals and says what it then finds: the first
// signal kept, the numbers in the first signal's pipe and in the guard's.
void TestEndingSignals::aLaterSignalDoesWhatTheCatchAsks()
{
    QFETCH(bool, laterSignalEndsProgram);
    QFETCH(bool, guardListens);
    QFETCH(int, first);
    QFETCH(int, later);
    QFETCH(int, status);
    QFETCH(QList<int>, guardHears);

    ChildProcess child;
    QVERIFY(child.run([=] {
        dio::SignalPipe firstSignalPipe;
        dio::SignalPipe guardPipe;
        if (!firstSignalPipe.open() || !guardPipe.open())
            return 100;
        if (guardListens)
            dio::setEndingGuardPipe(&guardPipe);
        dio::catchEndingSignals({.firstSignalPipe = &firstSignalPipe, .laterSignalEndsProgram = laterSignalEndsProgram});
        std::raise(first);
        std::raise(later);
        std::printf("kept %d; first pipe %s; guard pipe %s\n", int(dio::firstEndingSignal()),
                    numbersIn(firstSignalPipe).constData(), numbersIn(guardPipe).constData());
        std::fflush(stdout);
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), status);
    if (status != 0)
        return;
    QByteArrayList heard;
    for (const int number : guardHears)
        heard << QByteArray::number(number);
    const QByteArray kept = QByteArray::number(first);
    QCOMPARE(child.standardOutput(), "kept " + kept + "; first pipe " + kept + "; guard pipe " + heard.join(' ') + '\n');
}

QTEST_GUILESS_MAIN(TestEndingSignals)
#include "tst_endingsignals.moc"

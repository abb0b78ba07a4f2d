// Termination signals: each runs the close of the shown panel and quits the event loop with
// 128 + its number; a second one before the program has ended ends it at once. The ending
// guard that stands by for a stuck program says so when it is gone.

#include "app/session/endingguard.h"
#include "cards/safecard.h"
#include "app/signals.h"
#include "tests/support/childprocess.h"
#include "tests/support/recordingcard.h"

#include <QTimer>
#include <QtTest>

#include <csignal>

#include <unistd.h>

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void signalClosesThenQuitsWithItsStatus_data();
    void signalClosesThenQuitsWithItsStatus();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
    void guardWhosePipeIsClosedSaysItIsGone();
};

void TestSignals::signalClosesThenQuitsWithItsStatus_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

// The close runs from the event loop, after the handler has returned, and once.
void TestSignals::signalClosesThenQuitsWithItsStatus()
{
    QFETCH(int, number);

    int closes = 0;
    TerminationSignals termination([&closes] { ++closes; });
    QTimer::singleShot(0, [number] { ::raise(number); });
    QTimer::singleShot(10000, [] { QCoreApplication::exit(-1); });
    QCOMPARE(QCoreApplication::exec(), 128 + number);
    QCOMPARE(closes, 1);
}

void TestSignals::secondSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");

    QTest::newRow("SIGTERM, SIGINT") << int(SIGTERM) << int(SIGINT);
    QTest::newRow("SIGINT, SIGINT") << int(SIGINT) << int(SIGINT);
    QTest::newRow("SIGHUP, SIGTERM") << int(SIGHUP) << int(SIGTERM);
    QTest::newRow("SIGQUIT, SIGQUIT") << int(SIGQUIT) << int(SIGQUIT);
}

// In a child process that handles the first signal and never reads it, as a program whose
// close path hangs: the second one ends it with its own status.
void TestSignals::secondSignalEndsAtOnce()
{
    QFETCH(int, first);
    QFETCH(int, second);

    ChildProcess child;
    QVERIFY(child.run([first, second] {
        if (TerminationSignals::installHandlers() < 0)
            return 2;
        ::raise(first);
        ::raise(second);
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 128 + second);
}

// In a child process, whose standard error the test reads: something closes the guard's pipe,
// as a library that closes descriptors it does not own might. The guard says once that it is
// gone, and the signals' handler no longer counts on it.
void TestSignals::guardWhosePipeIsClosedSaysItIsGone()
{
    ChildProcess child;
    child.standardInputPiped = true; // the test's word to go on
    QVERIFY(child.run([] {
        // The guard's pipe takes the two lowest descriptors free, as this one does.
        int guardPipe[2];
        if (::pipe(guardPipe) != 0)
            return 2;
        ::close(guardPipe[0]);
        ::close(guardPipe[1]);
        bool counted = true;
        {
            RecordingCard card;
            dio::SafeCard safe(card);
            EndingGuard guard(safe);
            if (!guard.started())
                return 3;
            ::close(guardPipe[1]);
            char told = 0;
            if (::read(STDIN_FILENO, &told, 1) != 1)
                return 4;
            counted = EndingGuard::signalArrived(SIGTERM);
        }
        return counted ? 1 : 0;
    }));
    const QByteArray said = "zoblet-dio: cannot guard the program's end any more: its pipe was closed\n";
    QVERIFY2(child.waitForStandardError(said), child.standardError().constData());
    child.writeToStandardInput("!");
    QVERIFY(child.finish());

    QCOMPARE(child.standardError(), said); // and nothing after
    QCOMPARE(child.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"

// Termination signals: each runs the close of the shown panel and quits the event loop with
// 128 + its number; a second one before the program has ended ends it at once.

#include "signals.h"

#include <QTimer>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

class TestSignals : public QObject {
    Q_OBJECT

private slots:
    void signalClosesThenQuitsWithItsStatus_data();
    void signalClosesThenQuitsWithItsStatus();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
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

    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        if (TerminationSignals::installHandlers() < 0)
            ::_exit(2);
        ::raise(first);
        ::raise(second);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 128 + second);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"

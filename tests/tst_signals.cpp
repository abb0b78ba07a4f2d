// Termination signals: each runs the close of the shown panel and quits the event loop with
// 128 + its number; a second one before the program has ended ends it at once. The ending
// guard that stands by for a stuck program says so when it is gone.

#include "endingguard.h"
#include "recordingcard.h"
#include "safecard.h"
#include "signals.h"

#include <QTimer>
#include <QtTest>

#include <poll.h>
#include <sys/wait.h>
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

namespace {

// What `fd` gives up to its first newline, waiting at most `timeout` for each part.
QByteArray lineFrom(int fd, std::chrono::milliseconds timeout)
{
    QByteArray line;
    char c = 0;
    pollfd readable{fd, POLLIN, 0};
    while (!line.endsWith('\n') && ::poll(&readable, 1, int(timeout.count())) == 1 && ::read(fd, &c, 1) == 1)
        line += c;
    return line;
}

} // namespace

// In a child process, whose standard error the test reads: something closes the guard's pipe,
// as a library that closes descriptors it does not own might. The guard says once that it is
// gone, and the signals' handler no longer counts on it.
void TestSignals::guardWhosePipeIsClosedSaysItIsGone()
{
    int errors[2];
    int go[2];
    QCOMPARE(::pipe(errors), 0);
    QCOMPARE(::pipe(go), 0);
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::dup2(errors[1], STDERR_FILENO);
        ::close(errors[0]);
        ::close(errors[1]);
        ::close(go[1]);
        // The guard's pipe takes the two lowest descriptors free, as this one does.
        int guardPipe[2];
        if (::pipe(guardPipe) != 0)
            ::_exit(2);
        ::close(guardPipe[0]);
        ::close(guardPipe[1]);
        bool counted = true;
        {
            RecordingCard card;
            dio::SafeCard safe(card);
            EndingGuard guard(safe);
            if (!guard.started())
                ::_exit(3);
            ::close(guardPipe[1]);
            char told = 0;
            if (::read(go[0], &told, 1) != 1)
                ::_exit(4);
            counted = EndingGuard::signalArrived(SIGTERM);
        }
        ::_exit(counted ? 1 : 0);
    }
    ::close(errors[1]);
    ::close(go[0]);
    const QByteArray said = lineFrom(errors[0], std::chrono::seconds(20));
    QCOMPARE(::write(go[1], "", 1), ssize_t(1));
    const QByteArray saidAfter = lineFrom(errors[0], std::chrono::seconds(20));
    ::close(errors[0]);
    ::close(go[1]);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);

    QCOMPARE(said, QByteArray("zoblet-dio: cannot guard the program's end any more: its pipe was closed\n"));
    QCOMPARE(saidAfter, QByteArray());
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(TestSignals)
#include "tst_signals.moc"

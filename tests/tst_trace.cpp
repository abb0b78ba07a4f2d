// The call trace: its exact CSV, how it says that it cannot be written, and how its file is
// opened (a FIFO without a reader, a closed standard output).

#include "tests/support/fiforeader.h"
#include "cards/trace.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

class TestTrace : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void writesHeaderAndOneLinePerCall();
    void writeFailureIsReportedOnceAndEndsTheTrace_data();
    void writeFailureIsReportedOnceAndEndsTheTrace();
    void openingTheFile_data();
    void openingTheFile();
    void fifoWithAReaderGetsEveryLine();
    void readerThatStallsEndsTheTraceOnce();
    void closedStandardOutputIsRefused();

private:
    QTemporaryDir m_dir;
};

// As the program does, so that a reader gone is a write error rather than the end.
void TestTrace::initTestCase()
{
    std::signal(SIGPIPE, SIG_IGN);
    QVERIFY(m_dir.isValid());
}

void TestTrace::writesHeaderAndOneLinePerCall()
{
    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *out = open_memstream(&buffer, &size);
    {
        dio::Trace trace(out, dio::Trace::Clock::now() - std::chrono::milliseconds(1500));
        trace.record("frm16Relay", "OpenDevice", {}, {}, true, {});
        trace.record("frm16Relay", "WriteDigitalChannel", 3, -1, true, {});
        trace.record("frmKeyboard", "ReadDigitalPort", 0, {}, true, 17);
        trace.record("frmStepper", "ConfigureDigitalPorts", 2, 137, false, {});
        trace.record("frm16Photo", "ReadDigitalChannel", 48, {}, false, 0);
    }
    const QStringList lines = QString::fromUtf8(buffer, qsizetype(size)).split(QLatin1Char('\n'));
    std::fclose(out);
    std::free(buffer);

    QCOMPARE(lines.size(), 7); // six lines, each ended by a newline
    QCOMPARE(lines[0], QStringLiteral("time_s,window,call,arg1,arg2,result,value"));
    const QRegularExpression time(QStringLiteral("^1\\.5\\d{5},"));
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(time.match(lines[i]).hasMatch(), qPrintable(lines[i]));
    QCOMPARE(lines[1].section(QLatin1Char(','), 1), QStringLiteral("frm16Relay,OpenDevice,,,1,"));
    QCOMPARE(lines[2].section(QLatin1Char(','), 1), QStringLiteral("frm16Relay,WriteDigitalChannel,3,-1,1,"));
    QCOMPARE(lines[3].section(QLatin1Char(','), 1), QStringLiteral("frmKeyboard,ReadDigitalPort,0,,1,17"));
    QCOMPARE(lines[4].section(QLatin1Char(','), 1), QStringLiteral("frmStepper,ConfigureDigitalPorts,2,137,0,"));
    QCOMPARE(lines[5].section(QLatin1Char(','), 1), QStringLiteral("frm16Photo,ReadDigitalChannel,48,,0,0"));
    QCOMPARE(lines[6], QString());
}

void TestTrace::writeFailureIsReportedOnceAndEndsTheTrace_data()
{
    QTest::addColumn<bool>("readerGone"); // else a full disk
    QTest::addColumn<int>("goodCalls");   // calls written before the reader goes
    QTest::addColumn<QString>("report");

    QTest::newRow("full disk") << false << 0 << "/dev/full: cannot write the trace: No space left on device";
    QTest::newRow("reader gone at once") << true << 0 << "pipe: cannot write the trace: Broken pipe";
    QTest::newRow("reader gone after three calls") << true << 3 << "pipe: cannot write the trace: Broken pipe";
}

void TestTrace::writeFailureIsReportedOnceAndEndsTheTrace()
{
    QFETCH(bool, readerGone);
    QFETCH(int, goodCalls);
    QFETCH(QString, report);

    int ends[2] = {-1, -1};
    std::FILE *out = nullptr;
    if (readerGone) {
        QCOMPARE(::pipe(ends), 0);
        out = ::fdopen(ends[1], "w");
    } else {
        out = std::fopen("/dev/full", "w");
    }
    QVERIFY(out);

    QStringList reports;
    {
        dio::Trace trace(out, readerGone ? "pipe" : "/dev/full",
                         [&reports](const std::string &line) { reports << QString::fromStdString(line); });
        for (int i = 0; i < goodCalls; ++i)
            trace.record("frm16Relay", "WriteDigitalPort", i, 0, true, {});
        QCOMPARE(trace.failed(), !readerGone);
        if (readerGone)
            ::close(ends[0]);
        for (int i = 0; i < 5; ++i)
            trace.record("frm16Relay", "WriteDigitalChannel", i, -1, true, {});
        QVERIFY(trace.failed());
    }
    std::fclose(out);
    QCOMPARE(reports, QStringList{report});
}

void TestTrace::openingTheFile_data()
{
    QTest::addColumn<QString>("name"); // inside the test's folder
    QTest::addColumn<QString>("why");  // empty: opens

    QTest::newRow("new file") << "calls.csv" << "";
    QTest::newRow("FIFO without a reader") << "fifo" << "nobody reads the FIFO";
    QTest::newRow("missing folder") << "missing/calls.csv" << "No such file or directory";
    QTest::newRow("a folder") << "." << "Is a directory";
}

// Nothing here may wait: a FIFO without a reader is refused at once.
void TestTrace::openingTheFile()
{
    QFETCH(QString, name);
    QFETCH(QString, why);

    const std::string path = m_dir.filePath(name).toStdString();
    if (name == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(path.c_str(), 0600), 0);
    std::string reason;
    std::FILE *stream = dio::openOutputFile(path, reason);
    QCOMPARE(stream == nullptr, !why.isEmpty());
    QCOMPARE(QString::fromStdString(reason), why);
    if (stream)
        std::fclose(stream);
}

void TestTrace::fifoWithAReaderGetsEveryLine()
{
    const QString fifo = m_dir.filePath(QStringLiteral("read-fifo"));
    const FifoReader reader(fifo);
    QVERIFY(reader.isOpen());
    const std::string path = fifo.toStdString();

    std::string why;
    std::FILE *stream = dio::openOutputFile(path, why);
    QVERIFY2(stream, why.c_str());
    {
        dio::Trace trace(stream, path, nullptr);
        trace.record("frmLCD", "WriteDigitalPort", 2, 0, true, {});
        QVERIFY(!trace.failed());
    }
    std::fclose(stream);
    char buffer[256] = {};
    const ssize_t got = ::read(reader.fd(), buffer, sizeof buffer - 1);
    QVERIFY(got > 0);
    const QStringList lines = QString::fromLatin1(buffer).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[1].endsWith(QLatin1String(",frmLCD,WriteDigitalPort,2,0,1,")));
}

// A reader that keeps the pipe open and reads nothing: once the pipe is full, the trace waits
// StallLimit for it, once, and then stops, so that it holds the program up no longer.
void TestTrace::readerThatStallsEndsTheTraceOnce()
{
    int ends[2] = {-1, -1};
    QCOMPARE(::pipe(ends), 0);
    std::FILE *out = ::fdopen(ends[1], "w");
    QVERIFY(out);
    QStringList reports;
    {
        dio::Trace trace(out, "pipe", [&reports](const std::string &line) { reports << QString::fromStdString(line); });
        int calls = 0;
        for (; calls < 100000 && !trace.failed(); ++calls)
            trace.record("frmStepper", "WriteDigitalPort", 0, 0x3C, true, {});
        QVERIFY(trace.failed());
        QVERIFY2(calls > 1000, "the lines that fitted went through");
        for (int i = 0; i < 100; ++i)
            trace.record("frmStepper", "WriteDigitalPort", 0, 0x1E, true, {});
    }
    std::fclose(out);
    ::close(ends[0]);
    QCOMPARE(reports, QStringList{QStringLiteral("pipe: cannot write the trace: nothing was read from it for 1 s")});
}

void TestTrace::closedStandardOutputIsRefused()
{
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    ::close(STDOUT_FILENO);
    std::string why;
    std::FILE *closed = dio::standardOutputForTrace(why);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    QVERIFY(!closed);
    QCOMPARE(QString::fromStdString(why), QStringLiteral("Bad file descriptor"));

    QCOMPARE(dio::standardOutputForTrace(why), stdout);
}

QTEST_APPLESS_MAIN(TestTrace)
#include "tst_trace.moc"

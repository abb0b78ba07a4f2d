// The tests' child-process harness: each of its destinations for a child's output, as the child
// finds it when it writes; a child that outlives its limit killed; a child that writes more than
// a pipe holds never held up; a program's argument bytes, environment, folder and standard input
// as the test gives them; a program that cannot be run told at the start.

#include "tests/support/childprocess.h"
#include "tests/support/filecontents.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <unistd.h>

Q_DECLARE_METATYPE(ChildProcess::Output)

namespace {

using Output = ChildProcess::Output;

// What the child says on each of its output streams.
const QByteArray SaidOnOutput = "to standard output\n";
const QByteArray SaidOnError = "to standard error\n";

// In a child: writes a line to each stream; the first error met, or 0.
int sayOnBothStreams()
{
    std::signal(SIGPIPE, SIG_IGN); // a pipe without a reader fails the write instead
    for (const auto &[fd, text] : {std::pair{STDOUT_FILENO, SaidOnOutput}, std::pair{STDERR_FILENO, SaidOnError}}) {
        if (::write(fd, text.constData(), std::size_t(text.size())) != text.size())
            return errno;
    }
    return 0;
}

} // namespace

class TestChildProcess : public QObject {
    Q_OBJECT

private slots:
    void outputGoesWhereTheTestSays_data();
    void outputGoesWhereTheTestSays();
    void aChildPastItsLimitIsKilled();
    void muchOutputNeverHoldsTheChild();
    void aProgramGetsWhatTheTestGives();
    void aProgramThatCannotRunIsToldAtTheStart_data();
    void aProgramThatCannotRunIsToldAtTheStart();
};

void TestChildProcess::outputGoesWhereTheTestSays_data()
{
    QTest::addColumn<Output>("outputTo");
    QTest::addColumn<Output>("errorTo");
    QTest::addColumn<int>("status"); // the child's first write error, or 0
    QTest::addColumn<QByteArray>("output"); // captured, or in the file
    QTest::addColumn<QByteArray>("error");

    QTest::newRow("both captured") << Output::Captured << Output::Captured << 0 << SaidOnOutput << SaidOnError;
    QTest::newRow("standard error with standard output")
        << Output::Captured << Output::IntoStandardOutput << 0 << SaidOnOutput + SaidOnError << QByteArray();
    QTest::newRow("standard output into a file") << Output::File << Output::Captured << 0 << SaidOnOutput << SaidOnError;
    QTest::newRow("standard output closed") << Output::Closed << Output::Captured << EBADF << QByteArray() << QByteArray();
    QTest::newRow("standard output's reader gone")
        << Output::PipeWithoutReader << Output::Captured << EPIPE << QByteArray() << QByteArray();
    QTest::newRow("standard error's reader gone")
        << Output::Captured << Output::PipeWithoutReader << EPIPE << SaidOnOutput << QByteArray();
}

void TestChildProcess::outputGoesWhereTheTestSays()
{
    QFETCH(Output, outputTo);
    QFETCH(Output, errorTo);
    QFETCH(int, status);
    QFETCH(QByteArray, output);
    QFETCH(QByteArray, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    ChildProcess child;
    child.standardOutputTo = outputTo;
    child.standardErrorTo = errorTo;
    child.outputFile = dir.filePath(QStringLiteral("output"));
    QVERIFY(child.run(sayOnBothStreams));
    QVERIFY(child.finish());

    QCOMPARE(child.exitCode(), status);
    QCOMPARE(outputTo == Output::File ? fileContents(child.outputFile) : child.standardOutput(), output);
    QCOMPARE(child.standardError(), error);
}

void TestChildProcess::aChildPastItsLimitIsKilled()
{
    ChildProcess child;
    QVERIFY(child.run([] {
        for (;;)
            ::pause();
        return 0;
    }));
    QVERIFY(!child.finish(std::chrono::milliseconds(100)));
    QVERIFY(!child.running());
    QCOMPARE(child.endingSignal(), SIGKILL);
    QCOMPARE(child.exitCode(), -1);
}

// Far more than a pipe holds, on both streams, while the test only waits for the end.
void TestChildProcess::muchOutputNeverHoldsTheChild()
{
    constexpr qsizetype Size = 4 * 1024 * 1024;
    ChildProcess child;
    QVERIFY(child.run([] {
        const QByteArray text(Size, 'x');
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            for (qsizetype written = 0; written < Size;) {
                const ssize_t now = ::write(fd, text.constData() + written, std::size_t(Size - written));
                if (now < 0)
                    return 1;
                written += now;
            }
        }
        return 0;
    }));
    QVERIFY(child.finish());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.standardOutput().size(), Size);
    QCOMPARE(child.standardError().size(), Size);
}

// Through the shell: the argument's bytes, not UTF-8 and with a newline, a variable, the folder
// the test chose, and the standard input that the test writes and then closes.
void TestChildProcess::aProgramGetsWhatTheTestGives()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray argument = "caf\xe9\nnext";
    ChildProcess child;
    child.environment.insert(QStringLiteral("GIVEN"), QStringLiteral("given value"));
    child.workingDirectory = dir.path();
    child.standardInputPiped = true;
    QVERIFY(child.startWithBytes(QStringLiteral("sh"), {"-c", "printf '%s|%s|' \"$1\" \"$GIVEN\"; pwd -P; cat", "sh",
                                                        argument}));
    child.writeToStandardInput("typed\n");
    child.closeStandardInput();
    QVERIFY(child.finish());

    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(child.standardOutput(),
             argument + "|given value|" + QFile::encodeName(QFileInfo(dir.path()).canonicalFilePath()) + "\ntyped\n");
    QCOMPARE(child.standardError(), QByteArray());
}

void TestChildProcess::aProgramThatCannotRunIsToldAtTheStart_data()
{
    QTest::addColumn<QString>("program");

    QTest::newRow("a path to nothing") << "/nonexistent/program";
    QTest::newRow("a name on no folder of PATH") << "no-such-program-anywhere";
    QTest::newRow("a file that is no program") << "/dev/null";
}

void TestChildProcess::aProgramThatCannotRunIsToldAtTheStart()
{
    QFETCH(QString, program);

    ChildProcess child;
    QVERIFY(!child.start(program));
    QVERIFY(!child.running());
}

QTEST_GUILESS_MAIN(TestChildProcess)
#include "tst_childprocess.moc"

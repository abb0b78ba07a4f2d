// --check-card's question on a real card: what the user answers on the terminal decides
// whether the card is touched at all; the simulated card is never asked about; an ending
// signal (Ctrl-C, Ctrl-\, a hang-up, a kill) waits until the check has left the lines as inputs,
// then ends it with 128 + its number and its record whole.
// A card that does not open or stops answering is told on one line, with the card's own words;
// a report that cannot be written whole makes the status 1. The reports for other programs, read
// by those programs; a repeated check that tells a line failing in some runs only.

#include "commands/checkcommand.h"
#include "tests/support/childprocess.h"
#include "tests/support/owncardnote.h"
#include "tests/support/fakecomedi.h"
#include "tests/support/fakeconsole.h"
#include "cards/trace.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <string.h>

#include <cerrno>
#include <cstdio>

namespace {

const QString Question = QStringLiteral(
    "zoblet-dio: the check drives every line of /dev/comedi97 as an output, CN1's and then CN2's, and "
    "expects a loopback cable joining CN1 to CN2; any other board plugged in may switch its relays or "
    "turn its motor.\nRun the check? [y/N] ");
const QString NotOpened =
    QStringLiteral("zoblet-dio: /dev/comedi97: cannot open: No such file or directory; the check did not run\n");

using Fault = dio::sim::LoopbackCable::Fault;

// A card through the fake driver with a loopback cable whose wire PB2 (channels 10 and 34) is
// stuck at 1 in every `period`-th check, and sound in the others.
std::unique_ptr<FakeComedi> cabledCard(int period, Fault fault = Fault::StuckAt1)
{
    auto calls = std::make_unique<FakeComedi>();
    calls->plugLoopbackCable();
    FakeComedi *card = calls.get();
    calls->opened = [card, period, fault](int opens) {
        card->loopbackCable().setFault(10, opens % period == 0 ? fault : Fault::None);
    };
    return calls;
}

// What `program` prints, standard output and error together, and its exit status.
std::pair<QString, int> run(const QString &program, const QStringList &arguments)
{
    ChildProcess process;
    process.standardErrorTo = ChildProcess::Output::IntoStandardOutput;
    if (!process.start(program, arguments) || !process.finish())
        return {QStringLiteral("did not finish"), -1};
    return {QString::fromUtf8(process.standardOutput()), process.exitCode()};
}

// Debian's Python, which python3-junitparser is installed for, whatever other python3 comes first
// on the path.
const QString Python = QStringLiteral("/usr/bin/python3");

// The JUnit report as junitparser reads it: each suite's name and counts, then each failure's
// test case and message, then the number of test cases.
const QString JunitReader = QStringLiteral(R"(
import sys, junitparser
cases = 0
for suite in junitparser.JUnitXml.fromfile(sys.argv[1]):
    print(f"{suite.name}: {suite.tests} tests, {suite.failures} failures")
    for case in suite:
        cases += 1
        for result in case.result:
            print(f"{case.classname} {case.name}: {type(result).__name__}: {result.message}")
print(f"{cases} test cases")
)");

// The times in the JUnit report as junitparser reads them: where and when the suite ran, and
// whether its cases' times fit in its own (each is rounded to a microsecond).
const QString JunitTimesReader = QStringLiteral(R"(
import sys, junitparser
for suite in junitparser.JUnitXml.fromfile(sys.argv[1]):
    print(f"host {suite.hostname}")
    print(f"started {suite.timestamp}")
    times = [case.time for case in suite]
    print(f"{len(times)} case times, within the suite time: {sum(times) <= suite.time + len(times) * 1e-6}")
)");

// The YAML diagnostics of a TAP report as Perl's TAP::Parser reads them, each after its test's number.
const QString TapDiagnosticsReader = QStringLiteral(R"(
use TAP::Parser;
open my $file, "<", $ARGV[0] or die;
my $parser = TAP::Parser->new({tap => do { local $/; <$file> }});
my $test = 0;
while (my $result = $parser->next) {
    $test = $result->number if $result->is_test;
    printf "%d: %s %s
", $test, $result->data->{severity}, $result->data->{duration_ms} if $result->is_yaml;
}
)");

} // namespace

class TestCheckCommand : public QObject {
    Q_OBJECT

private slots:
    void theAnswerDecides_data();
    void theAnswerDecides();
    void theSimulatedCardIsNotAskedAbout();
    void cardFailureIsOneLine_data();
    void cardFailureIsOneLine();
    void reportThatCannotBeWrittenFails_data();
    void reportThatCannotBeWrittenFails();
    void endingSignalWaitsForTheEnd_data();
    void endingSignalWaitsForTheEnd();
    void endingSignalEndsTheRecordWhole_data();
    void endingSignalEndsTheRecordWhole();
    void reportsAreReadByTheirReaders_data();
    void reportsAreReadByTheirReaders();
    void reportsTellTheirTimesToTheirReaders_data();
    void reportsTellTheirTimesToTheirReaders();
    void reportFileThatCannotBeWritten_data();
    void reportFileThatCannotBeWritten();
    void repeatedCheckTellsIntermittentLines_data();
    void repeatedCheckTellsIntermittentLines();
};

// A card that does not exist shows whether the check went on to open it.
void TestCheckCommand::theAnswerDecides_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("confirmed"); // --yes
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");

    const QString notRun = Question + QStringLiteral("zoblet-dio: check not run\n");
    QTest::newRow("y") << QByteArray("y\n") << false << 3 << Question + NotOpened;
    QTest::newRow("YES") << QByteArray("YES\n") << false << 3 << Question + NotOpened;
    QTest::newRow("yes after blanks") << QByteArray("  yes\n") << false << 3 << Question + NotOpened;
    QTest::newRow("n") << QByteArray("n\n") << false << 2 << notRun;
    QTest::newRow("just Enter: no") << QByteArray("\n") << false << 2 << notRun;
    QTest::newRow("yesterday") << QByteArray("yesterday\n") << false << 2 << notRun;
    QTest::newRow("end of input") << QByteArray() << false << 2 << notRun;
    QTest::newRow("--yes asks nothing") << QByteArray("n\n") << true << 3 << NotOpened;
}

void TestCheckCommand::theAnswerDecides()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, confirmed);
    QFETCH(int, status);
    QFETCH(QString, errors);
    FakeConsole terminal(answer, true);
    QCOMPARE(runCardCheck({.device = "/dev/comedi97", .confirmed = confirmed}, nullptr, terminal.console()), status);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), errors);
    QCOMPARE(terminal.output(), QString());
}

void TestCheckCommand::theSimulatedCardIsNotAskedAbout()
{
    FakeConsole terminal("n\n", true);
    QCOMPARE(runCardCheck({}, nullptr, terminal.console()), 0);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), QString());
    QVERIFY(terminal.output().endsWith(QStringLiteral("All 48 lines pass.\n")));
}

void TestCheckCommand::cardFailureIsOneLine_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<int>("chips");
    QTest::addColumn<QString>("openError");
    QTest::addColumn<QString>("failing"); // the calls that fail
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");

    QTest::newRow("not permitted") << QByteArray("/dev/comedi0") << 2 << "Permission denied" << "" << 3
        << "zoblet-dio: /dev/comedi0: cannot open: Permission denied; the check did not run\n";
    QTest::newRow("one 8255 only") << QByteArray("/dev/comedi0") << 1 << "" << "" << 3
        << "zoblet-dio: /dev/comedi0: needs two digital I/O subdevices of 24 channels (one per 8255), found 1; "
           "the check did not run\n";
    QTest::newRow("held by another program") << QByteArray("/dev/comedi0") << 2 << "" << "lock(" << 3
        << "zoblet-dio: /dev/comedi0: cannot reserve subdevice 0 against other programs: Invalid channel; "
           "the check did not run\n";
    QTest::newRow("a read fails on the way") << QByteArray("/dev/comedi0") << 2 << "" << "dio_bitfield2(1,0x0," << 3
        << "zoblet-dio: /dev/comedi0: reading port 3 failed: Invalid channel; the card stopped answering "
           "(ReadDigitalPort 3 failed); the check did not finish\n";
    QTest::newRow("a device named with a newline and byte 0xff") << QByteArray("/dev/comedi\xff\n") << 2
        << "No such device" << "" << 3
        << "zoblet-dio: /dev/comedi\\xff\\x0a: cannot open: No such device; the check did not run\n";
    QTest::newRow("opens and answers: the report, no error") << QByteArray("/dev/comedi0") << 2 << "" << "" << 1 << "";
}

// Through a fake of the driver, whose card has no loopback cable: a check that runs through
// fails every line.
void TestCheckCommand::cardFailureIsOneLine()
{
    QFETCH(QByteArray, device);
    QFETCH(int, chips);
    QFETCH(QString, openError);
    QFETCH(QString, failing);
    QFETCH(int, status);
    QFETCH(QString, errors);

    auto calls = std::make_unique<FakeComedi>(
        std::vector<std::pair<FakeComedi::Kind, int>>(std::size_t(chips), {FakeComedi::Kind::DigitalIO, 24}));
    calls->openError = openError;
    calls->failing = failing;
    FakeConsole terminal("", true);
    QCOMPARE(runCardCheck({.device = device.toStdString(), .confirmed = true}, nullptr, terminal.console(), std::move(calls)), status);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), errors);
    QCOMPARE(terminal.output().contains(QStringLiteral("\n48 of 48 lines fail: channels 0, 1, 2,")), errors.isEmpty());
}

namespace {

// A report stream whose every write fails with the error that the cookie points at.
ssize_t failWrite(void *cookie, const char *, size_t)
{
    errno = *static_cast<const int *>(cookie);
    return -1;
}

} // namespace

void TestCheckCommand::reportThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QByteArray>("device");
    QTest::addColumn<int>("buffering"); // whole: the write fails as the report is flushed; by line: as it is printed
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("line");

    QTest::newRow("a full disk, every line passing") << QByteArray("sim") << _IOFBF << ENOSPC
        << "zoblet-dio: standard output: cannot write: No space left on device\n";
    QTest::newRow("too large, every line passing") << QByteArray("sim") << _IOLBF << EFBIG
        << "zoblet-dio: standard output: cannot write: File too large\n";
    QTest::newRow("a reader gone, every line failing") << QByteArray("/dev/comedi0") << _IOFBF << EPIPE
        << "zoblet-dio: standard output: cannot write: Broken pipe\n";
}

void TestCheckCommand::reportThatCannotBeWrittenFails()
{
    QFETCH(QByteArray, device);
    QFETCH(int, buffering);
    QFETCH(int, error);
    QFETCH(QString, line);

    std::FILE *out = fopencookie(&error, "w", {nullptr, failWrite, nullptr, nullptr});
    setvbuf(out, nullptr, buffering, BUFSIZ);
    FakeConsole terminal("", true);
    const CommandConsole console{stdin, out, terminal.console().err, false};
    const int status = runCardCheck({.device = device.toStdString(), .confirmed = true}, nullptr, console, std::make_unique<FakeComedi>());
    std::fclose(out);
    QCOMPARE(status, 1);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), line);
}

namespace {

int tracedLines = 0;
int interruptingSignal = 0; // 0: none

// A trace stream that counts lines and sends the interrupting signal as each run's first call
// is traced.
ssize_t countAndInterrupt(void *, const char *text, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        tracedLines += text[i] == '\n';
    if (interruptingSignal != 0 && memmem(text, size, ",OpenDevice,", 12))
        raise(interruptingSignal);
    return ssize_t(size);
}

// The check of the simulated card, `runs` times, its calls counted in `tracedLines`; its status.
int tracedCheck(int runs, FakeConsole &terminal)
{
    tracedLines = 0;
    std::FILE *traceStream = fopencookie(nullptr, "w", {nullptr, countAndInterrupt, nullptr, nullptr});
    setvbuf(traceStream, nullptr, _IONBF, 0);
    int status = -1;
    {
        dio::Trace trace(traceStream);
        status = runCardCheck({.runs = runs}, &trace, terminal.console());
    }
    std::fclose(traceStream);
    return status;
}

} // namespace

void TestCheckCommand::endingSignalWaitsForTheEnd_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGTERM") << int(SIGTERM);
}

void TestCheckCommand::endingSignalWaitsForTheEnd()
{
    QFETCH(int, number);

    interruptingSignal = 0;
    FakeConsole uninterrupted;
    QCOMPARE(tracedCheck(1, uninterrupted), 0);
    const int oneRun = tracedLines;

    // Ignored meanwhile, should the check not take it, so that the test goes on.
    struct sigaction ignoring = {};
    ignoring.sa_handler = SIG_IGN;
    struct sigaction before = {};
    QCOMPARE(sigaction(number, &ignoring, &before), 0);
    interruptingSignal = number;
    FakeConsole terminal("", true);
    const int status = tracedCheck(2, terminal);
    sigaction(number, &before, nullptr);

    QCOMPARE(status, 128 + number);
    // The header, then every call of the first run down to the last, which leaves CN2 all
    // inputs; the second run is not begun.
    QVERIFY(oneRun > 600);
    QCOMPARE(tracedLines, oneRun);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), "zoblet-dio: a signal ended the check after 1 of 2 runs; no report was written\n");
    QCOMPARE(terminal.output(), QString());
}

void TestCheckCommand::endingSignalEndsTheRecordWhole_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

// The real program, signalled while it checks over and over: the record of the lines ends with
// a closing time after its last change, and every line of it is whole.
void TestCheckCommand::endingSignalEndsTheRecordWhole()
{
    QFETCH(int, number);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("check.vcd"));
    ChildProcess program;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), {"--check-card", "--repeat", "100000", "--vcd", file}));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > 0, 20000); // the header: the check is under way
    program.signal(number);
    QVERIFY(program.finish());

    QFile record(file);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QByteArray text = record.readAll();
    QVERIFY(text.endsWith('\n'));
    const QList<QByteArray> lines = text.chopped(1).split('\n');
    const qsizetype changesStart = lines.indexOf("$end", lines.indexOf("$dumpvars")) + 1;
    QVERIFY(changesStart > 0);
    static const QRegularExpression change(QStringLiteral("^[01][!-P]$"));
    long long time = 0;
    for (qsizetype i = changesStart; i < lines.size(); ++i) {
        const QString line = QString::fromLatin1(lines[i]);
        if (line.startsWith('#')) {
            bool isTime = false;
            const long long next = line.mid(1).toLongLong(&isTime);
            QVERIFY2(isTime && next > time, qPrintable(line));
            time = next;
        } else {
            QVERIFY2(change.match(line).hasMatch(), qPrintable(line));
        }
    }
    QVERIFY2(lines.last().startsWith('#'), lines.last().constData()); // the closing time

    QCOMPARE(program.exitCode(), 128 + number);
    const QString errors = QString::fromLocal8Bit(withoutOwnCardNote(program.standardError()));
    QVERIFY2(QRegularExpression(QStringLiteral("^zoblet-dio: a signal ended the check after [0-9]+ of 100000 runs; "
                                               "no report was written\n$"))
                 .match(errors)
                 .hasMatch(),
             qPrintable(errors));

    const QString sigrok = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (sigrok.isEmpty())
        QSKIP("sigrok-cli is missing: scripts/install-deps installs it");
    ChildProcess reader;
    QVERIFY(reader.start(sigrok, {"-I", "vcd", "-i", file, "-O", "bits", "-C", "CN2_PC7"}));
    QVERIFY(reader.finish(std::chrono::minutes(1)));
    const QByteArray readerErrors = withoutOwnCardNote(reader.standardError());
    QVERIFY2(reader.exitCode() == 0 && readerErrors.isEmpty(), readerErrors.constData());
    QVERIFY(reader.standardOutput().contains("CN2_PC7:"));
}

void TestCheckCommand::reportsAreReadByTheirReaders_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("reader"); // the program and its arguments, before the file
    QTest::addColumn<int>("readerStatus");
    QTest::addColumn<QStringList>("read"); // lines that the reader's output must hold

    QTest::newRow("tap, by prove") << "tap" << QStringList{"prove", "-v", "-e", "cat"} << 1
        << QStringList{"ok 1 - CN1.PA0 (CN1 port 0 (A) bit 0, channel 0): passes",
                       "not ok 11 - CN1.PB2 (valve) (CN1 port 1 (B) bit 2, channel 10): stuck at 1",
                       "not ok 35 - CN2.PB2 (CN2 port 4 (B) bit 2, channel 34): stuck at 1",
                       "ok 48 - CN2.PC7 (CN2 port 5 (C) bit 7, channel 47): passes",
                       "  Failed tests:  11, 35", "Files=1, Tests=48, "};
    QTest::newRow("junit, by junitparser") << "junit" << QStringList{Python, "-c", JunitReader} << 0
        << QStringList{"Loopback check of /dev/comedi0: 48 tests, 2 failures",
                       "CN1 CN1.PB2 (valve): Failure: channel 10 (CN1 port 1 (B) bit 2): stuck at 1",
                       "CN2 CN2.PB2: Failure: channel 34 (CN2 port 4 (B) bit 2): stuck at 1", "48 test cases"};
    QTest::newRow("csv, by python's csv reader") << "csv"
        << QStringList{Python, "-c", "import csv, sys\nfor row in csv.reader(open(sys.argv[1])): print('|'.join(row))"}
        << 0
        << QStringList{"connector|port|bit|channel|line|name|result", "CN1|0 (A)|0|0|CN1.PA0||passes",
                       "CN1|1 (B)|2|10|CN1.PB2|valve|stuck at 1", "CN2|4 (B)|2|34|CN2.PB2||stuck at 1",
                       "CN2|5 (C)|7|47|CN2.PC7||passes"};
}

// A cable with one wire stuck: the report says so for both of its lines, as its reader sees it,
// with the user's name of one of them.
void TestCheckCommand::reportsAreReadByTheirReaders()
{
    QFETCH(QString, format);
    QFETCH(QStringList, reader);
    QFETCH(int, readerStatus);
    QFETCH(QStringList, read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("report.") + format);
    FakeConsole terminal("", true);
    dio::LineLabels labels;
    labels[10] = "valve";
    const CheckRequest request{.device = "/dev/comedi0",
                               .confirmed = true,
                               .reportFormat = dio::reportFormatNamed(format.toStdString()),
                               .reportFile = file.toStdString(),
                               .labels = labels};
    QCOMPARE(runCardCheck(request, nullptr, terminal.console(), cabledCard(1)), 1);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), QString());
    QVERIFY(terminal.output().endsWith(QStringLiteral("2 of 48 lines fail: channels 10, 34.\n")));

    const auto [said, status] = run(reader.first(), reader.mid(1) << file);
    QCOMPARE(status, readerStatus);
    const QStringList lines = said.split(QLatin1Char('\n'));
    for (const QString &line : read)
        QVERIFY2(lines.contains(line) || said.contains(line), qPrintable(line + QStringLiteral(" in:\n") + said));
    if (format == QLatin1String("csv"))
        QCOMPARE(lines.filter(QRegularExpression(QStringLiteral("^CN[12]\\|"))).size(), 48);
}

void TestCheckCommand::reportsTellTheirTimesToTheirReaders_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("reader"); // the program and its arguments, before the file
    QTest::addColumn<QStringList>("read");   // patterns of the lines that the reader prints, in order

    QTest::newRow("junit, by junitparser") << "junit" << QStringList{Python, "-c", JunitTimesReader}
        << QStringList{"^host " + QRegularExpression::escape(QSysInfo::machineHostName()) + "$",
                       "^started [0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}$",
                       "^48 case times, within the suite time: True$"};
    QTest::newRow("tap, by TAP::Parser") << "tap" << QStringList{"perl", "-e", TapDiagnosticsReader}
        << QStringList{"^11: fail [0-9]+\\.[0-9]{3}$", "^35: fail [0-9]+\\.[0-9]{3}$"};
}

// The check on a cable with one wire stuck: its report's times as their readers find them, the
// JUnit suite started within the run.
void TestCheckCommand::reportsTellTheirTimesToTheirReaders()
{
    QFETCH(QString, format);
    QFETCH(QStringList, reader);
    QFETCH(QStringList, read);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("report.") + format);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    FakeConsole console;
    const CheckRequest request{.device = "/dev/comedi0",
                               .confirmed = true,
                               .reportFormat = dio::reportFormatNamed(format.toStdString()),
                               .reportFile = file.toStdString()};
    QCOMPARE(runCardCheck(request, nullptr, console.console(), cabledCard(1)), 1);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    const auto [said, status] = run(reader.first(), reader.mid(1) << file);
    QCOMPARE(status, 0);
    const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), read.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        QVERIFY2(QRegularExpression(read[i]).match(lines[i]).hasMatch(), qPrintable(lines[i]));
    if (format == QLatin1String("junit")) {
        const QDateTime started = QDateTime::fromString(lines[1].section(' ', 1), Qt::ISODate);
        QVERIFY2(started >= before && started <= after, qPrintable(lines[1]));
    }
}

void TestCheckCommand::reportFileThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("errors");
    QTest::addColumn<bool>("cardDriven");
    QTest::addColumn<QString>("output"); // the start of standard output

    QTest::newRow("in a missing folder: the card is not touched") << "missing/report.tap" << 1
        << "zoblet-dio: missing/report.tap: cannot write the report: No such file or directory\n" << false << "";
    QTest::newRow("a full disk: the table still shows") << "/dev/full" << 1
        << "zoblet-dio: /dev/full: cannot write the report: No space left on device\n" << true
        << "Loopback check of /dev/comedi0, a cable";
    QTest::newRow("standard output: the report in place of the table") << "-" << 0 << "" << true
        << "TAP version 13\n# Loopback check of /dev/comedi0\n1..48\nok 1 - ";
}

void TestCheckCommand::reportFileThatCannotBeWritten()
{
    QFETCH(QString, file);
    QFETCH(int, status);
    QFETCH(QString, errors);
    QFETCH(bool, cardDriven);
    QFETCH(QString, output);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString before = QDir::currentPath();
    const auto goBack = qScopeGuard([&before] { QDir::setCurrent(before); });
    QVERIFY(QDir::setCurrent(dir.path()));
    auto calls = cabledCard(1, Fault::None);
    const std::shared_ptr<QStringList> log = calls->log;
    FakeConsole terminal("", true);
    const CheckRequest request{.device = "/dev/comedi0",
                               .confirmed = true,
                               .reportFormat = dio::ReportFormat::Tap,
                               .reportFile = file.toStdString()};
    QCOMPARE(runCardCheck(request, nullptr, terminal.console(), std::move(calls)), status);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), errors);
    QCOMPARE(!log->isEmpty(), cardDriven);
    QVERIFY2(terminal.output().startsWith(output), qPrintable(terminal.output().left(200)));
}

void TestCheckCommand::repeatedCheckTellsIntermittentLines_data()
{
    QTest::addColumn<int>("runs");
    QTest::addColumn<int>("period"); // the wire is stuck in every period-th run
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("result"); // of channels 10 and 34

    QTest::newRow("stuck in every run: its verdict") << 4 << 1 << 1 << "stuck at 1";
    QTest::newRow("stuck in every third run") << 7 << 3 << 1 << "fails 2 of 7";
    QTest::newRow("stuck in the last run only") << 5 << 5 << 1 << "fails 1 of 5";
    QTest::newRow("stuck in no run") << 3 << 4 << 0 << "passes";
    QTest::newRow("one run, sound") << 1 << 2 << 0 << "passes";
}

void TestCheckCommand::repeatedCheckTellsIntermittentLines()
{
    QFETCH(int, runs);
    QFETCH(int, period);
    QFETCH(int, status);
    QFETCH(QString, result);

    auto calls = cabledCard(period);
    const std::shared_ptr<QStringList> log = calls->log;
    FakeConsole terminal("", true);
    const CheckRequest request{.device = "/dev/comedi0",
                               .confirmed = true,
                               .runs = runs,
                               .reportFormat = dio::ReportFormat::Csv,
                               .reportFile = "-"};
    QCOMPARE(runCardCheck(request, nullptr, terminal.console(), std::move(calls)), status);
    QCOMPARE(withoutOwnCardNote(terminal.errors()), QString());
    QCOMPARE(log->filter(QRegularExpression(QStringLiteral("^open\\("))).size(), runs);
    const QStringList rows = terminal.output().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 1 + 48);
    QCOMPARE(rows[1 + 10], QStringLiteral("CN1,1 (B),2,10,CN1.PB2,,") + result);
    QCOMPARE(rows[1 + 34], QStringLiteral("CN2,4 (B),2,34,CN2.PB2,,") + result);
    QCOMPARE(rows.filter(QStringLiteral(",passes")).size(), result == QLatin1String("passes") ? 48 : 46);
}

QTEST_GUILESS_MAIN(TestCheckCommand)
#include "tst_checkcommand.moc"

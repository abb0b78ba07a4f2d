// The real program from outside: a termination signal closes the shown panel (its outputs
// written off, as the trace shows) and ends the program with 128 + the signal's number; so
// does the loss of the display, with status 1, even when standard error's reader has gone;
// however it ends, the ports that a panel left driven are written 0 last, and a program stuck
// on its user-interface thread still ends on a signal with its outputs off; a trace that
// cannot be written (a full disk, a file size limit, a closed, abandoned or stalled standard
// output) is reported once while the program goes on; a display that cannot be reached gives
// one line and status 1, never an abort.

#include "tests/support/childprocess.h"
#include "tests/support/fiforeader.h"
#include "tests/support/filecontents.h"
#include "tests/support/filesizelimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <csignal>
#include <functional>
#include <optional>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

constexpr int StartTimeout = 20000;

void addAsanOption(QProcessEnvironment &environment, const QString &option)
{
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) + QLatin1Char(':') + option);
}

// The program with the driver loaded into it, so that it opens the 16-relay panel and
// switches relays on by itself.
bool startDriven(ChildProcess &program, const QStringList &arguments)
{
    QProcessEnvironment &environment = program.environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(PROGRAM_DRIVER));
    // Qt asks for it on the X platform, and warns when it is missing.
    if (!environment.contains(QStringLiteral("XDG_RUNTIME_DIR")))
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
    // Under AddressSanitizer the preloaded driver comes before the sanitizer's runtime.
    addAsanOption(environment, QStringLiteral("verify_asan_link_order=0"));
    return program.start(QStringLiteral(ZOBLET_DIO), arguments);
}

QStringList lines(const QByteArray &output)
{
    return QString::fromLocal8Bit(output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList readLines(const QString &path)
{
    return lines(fileContents(path));
}

// The calls of a trace line, without the time.
QString call(const QString &line)
{
    return line.section(QLatin1Char(','), 1);
}

// The channels of K1, K3, K8, K9 and K16, which the driver switches on.
constexpr std::array<int, 5> DrivenRelays{0, 2, 7, 8, 15};

// The driven relays written on by the panel's timer.
bool relaysSwitchedOn(const QStringList &trace)
{
    for (int channel : DrivenRelays) {
        const QString on = QStringLiteral("frm16Relay,WriteDigitalChannel,%1,-1,1,").arg(channel);
        if (!std::any_of(trace.begin(), trace.end(), [&](const QString &line) { return call(line) == on; }))
            return false;
    }
    return true;
}

// Room for the trace's first lines, which the relay panel's timer soon outgrows.
constexpr rlim_t TraceSizeLimit = 4096;

// The window, call and arguments of a trace line.
struct TracedCall {
    QString window;
    QString call;
    int arg1 = 0;
    int arg2 = 0;
    bool result = false;
};

TracedCall parse(const QString &line)
{
    const QStringList fields = line.split(QLatin1Char(','));
    if (fields.size() < 7)
        return {};
    return {fields[1], fields[2], fields[3].toInt(), fields[4].toInt(), fields[5] == QLatin1String("1")};
}

constexpr int PortCount = 6;

// The value that each port's latch holds after the calls of a trace, as the card takes them.
QList<int> latchesAfter(const QStringList &trace)
{
    QList<int> latches(PortCount, 0);
    for (const QString &line : trace) {
        const TracedCall traced = parse(line);
        if (!traced.result)
            continue;
        if (traced.call == QLatin1String("OpenDevice"))
            latches.fill(0);
        else if (traced.call == QLatin1String("ConfigureDigitalPorts"))
            std::fill_n(latches.begin() + 3 * traced.arg1, 3, 0); // a mode-set word clears its chip's latches
        else if (traced.call == QLatin1String("WriteDigitalPort"))
            latches[traced.arg1] = traced.arg2 & 0xFF;
        else if (traced.call == QLatin1String("WriteDigitalChannel"))
            latches[traced.arg1 / 8] = (latches[traced.arg1 / 8] & ~(1 << traced.arg1 % 8))
                                       | (traced.arg2 ? 1 << traced.arg1 % 8 : 0);
    }
    return latches;
}

// Whether `window` has written a non-zero value to a port: the panel is at work.
bool wroteNonZero(const QStringList &trace, const QString &window)
{
    return std::any_of(trace.begin(), trace.end(), [&](const QString &line) {
        const TracedCall traced = parse(line);
        return traced.window == window && traced.call == QLatin1String("WriteDigitalPort") && traced.arg2 != 0;
    });
}

// The relay panel's close steps, last among its calls: 0 written to every port; after them
// only the program's end, which writes 0 to the two ports of the relays.
void verifyEveryPortWrittenZeroLast(const QStringList &trace)
{
    const QStringList panelEnd = trace.filter(QStringLiteral(",frm16Relay,"));
    QVERIFY(panelEnd.size() >= PortCount);
    for (int port = 0; port < PortCount; ++port)
        QCOMPARE(call(panelEnd[panelEnd.size() - PortCount + port]),
                 QStringLiteral("frm16Relay,WriteDigitalPort,%1,0,1,").arg(port));
    const QStringList after = trace.mid(trace.lastIndexOf(panelEnd.last()) + 1);
    QCOMPARE(after.size(), 2);
    QCOMPARE(call(after[0]), QStringLiteral("programEnd,WriteDigitalPort,0,0,1,"));
    QCOMPARE(call(after[1]), QStringLiteral("programEnd,WriteDigitalPort,1,0,1,"));
}

// The levels of the card's 48 lines at the end of a line record, as its identifier codes say
// them, and whether the record ends with its closing time.
struct RecordEnd {
    QString levels;
    bool closed = false;
};

RecordEnd readRecordEnd(const QString &path)
{
    constexpr char FirstIdentifier = '!';
    constexpr int Lines = 48;
    QString levels(Lines, QLatin1Char('?'));
    const QStringList record = readLines(path);
    for (const QString &line : record) {
        const bool isLevel = line.size() == 2 && (line[0] == QLatin1Char('0') || line[0] == QLatin1Char('1'));
        const int index = line.size() == 2 ? line[1].toLatin1() - FirstIdentifier : -1;
        if (isLevel && index >= 0 && index < Lines)
            levels[index] = line[0];
    }
    return {levels, !record.isEmpty() && record.last().startsWith(QLatin1Char('#'))};
}

constexpr int RelayLines = 16;

// What relaysSwitchedOn finds in the trace, found in the line record instead.
bool relaysRecordedOn(const QString &recordPath)
{
    const QString levels = readRecordEnd(recordPath).levels;
    return std::all_of(DrivenRelays.begin(), DrivenRelays.end(),
                       [&](int relay) { return levels[relay] == QLatin1Char('1'); });
}

// Whether the record shows a line of CN1's port A high: a stepper's winding.
bool windingRecordedOn(const QString &recordPath)
{
    return readRecordEnd(recordPath).levels.left(8).contains(QLatin1Char('1'));
}

// An X server of the test's own, on the first free display, which it names once it takes
// clients.
class PrivateXServer {
public:
    explicit PrivateXServer(bool wanted = true)
    {
        if (!wanted)
            return;
        if (m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                    QStringLiteral("-screen"), QStringLiteral("0"),
                                                    QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                                    QStringLiteral("tcp")})
            && m_server.waitForStandardOutput("\n"))
            m_display = QLatin1Char(':') + QString::fromLatin1(m_server.standardOutput()).trimmed();
    }
    ~PrivateXServer() { end(); }

    // Empty when the server did not start.
    const QString &display() const { return m_display; }

    void end() { m_server.kill(); }

private:
    ChildProcess m_server;
    QString m_display;
};

// The program ends by itself with status 1, having said one line that matches `pattern`.
void verifyEndsWithOneLine(ChildProcess &program, const std::function<QByteArray()> &output, const QString &pattern)
{
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 1);
    const QStringList said = lines(output());
    QCOMPARE(said.size(), 1);
    QVERIFY2(QRegularExpression(pattern).match(said[0]).hasMatch(), qPrintable(said[0]));
}

void endWithSignal(ChildProcess &program, int number)
{
    program.signal(number);
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 128 + number);
}

} // namespace

class TestProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void signalClosesTheShownPanelAndEnds_data();
    void signalClosesTheShownPanelAndEnds();
    void lostDisplayClosesTheShownPanelAndEnds_data();
    void lostDisplayClosesTheShownPanelAndEnds();
    void programEndsWithNothingEnergised_data();
    void programEndsWithNothingEnergised();
    void linesWindowLeavesTheCardAsItFoundIt_data();
    void linesWindowLeavesTheCardAsItFoundIt();
    void aSettingsFileThatIsNotOneIsSaidOnceAndLeftAlone();
    void theNamesFileIsRememberedForTheNextRun();
    void stuckProgramEndsOnASignalWithOutputsOff_data();
    void stuckProgramEndsOnASignalWithOutputsOff();
    void traceThatCannotBeWrittenIsReportedOnce_data();
    void traceThatCannotBeWrittenIsReportedOnce();
    void fifoWithoutAReaderIsRefused();
    void tightLimitsAreRaisedOrNamed_data();
    void tightLimitsAreRaisedOrNamed();
    void unreachableDisplayGivesOneLine_data();
    void unreachableDisplayGivesOneLine();

private:
    QTemporaryDir m_dir;
};

void TestProgram::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void TestProgram::signalClosesTheShownPanelAndEnds_data()
{
    QTest::addColumn<int>("number");

    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGQUIT") << int(SIGQUIT);
}

// Relays on, then the signal: the panel's close steps write 0 to every port, last.
void TestProgram::signalClosesTheShownPanelAndEnds()
{
    QFETCH(int, number);

    const QString tracePath = m_dir.filePath(QStringLiteral("signal-%1.csv").arg(number));
    ChildProcess program;
    QVERIFY(startDriven(program, {QStringLiteral("--trace"), tracePath}));
    QTRY_VERIFY_WITH_TIMEOUT(relaysSwitchedOn(readLines(tracePath)), StartTimeout);

    endWithSignal(program, number);
    verifyEveryPortWrittenZeroLast(readLines(tracePath));
    if (QTest::currentTestFailed())
        return;
    const QStringList errors = lines(program.standardError()).filter(QStringLiteral("zoblet-dio"));
    QCOMPARE(errors, QStringList());
}

void TestProgram::lostDisplayClosesTheShownPanelAndEnds_data()
{
    QTest::addColumn<bool>("errorReaderGone");

    QTest::newRow("standard error read, traced") << false;
    // Qt says why it ends on standard error before anything else runs; no trace, which would
    // hide a SIGPIPE behind its own handling of a failed write.
    QTest::newRow("standard error's reader gone, no trace") << true;
}

// On an X server of its own, which then ends while relays are on: the panel's close steps run
// before Qt ends the program, and the line record gets its end.
void TestProgram::lostDisplayClosesTheShownPanelAndEnds()
{
    QFETCH(bool, errorReaderGone);

    PrivateXServer server;
    QVERIFY2(!server.display().isEmpty(), "Xvfb did not start");
    const QString name = errorReaderGone ? QStringLiteral("display-lost-untraced") : QStringLiteral("display-lost");
    const QString tracePath = m_dir.filePath(name + QStringLiteral(".csv"));
    const QString recordPath = m_dir.filePath(name + QStringLiteral(".vcd"));
    ChildProcess program;
    program.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.environment.insert(QStringLiteral("DISPLAY"), server.display());
    // Qt ends the program with exit(), past everything that main() holds, which a leak check
    // would then report, Qt's own objects first.
    addAsanOption(program.environment, QStringLiteral("detect_leaks=0"));
    QStringList arguments{QStringLiteral("--vcd"), recordPath};
    if (errorReaderGone)
        program.standardErrorTo = ChildProcess::Output::PipeWithoutReader;
    else
        arguments << QStringLiteral("--trace") << tracePath;
    QVERIFY(startDriven(program, arguments));
    QTRY_VERIFY_WITH_TIMEOUT(relaysRecordedOn(recordPath), StartTimeout);

    server.end();
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 1);
    const RecordEnd recordEnd = readRecordEnd(recordPath);
    QCOMPARE(recordEnd.levels.left(RelayLines), QString(RelayLines, QLatin1Char('0')));
    QVERIFY(recordEnd.closed);
    if (errorReaderGone)
        return;
    verifyEveryPortWrittenZeroLast(readLines(tracePath));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(lines(program.standardError()).filter(QStringLiteral("zoblet-dio")),
             QStringList{QStringLiteral("zoblet-dio: lost the connection to the display; the shown panel "
                                        "was closed, and the program ends")});
}

void TestProgram::programEndsWithNothingEnergised_data()
{
    QTest::addColumn<QString>("drive");  // what the driver does: a panel at work
    QTest::addColumn<QString>("panel");  // its window name in the trace
    QTest::addColumn<QString>("way");    // the way out: "close", "display lost" or a signal's name
    QTest::addColumn<int>("status");

    const QList<std::array<QString, 2>> panels{{"stepper-running", "frmStepper"},
                                               {"stepper-stopped", "frmStepper"},
                                               {"lcd", "frmLCD"},
                                               {"keypad", "frmKeyboard"}};
    for (const auto &[drive, panel] : panels) {
        const QByteArray row = drive.toLatin1();
        QTest::newRow(row + ", launcher Close") << drive << panel << "close" << 0;
        QTest::newRow(row + ", SIGTERM") << drive << panel << "SIGTERM" << 128 + SIGTERM;
        QTest::newRow(row + ", SIGINT") << drive << panel << "SIGINT" << 128 + SIGINT;
        QTest::newRow(row + ", display lost") << drive << panel << "display lost" << 1;
    }
}

// A panel whose own close leaves lines driven (the stepper's pattern, the LCD's last byte, the
// keypad's column): once the program has ended, the trace has written every port 0, and the
// line record ends with every line low.
void TestProgram::programEndsWithNothingEnergised()
{
    QFETCH(QString, drive);
    QFETCH(QString, panel);
    QFETCH(QString, way);
    QFETCH(int, status);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const QString tracePath = m_dir.filePath(name + QStringLiteral(".csv"));
    const QString recordPath = m_dir.filePath(name + QStringLiteral(".vcd"));
    ChildProcess program;
    program.environment.insert(QStringLiteral("ZOBLET_DRIVE"), drive);
    if (way == QLatin1String("close"))
        program.environment.insert(QStringLiteral("ZOBLET_DRIVE_THEN"), QStringLiteral("close"));
    PrivateXServer server(way == QLatin1String("display lost"));
    if (way == QLatin1String("display lost")) {
        QVERIFY2(!server.display().isEmpty(), "Xvfb did not start");
        program.environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        program.environment.insert(QStringLiteral("DISPLAY"), server.display());
        addAsanOption(program.environment, QStringLiteral("detect_leaks=0"));
    }
    QVERIFY(startDriven(program, {QStringLiteral("--trace"), tracePath, QStringLiteral("--vcd"), recordPath}));
    QTRY_VERIFY_WITH_TIMEOUT(wroteNonZero(readLines(tracePath), panel), StartTimeout);
    if (way != QLatin1String("close"))
        QTest::qWait(500); // a stepper to be stopped has stopped meanwhile

    if (way == QLatin1String("display lost"))
        server.end();
    else if (way != QLatin1String("close"))
        program.signal(way == QLatin1String("SIGTERM") ? SIGTERM : SIGINT);
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), status);

    const QStringList trace = readLines(tracePath);
    QCOMPARE(latchesAfter(trace), QList<int>(PortCount, 0));
    QVERIFY2(call(trace.last()).startsWith(QLatin1String("programEnd,WriteDigitalPort,")), qPrintable(trace.last()));
    const RecordEnd recordEnd = readRecordEnd(recordPath);
    QCOMPARE(recordEnd.levels, QString(48, QLatin1Char('0')));
    QVERIFY(recordEnd.closed);
}

void TestProgram::linesWindowLeavesTheCardAsItFoundIt_data()
{
    QTest::addColumn<QString>("way"); // "close" or a signal's name
    QTest::addColumn<int>("status");
    QTest::newRow("the window's Close") << "close" << 0;
    QTest::newRow("SIGTERM") << "SIGTERM" << 128 + SIGTERM;
    QTest::newRow("SIGHUP") << "SIGHUP" << 128 + SIGHUP;
}

// --lines on the simulated card, whose chips start as inputs: the window drives lines of both
// connectors under its own name, and however the program ends, the window's close steps make
// every group it made an output an input again, and the record ends with every line low.
void TestProgram::linesWindowLeavesTheCardAsItFoundIt()
{
    QFETCH(QString, way);
    QFETCH(int, status);

    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression("\\W+"), "-");
    const QString tracePath = m_dir.filePath(QStringLiteral("lines-") + name + QStringLiteral(".csv"));
    const QString recordPath = m_dir.filePath(QStringLiteral("lines-") + name + QStringLiteral(".vcd"));
    ChildProcess program;
    program.environment.insert(QStringLiteral("ZOBLET_DRIVE"), QStringLiteral("lines"));
    if (way == QLatin1String("close"))
        program.environment.insert(QStringLiteral("ZOBLET_DRIVE_THEN"), QStringLiteral("close"));
    QVERIFY(startDriven(program, {QStringLiteral("--lines"), QStringLiteral("--trace"), tracePath, QStringLiteral("--vcd"),
                                  recordPath}));
    QTRY_VERIFY_WITH_TIMEOUT(readLines(tracePath).filter(QStringLiteral(",frmLines,WriteDigitalPort,4,165,")).size() == 1,
                             StartTimeout);
    if (way != QLatin1String("close"))
        program.signal(way == QLatin1String("SIGTERM") ? SIGTERM : SIGHUP);
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), status);

    const QStringList trace = readLines(tracePath);
    QVERIFY(!trace.filter(QStringLiteral(",frmLines,OpenDeviceAsIs,")).isEmpty());
    QVERIFY(trace.filter(QStringLiteral(",frmMain,")).isEmpty());
    const QStringList words = trace.filter(QStringLiteral(",frmLines,ConfigureDigitalPorts,"));
    QVERIFY(words.size() >= 2);
    QStringList lastWords{call(words[words.size() - 2]), call(words.last())};
    lastWords.sort();
    QCOMPARE(lastWords, (QStringList{QStringLiteral("frmLines,ConfigureDigitalPorts,0,155,1,"),
                                     QStringLiteral("frmLines,ConfigureDigitalPorts,1,155,1,")}));
    QCOMPARE(latchesAfter(trace), QList<int>(PortCount, 0));
    const RecordEnd recordEnd = readRecordEnd(recordPath);
    QCOMPARE(recordEnd.levels, QString(48, QLatin1Char('0')));
    QVERIFY(recordEnd.closed);
}

// A settings file that is not one (a file written over by something else): the program says so in
// one line, runs its panels as ever, and leaves the file as it was.
void TestProgram::aSettingsFileThatIsNotOneIsSaidOnceAndLeftAlone()
{
    const QString config = m_dir.filePath(QStringLiteral("corrupt-config"));
    QVERIFY(QDir().mkpath(config + QStringLiteral("/zoblet-dio")));
    const QString settingsPath = config + QStringLiteral("/zoblet-dio/zoblet-dio.conf");
    const QByteArray garbage("\x89PNG\r\n\x1a\n[bench\nCN1\n\xff\xfe=");
    {
        QFile settings(settingsPath);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(garbage);
    }
    const QString tracePath = m_dir.filePath(QStringLiteral("corrupt-config.csv"));
    ChildProcess program;
    program.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QVERIFY(startDriven(program, {QStringLiteral("--trace"), tracePath}));
    QTRY_VERIFY_WITH_TIMEOUT(relaysSwitchedOn(readLines(tracePath)), StartTimeout);
    endWithSignal(program, SIGTERM);

    const QStringList errors = lines(program.standardError()).filter(QStringLiteral("zoblet-dio: "));
    QCOMPARE(errors, QStringList{QStringLiteral("zoblet-dio: %1: not a settings file; it is left as it is, the defaults "
                                                "are used and nothing is kept")
                                     .arg(settingsPath)});
    QFile settings(settingsPath);
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(settings.readAll(), garbage);
}

// A run given --names remembers its file: the next run without it names the lines the same, in
// the record too; once the file is gone, one line says so and the lines keep their own names.
void TestProgram::theNamesFileIsRememberedForTheNextRun()
{
    const QString namesPath = m_dir.filePath(QStringLiteral("remembered-names.txt"));
    {
        QFile names(namesPath);
        QVERIFY(names.open(QIODevice::WriteOnly));
        names.write("CN1.PA0 = pump\n");
    }
    const QString config = m_dir.filePath(QStringLiteral("names-config"));
    QStringList errors;
    const auto run = [&](const QStringList &names, const QString &record) {
        const QString tracePath = record + QStringLiteral(".csv");
        ChildProcess program;
        program.environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        QVERIFY(startDriven(program, names + QStringList{QStringLiteral("--vcd"), record, QStringLiteral("--trace"), tracePath}));
        QTRY_VERIFY_WITH_TIMEOUT(relaysSwitchedOn(readLines(tracePath)), StartTimeout);
        endWithSignal(program, SIGTERM);
        errors = lines(program.standardError()).filter(QStringLiteral("zoblet-dio: "));
    };
    const QString first = m_dir.filePath(QStringLiteral("named-first.vcd"));
    const QString second = m_dir.filePath(QStringLiteral("named-second.vcd"));
    const QString third = m_dir.filePath(QStringLiteral("named-third.vcd"));
    run({QStringLiteral("--names"), namesPath}, first);
    run({}, second);
    QVERIFY(QFile::remove(namesPath));
    run({}, third);

    QVERIFY(readLines(first).contains(QStringLiteral("$var wire 1 ! CN1_PA0_pump $end")));
    QVERIFY(readLines(second).contains(QStringLiteral("$var wire 1 ! CN1_PA0_pump $end")));
    QVERIFY(readLines(third).contains(QStringLiteral("$var wire 1 ! CN1_PA0 $end")));
    QCOMPARE(errors, QStringList{QStringLiteral("zoblet-dio: %1: cannot read the names: No such file or directory "
                                                  "(the names file of the last run; the lines keep their own names)")
                                       .arg(namesPath)});
}

void TestProgram::stuckProgramEndsOnASignalWithOutputsOff_data()
{
    QTest::addColumn<int>("signalCount"); // how many SIGTERMs

    QTest::newRow("one signal: the orderly close is waited for") << 1;
    QTest::newRow("a second signal: at once") << 2;
}

// The stepper runs, then the user-interface thread stops for good: the event loop cannot close
// the panel, yet a signal switches the windings off, ends the line record, and ends the
// program with its status.
void TestProgram::stuckProgramEndsOnASignalWithOutputsOff()
{
    QFETCH(int, signalCount);

    const QString recordPath = m_dir.filePath(QStringLiteral("stuck-%1.vcd").arg(signalCount));
    ChildProcess program;
    program.environment.insert(QStringLiteral("ZOBLET_DRIVE"), QStringLiteral("stepper-running"));
    program.environment.insert(QStringLiteral("ZOBLET_DRIVE_THEN"), QStringLiteral("hold"));
    QVERIFY(startDriven(program, {QStringLiteral("--vcd"), recordPath}));
    QTRY_VERIFY_WITH_TIMEOUT(windingRecordedOn(recordPath), StartTimeout);
    QTest::qWait(1000); // held by now

    QElapsedTimer ending;
    ending.start();
    for (int i = 0; i < signalCount; ++i) {
        if (i > 0)
            QTest::qWait(100); // or the two would merge into one pending signal
        program.signal(SIGTERM);
    }
    QVERIFY(program.finish());
    qInfo("ended %lld ms after the first signal", ending.elapsed());
    QCOMPARE(program.exitCode(), 128 + SIGTERM);
    const RecordEnd recordEnd = readRecordEnd(recordPath);
    QCOMPARE(recordEnd.levels, QString(48, QLatin1Char('0')));
    QVERIFY(recordEnd.closed);
}

void TestProgram::traceThatCannotBeWrittenIsReportedOnce_data()
{
    QTest::addColumn<QString>("trace");
    QTest::addColumn<QString>("child"); // "closed" or "reader gone" standard output, "size limit",
                                        // "stalled reader" of the FIFO `trace`, or ""
    QTest::addColumn<QString>("report");

    QTest::newRow("full disk") << "/dev/full" << ""
                               << "zoblet-dio: /dev/full: cannot write the trace: No space left on device";
    const QString outgrown = m_dir.filePath(QStringLiteral("outgrown.csv"));
    QTest::newRow("file size limit") << outgrown << "size limit"
                                     << "zoblet-dio: " + outgrown + ": cannot write the trace: File too large";
    QTest::newRow("standard output closed") << "-" << "closed"
                                            << "zoblet-dio: standard output: cannot write the trace: Bad file descriptor";
    QTest::newRow("standard output's reader gone") << "-" << "reader gone"
                                                   << "zoblet-dio: standard output: cannot write the trace: Broken pipe";
    const QString stalled = m_dir.filePath(QStringLiteral("stalled-fifo"));
    QTest::newRow("a reader that reads nothing") << stalled << "stalled reader"
                                                 << "zoblet-dio: " + stalled
                                                        + ": cannot write the trace: nothing was read from it for 1 s";
}

// The report comes once, and the program goes on: the panel runs, and a signal still ends it
// through the panel's close path with the signal's status.
void TestProgram::traceThatCannotBeWrittenIsReportedOnce()
{
    QFETCH(QString, trace);
    QFETCH(QString, child);
    QFETCH(QString, report);

    // The reader holds the FIFO open and reads nothing; its pipe, made small, soon fills.
    std::optional<FifoReader> stalledReader;
    if (child == QLatin1String("stalled reader")) {
        stalledReader.emplace(trace);
        QVERIFY(stalledReader->isOpen());
        stalledReader->setCapacity(4096);
    }
    ChildProcess program;
    if (child == QLatin1String("closed"))
        program.standardOutputTo = ChildProcess::Output::Closed;
    if (child == QLatin1String("reader gone"))
        program.standardOutputTo = ChildProcess::Output::PipeWithoutReader;
    if (child == QLatin1String("size limit"))
        program.beforeRunning = [] { limitFileSize(TraceSizeLimit); };
    QVERIFY(startDriven(program, {QStringLiteral("--trace"), trace}));

    QVERIFY(program.waitForStandardError("zoblet-dio: "));
    QTest::qWait(500); // the relay panel's timer goes on writing meanwhile
    QVERIFY(program.running());
    endWithSignal(program, SIGTERM);
    QCOMPARE(lines(program.standardError()).filter(QStringLiteral("zoblet-dio")), QStringList{report});
}

void TestProgram::fifoWithoutAReaderIsRefused()
{
    const QString fifo = m_dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ChildProcess program;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), {QStringLiteral("--trace"), fifo}));
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(lines(program.standardError()).filter(QStringLiteral("zoblet-dio")),
             QStringList{QStringLiteral("zoblet-dio: %1: cannot write the trace: nobody reads the FIFO").arg(fifo)});
}

void TestProgram::tightLimitsAreRaisedOrNamed_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<qulonglong>("soft");
    QTest::addColumn<qulonglong>("hard");
    QTest::addColumn<QString>("refusal"); // empty: the program runs

    constexpr qulonglong MiB = 1024 * 1024;
    const auto unlimited = qulonglong(RLIM_INFINITY);
    QTest::newRow("descriptors: soft 14, hard 4096") << int(RLIMIT_NOFILE) << 14ull << 4096ull << "";
    QTest::newRow("descriptors: hard 14")
        << int(RLIMIT_NOFILE) << 14ull << 14ull
        << "^zoblet-dio: the limit on open files \\(RLIMIT_NOFILE, ulimit -n\\) is 14; the windows need at least 64$";
    QTest::newRow("address space: soft 200 MiB, no hard limit") << int(RLIMIT_AS) << 200 * MiB << unlimited << "";
    QTest::newRow("address space: hard 200 MiB")
        << int(RLIMIT_AS) << 200 * MiB << 200 * MiB
        << "^zoblet-dio: the limit on address space \\(RLIMIT_AS, ulimit -v\\) is 204800 KiB; the windows need at "
           "least \\d+ KiB$";
}

// Under a limit too tight for the libraries under Qt, they hang or trap rather than fail: the
// program raises its soft limits, or names the hard one and ends before it touches the card or
// opens a file.
void TestProgram::tightLimitsAreRaisedOrNamed()
{
    QFETCH(int, resource);
    QFETCH(qulonglong, soft);
    QFETCH(qulonglong, hard);
    QFETCH(QString, refusal);

#if defined(__SANITIZE_ADDRESS__)
    if (resource == RLIMIT_AS)
        QSKIP("AddressSanitizer's shadow memory does not fit in a limited address space");
#endif
    const QString tracePath = m_dir.filePath(QStringLiteral("limited-%1-%2.csv").arg(resource).arg(hard));
    ChildProcess program;
    program.beforeRunning = [resource, soft, hard] {
        const rlimit limit{rlim_t(soft), rlim_t(hard)};
        ::setrlimit(resource, &limit);
    };
    QVERIFY(startDriven(program, {QStringLiteral("--trace"), tracePath}));
    if (refusal.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(relaysSwitchedOn(readLines(tracePath)), StartTimeout);
        endWithSignal(program, SIGTERM);
        return;
    }
    verifyEndsWithOneLine(program, [&program] { return program.standardError(); }, refusal);
    QVERIFY(!QFile::exists(tracePath));
}

void TestProgram::unreachableDisplayGivesOneLine_data()
{
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM; empty: unset
    QTest::addColumn<QString>("display");
    QTest::addColumn<QString>("wayland"); // WAYLAND_DISPLAY, on a Wayland session; empty: unset
    QTest::addColumn<QString>("line");

    QTest::newRow("DISPLAY=garbage") << "" << "garbage" << ""
                                     << "^zoblet-dio: cannot reach a graphical display \\(no X server answers "
                                        "on DISPLAY garbage\\); for a headless check run it under xvfb-run$";
    QTest::newRow("DISPLAY=localhost:99") << "" << "localhost:99" << ""
                                          << "^zoblet-dio: cannot reach a graphical display \\(no X server answers "
                                             "on DISPLAY localhost:99\\);.*xvfb-run$";
    // A Wayland session that offers XWayland: the program takes the X server, where its windows
    // keep their places, so that it is the X server that it says it could not reach.
    QTest::newRow("Wayland with XWayland") << "" << "localhost:99" << "wayland-none"
                                           << "^zoblet-dio: cannot reach a graphical display \\(no X server answers "
                                              "on DISPLAY localhost:99\\);.*xvfb-run$";
    QTest::newRow("QT_QPA_PLATFORM=bogus") << "bogus" << ":0" << ""
                                           << "^zoblet-dio: cannot start the Qt platform \"bogus\" named by "
                                              "QT_QPA_PLATFORM$";
}

void TestProgram::unreachableDisplayGivesOneLine()
{
    QFETCH(QString, platform);
    QFETCH(QString, display);
    QFETCH(QString, wayland);
    QFETCH(QString, line);

    ChildProcess program;
    QProcessEnvironment &environment = program.environment;
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("DISPLAY"), display);
    if (!wayland.isEmpty()) {
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), wayland);
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    }
    program.standardErrorTo = ChildProcess::Output::IntoStandardOutput;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO)));
    verifyEndsWithOneLine(program, [&program] { return program.standardOutput(); }, line);
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

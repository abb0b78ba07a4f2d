// The record of the card's lines as a Value Change Dump: the writer's file, read back by
// sigrok-cli, its wires named with the user's names, the levels that SimCard and ComediCard
// hand their observers, the bench's "Record lines..." button, and end to end with sigrok's own
// decoders: the LCD's bytes, the stepper's phase period and the keypad's row answering its column.

#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "bench/benchwindow.h"
#include "devices/growingtextbox.h"
#include "cards/comedi/comedicard.h"
#include "tests/support/fakecomedi.h"
#include "cards/sim/boards/keypadboard.h"
#include "bench/keypadboardview.h"
#include "devices/kivocx.h"
#include "cards/sim/boards/lcdboard.h"
#include "cards/lines/linenames.h"
#include "bench/linerecorder.h"
#include "cards/sim/simcard.h"
#include "panels/peripheral/stepper.h"
#include "cards/sim/boards/stepperboard.h"
#include "tests/support/childprocess.h"
#include "tests/support/fiforeader.h"
#include "tests/support/filecontents.h"
#include "tests/support/filesizelimit.h"
#include "cards/vcdwriter.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using dio::ConnectorLines;
using dio::Nanoseconds;
using dio::VcdWriter;

namespace {

// One change handed to the writer: connector, levels, microseconds after the start.
struct Change {
    int connector;
    std::uint32_t levels;
    long long time;
};
using Changes = QList<Change>;

// Runs sigrok-cli on a recorded file with `arguments` after the input options; its output.
QByteArray sigrok(const QString &file, const QStringList &arguments)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (program.isEmpty()) {
        qWarning("sigrok-cli is missing: scripts/install-deps installs it");
        return {};
    }
    ChildProcess process;
    const bool finished =
        process.start(program, QStringList{QStringLiteral("-i"), file, QStringLiteral("-I"), QStringLiteral("vcd")}
                                   + arguments)
        && process.finish(std::chrono::minutes(1));
    const QByteArray errors = process.standardError();
    // Debian 12's libsigrokdecode (0.5.3) gives back references to Python's True and False
    // that it does not own (sigrok bug 1671); with the parallel decoder, Python aborts on it
    // as it shuts down, after the decoder's output is complete.
    const bool knownAbortAtExit = process.endingSignal() != 0 && errors.contains("bool_dealloc");
    if (!finished || (process.exitCode() != 0 && !knownAbortAtExit)) {
        qWarning("sigrok-cli failed: %s", errors.constData());
        return {};
    }
    return process.standardOutput();
}

// The parallel decoder's words on the LCD's bus: D0-D7 on CN1's PA0-PA7, taken as E (PC6) falls.
QList<int> lcdBytes(const QString &file)
{
    QStringList decoder{QStringLiteral("parallel:clk=CN1_PC6:clock_edge=falling")};
    for (int bit = 0; bit < 8; ++bit)
        decoder.last() += QStringLiteral(":d%1=CN1_PA%1").arg(bit);
    const QByteArray output = sigrok(file, {QStringLiteral("-P"), decoder.last(), QStringLiteral("-A"),
                                            QStringLiteral("parallel=items")});
    QList<int> bytes;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.isEmpty())
            bytes << line.split(' ').last().toInt(nullptr, 16);
    }
    return bytes;
}

// The lines that sigrok-cli reads from a file, one row of 0/1 per sample, for `channels`.
QList<QByteArray> samples(const QString &file, const QString &channels)
{
    const QByteArray output = sigrok(file, {QStringLiteral("-C"), channels, QStringLiteral("-O"),
                                            QStringLiteral("csv:header=false")});
    QList<QByteArray> rows;
    static const QRegularExpression sample(QStringLiteral("^[01](,[01])*$"));
    for (const QByteArray &line : output.split('\n')) {
        if (sample.match(QString::fromLatin1(line)).hasMatch())
            rows << QByteArray(line).replace(',', "");
    }
    return rows;
}

// Mnemonics work in the active window.
void showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// What follows the initial levels.
QByteArray changesIn(const QByteArray &record)
{
    const QByteArray dumpEnd = "$end\n";
    const qsizetype dumpvars = record.indexOf("$dumpvars");
    return dumpvars < 0 ? QByteArray() : record.mid(record.indexOf(dumpEnd, dumpvars) + dumpEnd.size());
}

// While it lives, what this process writes to standard error goes into a file.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const QString &file)
        : m_path(file), m_saved(::dup(STDERR_FILENO))
    {
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StandardErrorCapture() { restore(); }
    StandardErrorCapture(const StandardErrorCapture &) = delete;
    StandardErrorCapture &operator=(const StandardErrorCapture &) = delete;

    // Standard error as before; returns what was captured.
    QByteArray restore()
    {
        if (m_saved >= 0) {
            std::fflush(stderr);
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            m_saved = -1;
        }
        return fileContents(m_path);
    }

private:
    QString m_path;
    int m_saved;
};

// Nothing but whole changes after the initial levels, each of `linesPerChange` levels after
// its time.
bool holdsWholeChanges(const QByteArray &record, int linesPerChange)
{
    const QByteArray changes = changesIn(record);
    return record.contains("$dumpvars")
           && (changes.isEmpty() || (changes.endsWith('\n') && changes.count('\n') % (linesPerChange + 1) == 0));
}

// A card's observer that keeps each change it is told of.
class Observed final : public dio::LineObserver {
public:
    void linesChanged(int connector, ConnectorLines lines, Nanoseconds now) override
    {
        changes << QStringLiteral("CN%1 out %2 levels %3 at %4 ms")
                       .arg(connector + 1)
                       .arg(lines.outputs, 6, 16, QLatin1Char('0'))
                       .arg(lines.levels, 6, 16, QLatin1Char('0'))
                       .arg(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
    }
    QStringList changes;
};

} // namespace

class TestLineRecord : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sigrokReadsTheFortyEightLines();
    void wiresCarryTheUsersNames();
    void changesGetTheirTimes_data();
    void changesGetTheirTimes();
    void aFileThatCannotBeOpenedIsRefused();
    void onlyARegularFileIsOpened_data();
    void onlyARegularFileIsOpened();
    void aFailedWriteIsReportedOnceAndLeavesWholeChanges();
    void endEveryRecordEndsThemFromAnotherThread();
    void whatIsFlushedIsReadableBeforeTheEnd();

    void programRefusesAFileItCannotOpen_data();
    void programRefusesAFileItCannotOpen();
    void programKilledLeavesAReadableRecord();
    void cardCheckRecordsEveryLineDriven();

    void simCardTellsOfEachChangeAtItsTime();
    void comediCardTellsOfWrittenAndReadLines();

    void benchRecordsBetweenTwoPresses();
    void benchShowsWhyItCannotRecord();
    void benchTellsOfAFailedLastWrite();
    void benchDialogCancelledRecordsNothing();
    void closingTheBenchEndsItsRecord();

    void lcdInitializeAndTypingDecodeToThePanelsBytes();
    void stepperPhasePeriodIsSevenDelays();
    void keypadRowIsHighOnlyWhileItsColumnIs();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    std::unique_ptr<VcdWriter> record(const QString &file, dio::LineObservers &observers);
    std::unique_ptr<VcdWriter> record(const QString &file) { return record(file, m_observers); }

    std::unique_ptr<QTemporaryDir> m_dir;
    Nanoseconds m_now;
    QStringList m_reports;
    dio::LineObservers m_observers; // the lines of a card that the writer records
};

// As the program does, so that a file outgrowing its limit is a failed write.
void TestLineRecord::initTestCase()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void TestLineRecord::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_now = 5s;
    m_reports.clear();
    m_observers = dio::LineObservers({{{0xFFFFFF, 0}, {0xFFFFFF, 0}}});
}

std::unique_ptr<VcdWriter> TestLineRecord::record(const QString &file, dio::LineObservers &observers)
{
    std::string error;
    auto writer = VcdWriter::create(
        QFile::encodeName(file).toStdString(), observers, [this] { return m_now; },
        [this](const std::string &line) { m_reports << QString::fromStdString(line); }, error);
    if (!writer)
        qWarning("%s", error.c_str());
    return writer;
}

void TestLineRecord::sigrokReadsTheFortyEightLines()
{
    const QString file = path("levels.vcd");
    {
        m_observers = dio::LineObservers({{{0xFFFFFF, 0x000001}, {0xFFFFFF, 0x800000}}}); // PA0, CN2's PC7
        auto writer = record(file);
        QVERIFY(writer);
        m_now += 3us;
        m_observers.update(0, {0xFFFFFF, 0x000002}, m_now);
    }
    const QByteArray shown = sigrok(file, {QStringLiteral("--show")});
    QVERIFY(shown.contains("Samplerate: 1000000"));
    QByteArrayList names;
    for (const QByteArray &line : shown.split('\n')) {
        if (line.startsWith("- "))
            names << line.mid(2).split(':').first();
    }
    QByteArrayList lines;
    for (const char *connector : {"CN1_P", "CN2_P"}) {
        for (const char port : {'A', 'B', 'C'}) {
            for (int bit = 0; bit < 8; ++bit)
                lines << QByteArray(connector) + port + QByteArray::number(bit);
        }
    }
    QCOMPARE(names, lines);

    // Samples 0-2 hold the initial levels, sample 3 onwards the change; a line of CN2 is told
    // apart from its namesake on CN1. sigrok-cli gives the columns in the file's order.
    const QList<QByteArray> rows = samples(file, QStringLiteral("CN1_PA0,CN1_PA1,CN1_PC7,CN2_PC7"));
    QCOMPARE(rows, QList<QByteArray>({"1001", "1001", "1001", "0101"}));
    const QByteArray text = fileContents(file);
    QVERIFY(text.startsWith("$timescale 1us $end\n$scope module CN1 $end\n$var wire 1 ! CN1_PA0 $end\n"));
    QVERIFY(text.contains("$scope module CN2 $end\n$var wire 1 9 CN2_PA0 $end\n"));
    QVERIFY(text.contains("$var wire 1 P CN2_PC7 $end\n$upscope $end\n$enddefinitions $end\n#0\n$dumpvars\n1!\n0\"\n"));
    QVERIFY(text.contains("\n1P\n$end\n"));
}

// A line's wire carries the name that the line goes by, its port's too, in the ASCII of a VCD's
// names: one '_' for each other character.
void TestLineRecord::wiresCarryTheUsersNames()
{
    std::string error;
    const auto names =
        dio::lines::LineNames::parse("CN1.PB = valves\nCN1.PB3 = pump-2\nCN2.PA0 = pompé\n", "jig.names", error);
    QVERIFY2(names, error.c_str());
    const QString file = path("named.vcd");
    {
        auto writer = VcdWriter::create(
            QFile::encodeName(file).toStdString(), m_observers, [this] { return m_now; },
            [](const std::string &) {}, error, names->lineLabels());
        QVERIFY2(writer, error.c_str());
    }
    const QByteArray text = fileContents(file);
    QVERIFY(text.contains("$var wire 1 ) CN1_PB0_valves $end\n"));
    QVERIFY(text.contains("$var wire 1 , CN1_PB3_pump_2 $end\n$var wire 1 - CN1_PB4_valves $end\n"));
    QVERIFY(text.contains("$var wire 1 9 CN2_PA0_pomp_ $end\n"));

    QByteArrayList read;
    for (const QByteArray &line : sigrok(file, {QStringLiteral("--show")}).split('\n')) {
        if (line.startsWith("- "))
            read << line.mid(2).split(':').first();
    }
    QCOMPARE(read.size(), dio::ChannelCount);
    QCOMPARE(read.mid(8, 4), QByteArrayList({"CN1_PB0_valves", "CN1_PB1_valves", "CN1_PB2_valves", "CN1_PB3_pump_2"}));
    QCOMPARE(read.at(24), QByteArray("CN2_PA0_pomp_"));
}

void TestLineRecord::changesGetTheirTimes_data()
{
    QTest::addColumn<Changes>("changes");
    QTest::addColumn<QByteArray>("expected"); // after the initial levels, with the closing time

    // The closing time comes after the last change, so that readers show its level.
    QTest::newRow("one line") << Changes{{0, 0x000001, 1375}} << QByteArray("#1375\n1!\n#1376\n");
    QTest::newRow("several lines of one call: PA0, PA1, PC0, PC6")
        << Changes{{0, 0x410003, 10}} << QByteArray("#10\n1!\n1\"\n11\n17\n#11\n");
    QTest::newRow("a line falls") << Changes{{0, 0x000004, 10}, {0, 0x000000, 20}}
                                  << QByteArray("#10\n1#\n#20\n0#\n#21\n");
    QTest::newRow("CN2 PB0") << Changes{{1, 0x000100, 7}} << QByteArray("#7\n1A\n#8\n");
    QTest::newRow("unchanged levels write nothing")
        << Changes{{0, 0x000001, 10}, {0, 0x000001, 20}, {1, 0, 30}} << QByteArray("#10\n1!\n#30\n");
    // A strobe raised and lowered within a microsecond stays two edges, in their order.
    QTest::newRow("same microsecond") << Changes{{0, 0x400000, 50}, {0, 0x000000, 50}, {0, 0x400000, 51}}
                                      << QByteArray("#50\n17\n#51\n07\n#52\n17\n#53\n");
    QTest::newRow("at the start") << Changes{{0, 0x000001, 0}} << QByteArray("#1\n1!\n#2\n");
}

void TestLineRecord::changesGetTheirTimes()
{
    QFETCH(Changes, changes);
    QFETCH(QByteArray, expected);

    const QString file = path("changes.vcd");
    const Nanoseconds start = m_now;
    {
        auto writer = record(file);
        QVERIFY(writer);
        for (const Change &change : changes) {
            m_now = start + std::chrono::microseconds(change.time);
            m_observers.update(change.connector, {0xFFFFFF, change.levels}, m_now);
        }
        m_now = start + std::chrono::microseconds(changes.last().time);
    }
    QCOMPARE(changesIn(fileContents(file)), expected);
    QCOMPARE(m_reports, QStringList());
}

void TestLineRecord::aFileThatCannotBeOpenedIsRefused()
{
    std::string error;
    const std::string missing = QFile::encodeName(path("missing/lines.vcd")).toStdString();
    QVERIFY(!VcdWriter::create(missing, m_observers, [] { return 0ns; }, [](const std::string &) {}, error));
    QCOMPARE(QString::fromStdString(error),
             QStringLiteral("%1: cannot record the lines: No such file or directory").arg(path("missing/lines.vcd")));
}

void TestLineRecord::onlyARegularFileIsOpened_data()
{
    QTest::addColumn<QString>("kind"); // "fifo", "fifo with a reader", or a path
    QTest::addColumn<QString>("reason");

    QTest::newRow("FIFO nobody reads") << "fifo" << "a FIFO, not a regular file";
    QTest::newRow("FIFO with a reader") << "fifo with a reader" << "a FIFO, not a regular file";
    QTest::newRow("device") << "/dev/full" << "a device, not a regular file";
    QTest::newRow("directory") << "/tmp" << "a directory, not a regular file";
}

// A FIFO would make the program wait for a reader, at the opening or at any write; none is
// opened, so that nothing waits and a reader sees nothing.
void TestLineRecord::onlyARegularFileIsOpened()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString file = kind.startsWith(QLatin1String("fifo")) ? path("fifo") : kind;
    std::optional<FifoReader> reader;
    if (kind == QLatin1String("fifo with a reader")) {
        reader.emplace(file);
        QVERIFY(reader->isOpen());
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    }
    std::string error;
    QVERIFY(!VcdWriter::create(QFile::encodeName(file).toStdString(), m_observers, [] { return 0ns; },
                               [](const std::string &) {}, error));
    QCOMPARE(QString::fromStdString(error), file + QStringLiteral(": cannot record the lines: ") + reason);
    if (reader) {
        char byte = 0;
        QCOMPARE(::read(reader->fd(), &byte, 1), ssize_t(0)); // no writer ever came
    }
}

// A change cut short would end the file in the middle of a line: the record keeps the whole
// changes before it, which sigrok reads, and says once why it stops.
void TestLineRecord::aFailedWriteIsReportedOnceAndLeavesWholeChanges()
{
    const QString file = path("limited.vcd");
    {
        const FileSizeLimit limit(2000); // the header and a few changes
        auto writer = record(file);
        QVERIFY(writer);
        for (int change = 1; change <= 20; ++change) {
            m_now += 1ms;
            m_observers.update(0, {0xFFFFFF, change % 2 ? 0xFFFFFFu : 0u}, m_now);
            writer->flush();
        }
        QVERIFY(writer->failed());
    }
    QCOMPARE(m_reports, QStringList(file + QStringLiteral(": cannot record the lines: File too large; "
                                                          "the record stops here")));
    const QByteArray written = fileContents(file);
    QVERIFY(!changesIn(written).isEmpty());
    QVERIFY2(holdsWholeChanges(written, 24), written.right(100).constData());
    QCOMPARE(sigrok(file, {QStringLiteral("--show")}).count("- CN"), 48);
}

// The ending guard's way: from another thread, with a record under way on this one.
void TestLineRecord::endEveryRecordEndsThemFromAnotherThread()
{
    const QString file = path("ended.vcd");
    auto writer = record(file);
    QVERIFY(writer);
    m_now += 3ms;
    m_observers.update(0, {0xFFFFFF, 0x000001}, m_now);
    m_now += 1ms;
    std::thread([] { VcdWriter::endEveryRecord(100ms); }).join();
    QCOMPARE(changesIn(fileContents(file)), QByteArray("#3000\n1!\n#4000\n"));

    m_observers.update(0, {0xFFFFFF, 0x000000}, m_now + 1ms); // ended: no more
    writer->flush();
    writer.reset();
    QCOMPARE(changesIn(fileContents(file)), QByteArray("#3000\n1!\n#4000\n"));
    QCOMPARE(m_reports, QStringList());
}

// A program killed while recording leaves what it flushed, which sigrok reads: the file is read
// while the record is still open, before any closing time.
void TestLineRecord::whatIsFlushedIsReadableBeforeTheEnd()
{
    const QString file = path("killed.vcd");
    auto writer = record(file);
    QVERIFY(writer);
    m_now += 2us;
    m_observers.update(0, {0xFFFFFF, 0x000001}, m_now);
    m_now += 2us;
    m_observers.update(0, {0xFFFFFF, 0x000000}, m_now);
    QCOMPARE(changesIn(fileContents(file)), QByteArray()); // gathered, not yet written
    writer->flush();
    QCOMPARE(changesIn(fileContents(file)), QByteArray("#2\n1!\n#4\n0!\n"));
    QCOMPARE(samples(file, QStringLiteral("CN1_PA0")), QList<QByteArray>({"0", "0", "1", "1"}));
}

void TestLineRecord::programRefusesAFileItCannotOpen_data()
{
    QTest::addColumn<QString>("file"); // "fifo": a FIFO that nobody reads
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing folder") << "missing/lines.vcd" << "No such file or directory";
    QTest::newRow("FIFO nobody reads") << "fifo" << "a FIFO, not a regular file";
}

// At once, and before any window: a FIFO without a reader made the program wait for one.
void TestLineRecord::programRefusesAFileItCannotOpen()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);

    file = m_dir->filePath(file);
    if (file.endsWith(QLatin1String("fifo")))
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    ChildProcess program;
    program.environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path()); // or Qt warns that it is unset
    program.standardErrorTo = ChildProcess::Output::IntoStandardOutput;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), {QStringLiteral("--vcd"), file}));
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(program.standardOutput()),
             QStringLiteral("zoblet-dio: %1: cannot record the lines: %2\n").arg(file, reason));
}

void TestLineRecord::programKilledLeavesAReadableRecord()
{
    const QString file = path("killed.vcd");
    ChildProcess program;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), {QStringLiteral("--vcd"), file}));
    QTRY_VERIFY_WITH_TIMEOUT(fileContents(file).contains("$dumpvars"), 20000);
    program.kill();
    QCOMPARE(sigrok(file, {QStringLiteral("--show")}).count("- CN"), 48);
}

// The loopback check drives each of the 48 lines high in turn: each rises in the record.
void TestLineRecord::cardCheckRecordsEveryLineDriven()
{
    const QString file = path("check.vcd");
    ChildProcess program;
    QVERIFY(program.start(QStringLiteral(ZOBLET_DIO), {QStringLiteral("--check-card"), QStringLiteral("--vcd"), file}));
    QVERIFY(program.finish());
    QCOMPARE(program.exitCode(), 0);
    const QByteArray changes = changesIn(fileContents(file));
    for (char line = '!'; line < '!' + dio::ChannelCount; ++line)
        QVERIFY2(changes.contains(QByteArray("\n1") + line + '\n'), QByteArray(1, line).constData());
    QCOMPARE(sigrok(file, {QStringLiteral("--show")}).count("- CN"), 48);
}

void TestLineRecord::simCardTellsOfEachChangeAtItsTime()
{
    dio::sim::SimCard card([this] { return m_now; });
    card.plug(0, std::make_unique<dio::sim::KeypadBoard>());
    auto &keypad = *static_cast<dio::sim::KeypadBoard *>(card.board(0));
    Observed observed;
    card.lineObservers().add(&observed);

    QVERIFY(card.open());                // both chips now drive every line, low
    m_now = 7ms;
    QVERIFY(card.writePort(1, 0x00));    // nothing changes
    QVERIFY(card.configure(0, 0x90));    // port A an input: the keypad's rows
    m_now = 8ms;
    QVERIFY(card.writeChannel(10, true)); // PB2: the column of "5"
    m_now = 9ms;
    keypad.press(dio::sim::KeypadBoard::keyIndex("5"));
    card.refresh(0);                     // a key held on the bench: its row PA3 follows PB2
    m_now = 10ms;
    QVERIFY(card.writePort(4, 0x81));
    card.lineObservers().remove(&observed);
    QVERIFY(card.writePort(4, 0x00));

    QCOMPARE(observed.changes, QStringList({
                                   QStringLiteral("CN1 out ffffff levels 000000 at 5000 ms"),
                                   QStringLiteral("CN2 out ffffff levels 000000 at 5000 ms"),
                                   QStringLiteral("CN1 out ffff00 levels 000000 at 7 ms"),
                                   QStringLiteral("CN1 out ffff00 levels 000400 at 8 ms"),
                                   QStringLiteral("CN1 out ffff00 levels 000408 at 9 ms"),
                                   QStringLiteral("CN2 out ffffff levels 008100 at 10 ms"),
                               }));
}

void TestLineRecord::comediCardTellsOfWrittenAndReadLines()
{
    auto calls = std::make_unique<FakeComedi>();
    FakeComedi &comedi = *calls;
    dio::comedi::ComediCard card("/dev/comedi0", std::move(calls), [](const std::string &) {});
    Observed observed;
    card.lineObservers().add(&observed);
    comedi.subdevices[1].chip.setInputLines(0x00A500); // what drives CN2's port B

    QVERIFY(card.open());
    QVERIFY(card.writePort(0, 0x5A));
    QVERIFY(card.writeChannel(23, true));
    QVERIFY(card.configure(1, 0x82));      // CN2 port B an input
    QVERIFY(!card.writePort(6, 0xFF));     // refused: no change
    int value = 0;
    QVERIFY(card.readPort(4, value));      // the inputs show once read
    QCOMPARE(value, 0xA5);
    QVERIFY(card.writePort(4, 0xFF));      // an input port's lines do not follow its latch
    bool on = false;
    comedi.subdevices[1].chip.setInputLines(0x000000);
    QVERIFY(card.readChannel(32, on));
    QVERIFY(!on);
    QVERIFY(card.configure(0, 0x80));      // the outputs cleared

    QStringList lines;
    for (const QString &change : observed.changes)
        lines << change.section(QStringLiteral(" at "), 0, 0);
    QCOMPARE(lines, QStringList({
                        QStringLiteral("CN1 out ffffff levels 000000"),
                        QStringLiteral("CN2 out ffffff levels 000000"),
                        QStringLiteral("CN1 out ffffff levels 00005a"),
                        QStringLiteral("CN1 out ffffff levels 80005a"),
                        QStringLiteral("CN2 out ff00ff levels 000000"),
                        QStringLiteral("CN2 out ff00ff levels 00a500"),
                        QStringLiteral("CN2 out ff00ff levels 00a400"),
                        QStringLiteral("CN1 out ffffff levels 000000"),
                    }));
}

void TestLineRecord::benchRecordsBetweenTwoPresses()
{
    dio::sim::SimCard card([this] { return m_now; });
    BenchWindow bench(card);
    LineRecorder &recorder = *bench.recorder;
    const QString file = path("bench.vcd");
    QWidget *askedFrom = nullptr;
    recorder.setFileChooser([&](QWidget *parent) {
        askedFrom = parent;
        return file;
    });
    QCOMPARE(recorder.btnRecord->text(), QStringLiteral("Record &lines…"));
    QVERIFY(card.open());
    QVERIFY(card.writePort(0, 0x01)); // before the record: its initial level

    QTest::mouseClick(recorder.btnRecord, Qt::LeftButton);
    QCOMPARE(askedFrom, &bench);
    QVERIFY(recorder.isRecording());
    QCOMPARE(recorder.btnRecord->text(), QStringLiteral("&Stop recording"));
    QCOMPARE(recorder.lblRecordState->text(), QStringLiteral("Recording to bench.vcd: 0:00"));
    m_now += 1ms;
    QVERIFY(card.writePort(0, 0x02));
    m_now += 74s;
    recorder.showProgress(); // as its timer does
    QCOMPARE(recorder.lblRecordState->text(), QStringLiteral("Recording to bench.vcd: 1:14"));
    QCOMPARE(changesIn(fileContents(file)), QByteArray("#1000\n0!\n1\"\n"));

    showActive(bench);
    QTest::keyClick(bench.windowHandle(), Qt::Key_S, Qt::AltModifier);
    QTRY_VERIFY(!recorder.isRecording()); // a mnemonic's click comes after its animation
    QCOMPARE(recorder.btnRecord->text(), QStringLiteral("Record &lines…"));
    QCOMPARE(recorder.lblRecordState->text(), QStringLiteral("Recorded 1:14 to bench.vcd"));
    QVERIFY(card.writePort(0, 0x04)); // after the record: not in it
    QCOMPARE(changesIn(fileContents(file)), QByteArray("#1000\n0!\n1\"\n#74001000\n"));
    QVERIFY(fileContents(file).contains("$dumpvars\n1!\n0\"\n"));
}

void TestLineRecord::benchShowsWhyItCannotRecord()
{
    dio::sim::SimCard card([this] { return m_now; });
    BenchWindow bench(card);
    LineRecorder &recorder = *bench.recorder;

    // The folder, however long, stays out of the text, so that the bench keeps its width; the
    // tooltip holds the whole message.
    showActive(bench);
    const int width = bench.width();
    const QByteArray longFolder(200, 'x');
    const QString missing = path((longFolder + "/bench.vcd").constData());
    recorder.setFileChooser([&](QWidget *) { return missing; });
    recorder.btnRecord->click();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.btnRecord->text(), QStringLiteral("Record &lines…"));
    QCOMPARE(recorder.lblRecordState->text(),
             QStringLiteral("Not recording: bench.vcd: cannot record the lines: No such file or directory"));
    QCOMPARE(recorder.lblRecordState->toolTip(),
             QStringLiteral("Not recording: %1: cannot record the lines: No such file or directory").arg(missing));
    QApplication::processEvents();
    QCOMPARE(bench.width(), width);

    // A FIFO would hold the whole program while nobody reads it.
    const QString fifo = path("bench-fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    recorder.setFileChooser([&](QWidget *) { return fifo; });
    recorder.btnRecord->click();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.lblRecordState->text(),
             QStringLiteral("Not recording: bench-fifo: cannot record the lines: a FIFO, not a regular file"));

    // The first write fails: the record stops at once.
    const FileSizeLimit limit(100);
    recorder.setFileChooser([&](QWidget *) { return path("bench-limited.vcd"); });
    recorder.btnRecord->click();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.btnRecord->text(), QStringLiteral("Record &lines…"));
    QCOMPARE(recorder.lblRecordState->text(),
             QStringLiteral("Recording stopped: bench-limited.vcd: cannot record the lines: File too large; "
                            "the record stops here"));
}

// The last write comes as the record ends, when the bench may be closed: it is told on
// standard error as well, and the file keeps its whole changes.
void TestLineRecord::benchTellsOfAFailedLastWrite()
{
    dio::sim::SimCard card([this] { return m_now; });
    BenchWindow bench(card);
    LineRecorder &recorder = *bench.recorder;
    const QString file = path("last-write.vcd");
    recorder.setFileChooser([&](QWidget *) { return file; });
    QVERIFY(card.open());
    const FileSizeLimit limit(2000);
    StandardErrorCapture errors(path("errors.txt"));
    recorder.btnRecord->click();
    QVERIFY(recorder.isRecording());
    for (int change = 1; change <= 60; ++change) {
        m_now += 1ms;
        QVERIFY(card.writePort(0, change % 2 ? 0xFF : 0x00));
    }

    bench.close();
    const QByteArray said = errors.restore();
    QVERIFY(!recorder.isRecording());
    const QString failure = file + QStringLiteral(": cannot record the lines: File too large; the record stops here");
    QCOMPARE(recorder.lblRecordState->toolTip(), QStringLiteral("Recording stopped: ") + failure);
    QCOMPARE(QString::fromLocal8Bit(said), QStringLiteral("zoblet-dio: ") + failure + QLatin1Char('\n'));
    QVERIFY(holdsWholeChanges(fileContents(file), 8));
}

void TestLineRecord::benchDialogCancelledRecordsNothing()
{
    dio::sim::SimCard card([this] { return m_now; });
    BenchWindow bench(card);
    LineRecorder &recorder = *bench.recorder;
    int asked = 0;
    recorder.setFileChooser([&asked](QWidget *) {
        ++asked;
        return QString();
    });
    showActive(bench);
    QTest::keyClick(bench.windowHandle(), Qt::Key_L, Qt::AltModifier);
    QTRY_COMPARE(asked, 1); // a mnemonic's click comes after its animation
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.lblRecordState->text(), QStringLiteral("Not recording"));
}

// The bench is the recorder's only face: closing it ends the record, with its closing time.
void TestLineRecord::closingTheBenchEndsItsRecord()
{
    dio::sim::SimCard card([this] { return m_now; });
    BenchWindow bench(card);
    LineRecorder &recorder = *bench.recorder;
    const QString file = path("closed.vcd");
    recorder.setFileChooser([&](QWidget *) { return file; });
    showActive(bench);
    recorder.btnRecord->click();
    QVERIFY(recorder.isRecording());
    m_now += 2s;

    bench.close();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(recorder.lblRecordState->text(), QStringLiteral("Recorded 0:02 to closed.vcd"));
    QVERIFY(fileContents(file).endsWith("#2000000\n"));
}

// The panel's waits move the card's clock on, as time passes while a real panel waits.
void TestLineRecord::lcdInitializeAndTypingDecodeToThePanelsBytes()
{
    dio::sim::SimCard card([this] { return m_now; });
    card.plug(0, std::make_unique<dio::sim::LcdBoard>());
    QWidget launcher;
    TfrmLCD panel(&launcher);
    handCardToControls(panel, &card);
    panel.setPause([this](std::chrono::microseconds wait) { m_now += wait; });
    const QString file = path("lcd.vcd");
    {
        auto writer = record(file, card.lineObservers());
        QVERIFY(writer);
        QTest::mouseClick(panel.btnIni, Qt::LeftButton);
        QTest::keyClicks(panel.mmoManual, QStringLiteral("Hi!"));
        QTest::mouseClick(panel.btnRef, Qt::LeftButton);
    }
    // The decoder reports each byte at the next strobe, so the last byte of Refresh's set-up
    // (0x06) does not show; Refresh is pressed so that the typed ones all do.
    const QList<int> initialize{0x30, 0x30, 0x30, 0x30, 0x38, 0x0C, 0x01, 0x06};
    const QList<int> typed{'H', 'i', '!'};
    const QList<int> refresh{0x30, 0x38, 0x30, 0x38, 0x30, 0x38, 0x30, 0x38, 0x0C, 0x01};
    QCOMPARE(lcdBytes(file), initialize + typed + refresh);
}

void TestLineRecord::stepperPhasePeriodIsSevenDelays()
{
    dio::sim::SimCard card([this] { return m_now; });
    card.plug(0, std::make_unique<dio::sim::StepperBoard>());
    TfrmStepper panel(nullptr);
    handCardToControls(panel, &card);
    panel.setStepPace({[this](int milliseconds) { m_now += std::chrono::milliseconds(milliseconds); }, [] {}});
    panel.SpinEdit1->setValue(5);
    const QString file = path("stepper.vcd");
    {
        auto writer = record(file, card.lineObservers());
        QVERIFY(writer);
        panel.btnINIClick();
        panel.btnStartClick();
        for (int tick = 0; tick < 6; ++tick)
            panel.Timer1Timer();
        panel.btnStartClick();
    }
    // PA1 rises once in each cycle of seven patterns.
    const QByteArray periods = sigrok(file, {QStringLiteral("-P"), QStringLiteral("timing:data=CN1_PA1:edge=rising"),
                                             QStringLiteral("-A"), QStringLiteral("timing=time")});
    QList<double> milliseconds;
    for (const QByteArray &line : periods.split('\n')) {
        const QByteArrayList words = line.split(' '); // "timing-1: 35.000 ms (28.571 Hz)"
        if (words.size() >= 3 && words[2] == "ms")
            milliseconds << words[1].toDouble();
    }
    QVERIFY2(milliseconds.size() >= 4, periods.constData());
    for (const double period : milliseconds)
        QVERIFY2(std::abs(period - 35.0) <= 0.02 * 35.0, qPrintable(QString::number(period)));
}

void TestLineRecord::keypadRowIsHighOnlyWhileItsColumnIs()
{
    dio::sim::SimCard card([this] { return m_now; });
    BenchWindow bench(card);
    QWidget launcher;
    TfrmKeyboard panel(&launcher);
    handCardToControls(panel, &card);
    bench.plugBoardsFor(panel.objectName());
    auto *view = dynamic_cast<KeypadBoardView *>(bench.view(0));
    QVERIFY(view);
    const QPoint five = view->keyRect(dio::sim::KeypadBoard::keyIndex("5")).center(); // PB2 x PA3
    const QString file = path("keypad.vcd");
    {
        auto writer = record(file, card.lineObservers());
        QVERIFY(writer);
        panel.BitBtn1Click();
        const auto tick = [&] {
            m_now += 1ms;
            panel.Timer1Timer();
        };
        tick();
        m_now += 1ms;
        QTest::mousePress(view, Qt::LeftButton, {}, five);
        tick();
        tick();
        m_now += 1ms;
        QTest::mouseRelease(view, Qt::LeftButton, {}, five);
        tick();
    }
    QCOMPARE(panel.mmoDisplay->text(), QStringLiteral("55"));

    // Rows of PA3 PB2, sample by sample; the press comes while PB4 is driven, not PB2.
    const QList<QByteArray> rows = samples(file, QStringLiteral("CN1_PA3,CN1_PB2"));
    int answered = 0;
    for (const QByteArray &row : rows) {
        if (row == "10")
            QFAIL("PA3 high while its column PB2 is not");
        answered += row == "11";
    }
    QVERIFY(answered > 0);
    QVERIFY(rows.contains("01")); // the column driven before the press and after the release
}

QTEST_MAIN(TestLineRecord)
#include "tst_linerecord.moc"

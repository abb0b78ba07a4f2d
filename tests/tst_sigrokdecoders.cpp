// The sigrok decoders of decoders/, run by sigrok-cli on records that the program makes: the
// LCD, keypad and stepper panels drive a simulated card with their board plugged into CN1, a
// VcdWriter records its lines, and what the decoders read from the record is held against what
// the panels sent and what the boards' models took.

#include "cards/sim/boards/keypadboard.h"
#include "cards/sim/boards/lcdboard.h"
#include "cards/sim/boards/stepperboard.h"
#include "cards/sim/simcard.h"
#include "cards/vcdwriter.h"
#include "devices/growingtextbox.h"
#include "devices/kivocx.h"
#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "panels/peripheral/stepper.h"
#include "tests/support/childprocess.h"

#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string_view>

using namespace std::chrono_literals;
using dio::Nanoseconds;
using dio::sim::KeypadBoard;
using dio::sim::LcdBoard;
using dio::sim::SimCard;
using dio::sim::StepperBoard;

namespace {

// Each decoder with the lines of its board on CN1.
QString lcdDecoder()
{
    QString decoder = QStringLiteral("zoblet_lcd");
    for (int bit = 0; bit < 8; ++bit)
        decoder += QStringLiteral(":d%1=CN1_PA%1").arg(bit);
    return decoder + QStringLiteral(":rs=CN1_PC5:e=CN1_PC6:rw=CN1_PC7");
}

QString keypadDecoder()
{
    QString decoder = QStringLiteral("zoblet_keypad");
    for (int line = 0; line < 5; ++line)
        decoder += QStringLiteral(":r%1=CN1_PA%1:c%1=CN1_PB%1").arg(line);
    return decoder;
}

QString stepperDecoder()
{
    QString decoder = QStringLiteral("zoblet_stepper");
    for (int bit = 0; bit < 8; ++bit)
        decoder += QStringLiteral(":p%1=CN1_PA%1").arg(bit);
    return decoder;
}

enum class Samples { LeftOut, Shown };

// The annotations of the given classes or rows that sigrok-cli prints for a record, one a line,
// in the order the decoder made them, without the decoder's name; with `samples` shown, each
// after its first and last sample ("130013-230014 Key F1 down"), a sample being a microsecond.
QStringList decoded(const QString &file, const QString &decoder, const QString &classes,
                    Samples samples = Samples::LeftOut)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    if (program.isEmpty()) {
        qWarning("sigrok-cli is missing: scripts/install-deps installs it");
        return {};
    }
    ChildProcess process;
    process.environment.insert(QStringLiteral("SIGROKDECODE_DIR"), QStringLiteral(DECODERS_DIR));
    // Python would leave its compiled files in the source tree.
    process.environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    const QString id = decoder.section(u':', 0, 0);
    QStringList arguments{QStringLiteral("-i"), file, QStringLiteral("-I"), QStringLiteral("vcd"), QStringLiteral("-P"),
                          decoder, QStringLiteral("-A"), id + u'=' + classes};
    if (samples == Samples::Shown)
        arguments << QStringLiteral("--protocol-decoder-samplenum");
    const bool finished = process.start(program, arguments) && process.finish(std::chrono::minutes(1));
    // Debian 12's sigrok-cli may abort as it exits, after a complete decode: its output is
    // judged, and its exit only where it names a fault of the decoder.
    const QByteArray errors = process.standardError();
    if (!finished || errors.contains("Traceback") || errors.contains("srd: ")) {
        qWarning("sigrok-cli failed: %s", errors.constData());
        return {};
    }
    QStringList annotations;
    const QString name = id + QStringLiteral("-1: ");
    for (const QString &line : QString::fromUtf8(process.standardOutput()).split(u'\n')) {
        const qsizetype at = line.indexOf(name);
        if (at >= 0)
            annotations << line.left(at) + line.mid(at + name.size());
    }
    return annotations;
}

QStringList matching(const QStringList &lines, const QString &pattern)
{
    return lines.filter(QRegularExpression(pattern));
}

} // namespace

class TestSigrokDecoders : public QObject {
    Q_OBJECT

private slots:
    void init();

    void sigrokLoadsEveryDecoderOfTheFolder();

    void lcdInitializeAndHello();
    void lcdCharactersOfRomA00();
    void lcdStrobesTooSoonAreWarnedOfAsTheModuleLosesThem_data();
    void lcdStrobesTooSoonAreWarnedOfAsTheModuleLosesThem();
    void lcdTransfersAsTheDatasheetGivesThem_data();
    void lcdTransfersAsTheDatasheetGivesThem();

    void keypadHeldKeysByTheirLegends_data();
    void keypadHeldKeysByTheirLegends();
    void keypadKeyOfTheColumnLeftDrivenIsHeldFromPressToRelease();

    void stepperRunsEachWayWithTheirRate();
    void stepperPatternsAsTheBoardTakesThem_data();
    void stepperPatternsAsTheBoardTakesThem();

private:
    // A simulated card on the test's clock with `board` in CN1, whose lines are recorded.
    template<typename BoardType>
    BoardType &plugAndRecord(std::unique_ptr<BoardType> board);
    // One transfer on the LCD's bus: `bus` on port A, RS and R/W on port C as `transfer` says,
    // and a strobe of E; then time enough for the slowest instruction.
    void lcdTransfer(int transfer);
    void scanKeypad(TfrmKeyboard &panel);
    void holdKeys(KeypadBoard &keypad, const QStringList &legends, bool down);
    void endRecord() { m_writer.reset(); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    Nanoseconds m_now;
    std::unique_ptr<SimCard> m_card;
    std::unique_ptr<dio::VcdWriter> m_writer;
};

void TestSigrokDecoders::init()
{
    m_writer.reset();
    m_card.reset();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("lines.vcd"));
    m_now = 1s;
}

template<typename BoardType>
BoardType &TestSigrokDecoders::plugAndRecord(std::unique_ptr<BoardType> board)
{
    BoardType &plugged = *board;
    // Each reading of the clock comes a microsecond after the one before, as each call on a card
    // takes its time: the record then holds each change at the time the board's model took it.
    const auto clock = [this] { return m_now += 1us; };
    m_card = std::make_unique<SimCard>(clock);
    m_card->plug(0, std::move(board));
    std::string error;
    m_writer = dio::VcdWriter::create(QFile::encodeName(m_file).toStdString(), m_card->lineObservers(), clock,
                                      [](const std::string &) {}, error);
    if (!m_writer)
        qFatal("%s", error.c_str());
    return plugged;
}

// PulseView loads every entry of the folder as a decoder: nothing else may be there.
void TestSigrokDecoders::sigrokLoadsEveryDecoderOfTheFolder()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("sigrok-cli"));
    QVERIFY2(!program.isEmpty(), "sigrok-cli is missing: scripts/install-deps installs it");
    ChildProcess process;
    process.environment.insert(QStringLiteral("SIGROKDECODE_DIR"), QStringLiteral(DECODERS_DIR));
    process.environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
    QVERIFY(process.start(program, {QStringLiteral("--list-supported")}));
    QVERIFY(process.finish(std::chrono::minutes(1)));
    QCOMPARE(process.standardError(), QByteArray());
    const QString listed = QString::fromUtf8(process.standardOutput());
    for (const char *decoder : {"zoblet_lcd", "zoblet_keypad", "zoblet_stepper"})
        QVERIFY2(listed.contains(QRegularExpression(QStringLiteral("\\n +%1 ").arg(QLatin1String(decoder)))), decoder);
}

// The panel's own waits, as time passing on the card's clock.
void TestSigrokDecoders::lcdInitializeAndHello()
{
    plugAndRecord(std::make_unique<LcdBoard>());
    QWidget launcher;
    TfrmLCD panel(&launcher);
    handCardToControls(panel, m_card.get());
    panel.setPause([this](std::chrono::microseconds wait) { m_now += wait; });
    QTest::mouseClick(panel.btnIni, Qt::LeftButton);
    QTest::keyClicks(panel.mmoManual, QStringLiteral("Hello"));
    endRecord();

    QCOMPARE(decoded(m_file, lcdDecoder(), QStringLiteral("instruction:character:warning")),
             QStringList({
                 QStringLiteral("Function set, 8-bit, 1 line, 5x8 dots"),
                 QStringLiteral("Function set, 8-bit, 1 line, 5x8 dots"),
                 QStringLiteral("Function set, 8-bit, 1 line, 5x8 dots"),
                 QStringLiteral("Function set, 8-bit, 1 line, 5x8 dots"),
                 QStringLiteral("Function set, 8-bit, 2 lines, 5x8 dots"),
                 QStringLiteral("Display control, display on, cursor off, blink off"),
                 QStringLiteral("Clear display"),
                 QStringLiteral("Entry mode set, increment, no display shift"),
                 QStringLiteral("Character 'H' (0x48) at DDRAM 0x00"),
                 QStringLiteral("Character 'e' (0x65) at DDRAM 0x01"),
                 QStringLiteral("Character 'l' (0x6C) at DDRAM 0x02"),
                 QStringLiteral("Character 'l' (0x6C) at DDRAM 0x03"),
                 QStringLiteral("Character 'o' (0x6F) at DDRAM 0x04"),
             }));
}

// Codes where ROM A00 differs from ASCII or lies past it, the CGRAM's characters, and codes the
// ROM leaves blank; the self-test sends values past 255, of which the bus carries the low byte.
void TestSigrokDecoders::lcdCharactersOfRomA00()
{
    const QList<std::pair<int, QString>> codes{
        {0x41, QStringLiteral("Character 'A'")},
        {0x5C, QStringLiteral("Character '¥'")},
        {0x7E, QStringLiteral("Character '→'")},
        {0x7F, QStringLiteral("Character '←'")},
        {0x80, QStringLiteral("Blank character")},
        {0xA1, QStringLiteral("Character '。'")},
        {0xB1, QStringLiteral("Character 'ア'")},
        {0xDF, QStringLiteral("Character '゜'")},
        {0xE4, QStringLiteral("Character 'μ'")},
        {0xE9, QStringLiteral("Character '⁻¹'")},
        {0xF4, QStringLiteral("Character 'Ω'")},
        {0xFE, QStringLiteral("Blank character")},
        {0xFF, QStringLiteral("Character '█'")},
        {0x100 + 0x03, QStringLiteral("CGRAM character 3")},
        {0x100 + 0x0B, QStringLiteral("CGRAM character 3")},
        {0x100 + 0x10, QStringLiteral("Blank character")},
    };
    plugAndRecord(std::make_unique<LcdBoard>());
    QWidget launcher;
    TfrmLCD panel(&launcher);
    handCardToControls(panel, m_card.get());
    panel.setPause([this](std::chrono::microseconds wait) { m_now += wait; });
    panel.btnIniClick();
    QStringList expected;
    for (const auto &[code, character] : codes) {
        TfrmLCD::setSelfTestCount(code - 65);
        panel.tmrLCDTimer();
        expected << QStringLiteral("%1 (%2) at DDRAM %3")
                        .arg(character, QString::asprintf("0x%02X", code & 0xFF),
                             QString::asprintf("0x%02X", int(expected.size())));
    }
    endRecord();
    TfrmLCD::setSelfTestCount(0);
    QCOMPARE(decoded(m_file, lcdDecoder(), QStringLiteral("character")), expected);
}

void TestSigrokDecoders::lcdStrobesTooSoonAreWarnedOfAsTheModuleLosesThem_data()
{
    QTest::addColumn<int>("pauseMicroseconds"); // -1: the panel's own waits
    QTest::addColumn<bool>("warned");
    QTest::newRow("the panel's waits") << -1 << false;
    QTest::newRow("no wait") << 0 << true;
    QTest::newRow("10 us") << 10 << true;
    // Longer than most instructions take, but not than the first function set or a clear.
    QTest::newRow("1 ms") << 1000 << true;
}

// The module's model drops a byte that comes while it is busy: the decoder warns of as many.
void TestSigrokDecoders::lcdStrobesTooSoonAreWarnedOfAsTheModuleLosesThem()
{
    QFETCH(int, pauseMicroseconds);
    QFETCH(bool, warned);
    const LcdBoard &lcd = plugAndRecord(std::make_unique<LcdBoard>());
    QWidget launcher;
    TfrmLCD panel(&launcher);
    handCardToControls(panel, m_card.get());
    panel.setPause([&](std::chrono::microseconds wait) {
        m_now += pauseMicroseconds < 0 ? wait : std::chrono::microseconds(pauseMicroseconds);
    });
    panel.btnIniClick();
    for (const char character : std::string_view("Hi"))
        panel.mmoManualKeyPress(std::uint8_t(character));
    endRecord();

    const QStringList warnings = decoded(m_file, lcdDecoder(), QStringLiteral("warning"));
    QCOMPARE(warnings.size(), qsizetype(lcd.controller().state().lostInstructions));
    QCOMPARE(!warnings.isEmpty(), warned);
    if (warned)
        QVERIFY2(warnings.first().contains(QRegularExpression(
                     QStringLiteral("^Strobe (\\d+ µs|\\d\\.\\d\\d ms) after Function set, which takes 4.10 ms: the busy controller "
                                    "ignores instruction 0x30$"))),
                 qPrintable(warnings.first()));
}

// Transfers: the byte on the bus, with these for RS high and R/W high.
constexpr int Data = 0x100;
constexpr int Read = 0x200;

void TestSigrokDecoders::lcdTransfer(int transfer)
{
    constexpr int RS = 0x20;
    constexpr int E = 0x40;
    constexpr int RW = 0x80;
    const int control = (transfer & Data ? RS : 0) | (transfer & Read ? RW : 0);
    QVERIFY(m_card->writePort(0, transfer & 0xFF));
    QVERIFY(m_card->writePort(2, control));
    QVERIFY(m_card->writePort(2, control | E));
    QVERIFY(m_card->writePort(2, control));
    m_now += 5ms;
}

void TestSigrokDecoders::lcdTransfersAsTheDatasheetGivesThem_data()
{
    QTest::addColumn<QList<int>>("transfers");
    QTest::addColumn<QStringList>("annotations");
    QTest::addColumn<QString>("shown"); // the module's first line, as its model holds it

    QTest::newRow("4-bit interface, high half first")
        << QList<int>{0x30, 0x20, 0x20, 0x80, 0x00, 0x10, Data | 0x40, Data | 0x10}
        << QStringList{QStringLiteral("Function set, 8-bit, 1 line, 5x8 dots"),
                       QStringLiteral("Function set, 4-bit, 1 line, 5x8 dots"),
                       QStringLiteral("Function set, 4-bit, 2 lines, 5x8 dots"), QStringLiteral("Clear display"),
                       QStringLiteral("Character 'A' (0x41) at DDRAM 0x00")}
        << QStringLiteral("A   ");
    QTest::newRow("line 1 runs on into line 2")
        << QList<int>{0x38, 0xA7, Data | 'x', Data | 'y'}
        << QStringList{QStringLiteral("Function set, 8-bit, 2 lines, 5x8 dots"), QStringLiteral("Set DDRAM address 0x27"),
                       QStringLiteral("Character 'x' (0x78) at DDRAM 0x27"),
                       QStringLiteral("Character 'y' (0x79) at DDRAM 0x40")}
        << QStringLiteral("    ");
    QTest::newRow("cursor moves, display shifts, the counter counts down")
        << QList<int>{0x38, 0x80, 0x14, 0x1C, 0x04, Data | 'a', Data | 'b', Data | 'c'}
        << QStringList{QStringLiteral("Function set, 8-bit, 2 lines, 5x8 dots"), QStringLiteral("Set DDRAM address 0x00"),
                       QStringLiteral("Cursor shift, right"), QStringLiteral("Display shift, right"),
                       QStringLiteral("Entry mode set, decrement, no display shift"),
                       QStringLiteral("Character 'a' (0x61) at DDRAM 0x01"),
                       QStringLiteral("Character 'b' (0x62) at DDRAM 0x00"),
                       QStringLiteral("Character 'c' (0x63) at DDRAM 0x67")}
        << QStringLiteral(" ba ");
    QTest::newRow("a character of CGRAM")
        << QList<int>{0x48, Data | 0x0E, Data | 0x11, 0x80, Data | 0x01}
        << QStringList{QStringLiteral("Set CGRAM address 0x08"),
                       QStringLiteral("CGRAM data 0b01110 at 0x08 (character 1, row 0)"),
                       QStringLiteral("CGRAM data 0b10001 at 0x09 (character 1, row 1)"),
                       QStringLiteral("Set DDRAM address 0x00"), QStringLiteral("CGRAM character 1 (0x01) at DDRAM 0x00")}
        << QStringLiteral("\x01   ");
    QTest::newRow("display control, home and no instruction")
        << QList<int>{0x0F, 0x02, 0x00}
        << QStringList{QStringLiteral("Display control, display on, cursor on, blink on"), QStringLiteral("Return home"),
                       QStringLiteral("No instruction (0x00)")}
        << QStringLiteral("    ");
    // Before any instruction sets it, where the counter stands is not known.
    QTest::newRow("reads, and a character before the counter is set")
        << QList<int>{Read, Read | Data, Data | 'z'}
        << QStringList{QStringLiteral("Read busy flag and address"), QStringLiteral("Read data"),
                       QStringLiteral("Character 'z' (0x7A)")}
        << QStringLiteral("z   ");
}

// Written to the ports one by one, each transfer given time to execute.
void TestSigrokDecoders::lcdTransfersAsTheDatasheetGivesThem()
{
    QFETCH(QList<int>, transfers);
    QFETCH(QStringList, annotations);
    QFETCH(QString, shown);
    const LcdBoard &lcd = plugAndRecord(std::make_unique<LcdBoard>());
    QVERIFY(m_card->open());
    for (const int transfer : transfers)
        lcdTransfer(transfer);
    endRecord();

    QCOMPARE(decoded(m_file, lcdDecoder(), QStringLiteral("instructions:characters:warnings")), annotations);
    QCOMPARE(QString::fromLatin1(lcd.controller().lineCodes(0, int(shown.size()))), shown);
}

void TestSigrokDecoders::scanKeypad(TfrmKeyboard &panel)
{
    m_now += 100ms;
    panel.Timer1Timer();
}

void TestSigrokDecoders::holdKeys(KeypadBoard &keypad, const QStringList &legends, bool down)
{
    m_now += 30ms;
    for (const QString &legend : legends) {
        const int key = KeypadBoard::keyIndex(legend.toStdString());
        down ? keypad.press(key) : keypad.release(key);
    }
    m_card->refresh(0);
}

void TestSigrokDecoders::keypadHeldKeysByTheirLegends_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::newRow("5") << QStringList{QStringLiteral("5")};
    QTest::newRow("ENTER, the first column scanned") << QStringList{QStringLiteral("ENTER")};
    QTest::newRow("F5, the last") << QStringList{QStringLiteral("F5")};
    QTest::newRow("two keys of one column") << QStringList{QStringLiteral("SP"), QStringLiteral(".")};
    QTest::newRow("shift with a function key") << QStringList{QStringLiteral("SHIFT"), QStringLiteral("F1")};
}

// Keys held on the board for two scans of the panel, then let go.
void TestSigrokDecoders::keypadHeldKeysByTheirLegends()
{
    QFETCH(QStringList, held);
    KeypadBoard &keypad = plugAndRecord(std::make_unique<KeypadBoard>());
    QWidget launcher;
    TfrmKeyboard panel(&launcher);
    handCardToControls(panel, m_card.get());
    panel.BitBtn1Click();
    scanKeypad(panel);
    holdKeys(keypad, held, true);
    scanKeypad(panel);
    scanKeypad(panel);
    holdKeys(keypad, held, false);
    scanKeypad(panel);
    endRecord();

    const QStringList keys = decoded(m_file, keypadDecoder(), QStringLiteral("keys"));
    QCOMPARE(keys.size(), 2 * held.size());
    for (const QString &legend : held) {
        const qsizetype down = keys.indexOf(QStringLiteral("Key %1 down").arg(legend));
        QVERIFY2(down >= 0 && down < keys.indexOf(QStringLiteral("Key %1 up").arg(legend)), qPrintable(keys.join(u'\n')));
    }
    QCOMPARE(decoded(m_file, keypadDecoder(), QStringLiteral("holds")).size(), held.size());
    QVERIFY(decoded(m_file, keypadDecoder(), QStringLiteral("warnings")).isEmpty());
}

// The scan leaves its last column driven until its next tick: a key of that column shows held
// from its press to its release, as its row line follows them.
void TestSigrokDecoders::keypadKeyOfTheColumnLeftDrivenIsHeldFromPressToRelease()
{
    KeypadBoard &keypad = plugAndRecord(std::make_unique<KeypadBoard>());
    const Nanoseconds recordStart = m_now;
    const auto sample = [&] { return QString::number((m_now - recordStart) / 1us); };
    QWidget launcher;
    TfrmKeyboard panel(&launcher);
    handCardToControls(panel, m_card.get());
    panel.BitBtn1Click();
    scanKeypad(panel);
    holdKeys(keypad, {QStringLiteral("F5")}, true);
    const QString pressed = sample();
    scanKeypad(panel);
    holdKeys(keypad, {QStringLiteral("F5")}, false);
    const QString released = sample();
    scanKeypad(panel);
    endRecord();

    QCOMPARE(decoded(m_file, keypadDecoder(), QStringLiteral("holds"), Samples::Shown),
             QStringList{pressed + u'-' + released + QStringLiteral(" Key F5 held")});
}

// Clockwise, stopped, counter-clockwise and stopped, at 5 ms a step: 200 steps a second.
void TestSigrokDecoders::stepperRunsEachWayWithTheirRate()
{
    constexpr int Ticks = 29;
    const StepperBoard &stepper = plugAndRecord(std::make_unique<StepperBoard>());
    TfrmStepper panel(nullptr);
    handCardToControls(panel, m_card.get());
    panel.setStepPace({[this](int milliseconds) { m_now += std::chrono::milliseconds(milliseconds); }, [] {}});
    panel.SpinEdit1->setValue(5);
    panel.btnINIClick();
    const auto run = [&](QRadioButton *direction) {
        direction->setChecked(true);
        panel.btnStartClick();
        for (int tick = 0; tick < Ticks; ++tick)
            panel.Timer1Timer();
        panel.btnStartClick();
        m_now += 1s;
    };
    run(panel.rbtnCW);
    run(panel.rbtnCCW);
    endRecord();

    const auto forwards = stepper.state().forwards;
    const auto backwards = stepper.state().backwards;
    QVERIFY(forwards >= 200 && backwards >= 200);
    const QStringList steps = decoded(m_file, stepperDecoder(), QStringLiteral("step"));
    QCOMPARE(matching(steps, QStringLiteral("^Clockwise step")).size(), forwards);
    QCOMPARE(matching(steps, QStringLiteral("^Counter-clockwise step")).size(), backwards);
    QCOMPARE(steps.value(forwards - 1), QStringLiteral("Clockwise step to phase 7, position %1").arg(forwards));
    QCOMPARE(steps.last(), QStringLiteral("Counter-clockwise step to phase 1, position %1").arg(forwards - backwards));

    QCOMPARE(decoded(m_file, stepperDecoder(), QStringLiteral("run")),
             QStringList({QStringLiteral("Clockwise, %1 steps at 200.0 steps/s").arg(forwards),
                          QStringLiteral("Counter-clockwise, %1 steps at 200.0 steps/s").arg(backwards)}));
    const QStringList rates = decoded(m_file, stepperDecoder(), QStringLiteral("rate"));
    QCOMPARE(rates.size(), forwards + backwards - 2); // none for a run's first step
    QCOMPARE(QSet<QString>(rates.begin(), rates.end()), QSet<QString>{QStringLiteral("200.0 steps/s")});
    QVERIFY(decoded(m_file, stepperDecoder(), QStringLiteral("missed")).isEmpty());
}

void TestSigrokDecoders::stepperPatternsAsTheBoardTakesThem_data()
{
    QTest::addColumn<QList<int>>("patterns");
    QTest::addColumn<QStringList>("annotations");
    QTest::newRow("one each way") << QList<int>{0x37, 0x36, 0x37}
                                  << QStringList{QStringLiteral("Phase 1 taken"),
                                                 QStringLiteral("Clockwise step to phase 2, position 1"),
                                                 QStringLiteral("Counter-clockwise step to phase 1, position 0")};
    QTest::newRow("round the cycle's end") << QList<int>{0x3C, 0x37, 0x3C}
                                           << QStringList{QStringLiteral("Phase 7 taken"),
                                                          QStringLiteral("Clockwise step to phase 1, position 1"),
                                                          QStringLiteral("Counter-clockwise step to phase 7, position 0")};
    QTest::newRow("a phase jumped") << QList<int>{0x37, 0x2E, 0x26}
                                    << QStringList{QStringLiteral("Phase 1 taken"),
                                                   QStringLiteral("Missed step: phase 1 to phase 3"),
                                                   QStringLiteral("Clockwise step to phase 4, position 1")};
    QTest::newRow("a pattern outside the cycle") << QList<int>{0x37, 0x3F, 0x36, 0x2E}
                                                 << QStringList{QStringLiteral("Phase 1 taken"),
                                                                QStringLiteral("Missed step: 0x3F is no phase of the cycle"),
                                                                QStringLiteral("Phase 2 taken"),
                                                                QStringLiteral("Clockwise step to phase 3, position 1")};
    QTest::newRow("released, the phase kept") << QList<int>{0x36, 0x00, 0x2E}
                                              << QStringList{QStringLiteral("Phase 2 taken"),
                                                             QStringLiteral("Released (0x00)"),
                                                             QStringLiteral("Clockwise step to phase 3, position 1")};
    QTest::newRow("nothing known before a phase") << QList<int>{0x3F, 0x25, 0x26}
                                                  << QStringList{QStringLiteral("Phase 5 taken"),
                                                                 QStringLiteral("Counter-clockwise step to phase 4, position -1")};
}

// Written to port A one by one: the decoder's steps and misses are those the board counts.
void TestSigrokDecoders::stepperPatternsAsTheBoardTakesThem()
{
    QFETCH(QList<int>, patterns);
    QFETCH(QStringList, annotations);
    const StepperBoard &stepper = plugAndRecord(std::make_unique<StepperBoard>());
    QVERIFY(m_card->open());
    for (const int pattern : patterns) {
        m_now += 10ms;
        QVERIFY(m_card->writePort(0, pattern));
    }
    endRecord();

    const QStringList decodedSteps = decoded(m_file, stepperDecoder(), QStringLiteral("step:hold:release:missed"));
    QCOMPARE(decodedSteps, annotations);
    QCOMPARE(matching(decodedSteps, QStringLiteral("^Clockwise")).size(), stepper.state().forwards);
    QCOMPARE(matching(decodedSteps, QStringLiteral("^Counter-clockwise")).size(), stepper.state().backwards);
    QCOMPARE(matching(decodedSteps, QStringLiteral("^Missed")).size(), stepper.state().missed);
}

QTEST_MAIN(TestSigrokDecoders)
#include "tst_sigrokdecoders.moc"

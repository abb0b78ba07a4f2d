// The HD44780 model against its datasheet (instructions, DDRAM layout, busy rule, glyphs),
// and the LCD module's wiring on the simulated card.

#include "cards/sim/boards/hd44780.h"
#include "cards/sim/boards/hd44780font.h"
#include "cards/sim/boards/lcdboard.h"
#include "cards/sim/simcard.h"

#include <QtTest>

using dio::sim::CellRows;
using dio::sim::Hd44780;
using dio::sim::LcdBoard;
using dio::sim::Nanoseconds;
using namespace std::chrono_literals;

namespace {

// A byte on the bus: an instruction, or with Data added a character for the data register.
constexpr int Data = 0x100;

// Function set: 0x20 marks the instruction, 0x10 chooses the 8-bit bus and 0x08 two lines. The
// 0x30 in OneLineSetup is the same without 0x08.
constexpr int TwoLines8Bit = 0x38;
// Display control: 0x08 marks the instruction and 0x04 turns the display on. The cursor, 0x02, and
// the blinking, 0x01, stay off.
constexpr int DisplayOn = 0x0C;
// Entry mode: 0x04 marks the instruction and 0x02 makes the address count up. Adding 0x01 would
// shift the display with each write.
constexpr int Increment = 0x06;
const QList<int> TwoLineSetup{TwoLines8Bit, DisplayOn, Increment};
const QList<int> OneLineSetup{0x30, DisplayOn, Increment};

// Feeds the bytes the longest execution time apart (the first function set after power-on),
// so that none is lost.
Nanoseconds feed(Hd44780 &lcd, const QList<int> &bytes, Nanoseconds start = 0ns)
{
    Nanoseconds now = start;
    for (int byte : bytes) {
        // The first argument selects the data register when the Data bit is set; the cast then
        // drops that bit, and the lower eight go on the bus.
        lcd.write(byte & Data, std::uint8_t(byte), now);
        now += Hd44780::FirstFunctionSetTime;
    }
    // The time when the last byte is certain to be done, so a caller can time further writes from
    // it.
    return now;
}

QList<int> text(const char *characters)
{
    QList<int> bytes;
    // The cast comes before the OR: a plain char may be signed, and a code above 0x7F would then
    // set all the high bits. The terminating zero is not sent.
    for (const char *c = characters; *c; ++c)
        bytes << (Data | std::uint8_t(*c));
    return bytes;
}

// A line of `length` cells: blanks with the characters given at their columns.
QByteArray line(int length, const QList<QPair<int, char>> &characters = {})
{
    QByteArray cells(length, ' ');
    // The columns must be below `length`, since assigning by index does not extend the array.
    for (const auto &[column, character] : characters)
        cells[column] = character;
    return cells;
}

// Reads the character codes in view, after the display shift, as a QByteArray that compares
// directly with line().
QByteArray codes(const Hd44780 &lcd, int lineNumber, int columns)
{
    return QByteArray::fromStdString(lcd.lineCodes(lineNumber, columns));
}

// Takes the rows from the top down, at most as many as a cell has; those left out stay zero.
CellRows rows(std::initializer_list<int> values)
{
    CellRows cell{};
    int row = 0;
    for (int value : values)
        cell[row++] = std::uint8_t(value);
    return cell;
}

// Five dots across are the low five bits, 0x1F, in all eight rows, the cursor's row included.
const CellRows Block = rows({0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F});
const CellRows Blank{};

} // namespace

// The time is an argument of each write and each drawing, so these tests run on invented times
// without waiting, down to a single nanosecond. Each test builds its own controller, board or
// card, and no state passes from one to the next.
class TestHd44780 : public QObject {
    Q_OBJECT

private slots:
    void powerOnState();
    void instructionEffects_data();
    void instructionEffects();
    void clearDisplaySetsIncrementAndKeepsShiftMode();
    void cgramCharacters();
    void glyphs_data();
    void glyphs();
    void wholeRom();
    void cursorAndBlink_data();
    void cursorAndBlink();
    void busyRule_data();
    void busyRule();
    void busyNearTheLimitsOfTime_data();
    void busyNearTheLimitsOfTime();
    void cellsOutsideTheDisplayShowNothing_data();
    void cellsOutsideTheDisplayShowNothing();
    void fourBitInterface();

    void boardTakesTheByteWhenEFalls_data();
    void boardTakesTheByteWhenEFalls();
    void onTheSimulatedCard();
};

// Checks a controller that has received nothing, the state the other tests build on: feed() can
// send 8-bit instructions at once, and writes count upwards from address 0.
void TestHd44780::powerOnState()
{
    const Hd44780 lcd;
    const Hd44780::State &s = lcd.state();
    QVERIFY(s.eightBit);
    QVERIFY(!s.twoLines);
    QVERIFY(!s.displayOn);
    QVERIFY(!s.cursorOn);
    QVERIFY(!s.blinkOn);
    QVERIFY(s.increment);
    QVERIFY(!s.shiftOnWrite);
    QCOMPARE(int(s.addressCounter), 0);
    QVERIFY(std::all_of(s.ddram.begin(), s.ddram.end(), [](auto c) { return c == ' '; }));
    QCOMPARE(s.lostInstructions, 0u);
    QCOMPARE(lcd.cellDots(0, 0, 0ns), Blank); // display off
}

// Each row sends bytes to a new controller and gives the address counter, whether it points into
// CGRAM, the display shift and the 40 cells of each line as seen, so after the shift. In two-line
// mode the first line has the addresses 0x00 to 0x27 and the second 0x40 to 0x67.
void TestHd44780::instructionEffects_data()
{
    QTest::addColumn<QList<int>>("bytes");
    QTest::addColumn<int>("addressCounter");
    QTest::addColumn<bool>("cgram");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QByteArray>("line1"); // the 40 cells of each line, as shown
    QTest::addColumn<QByteArray>("line2");

    const QList<int> &two = TwoLineSetup;
    QTest::newRow("data write, increment") << two + text("Hi") << 2 << false << 0
                                           << line(40, {{0, 'H'}, {1, 'i'}}) << line(40);
    // 0x04 is entry mode without the increment bit and 0x85 sets address 5: the "a" goes to 5, the
    // "b" to 4, and the counter stops at 3.
    QTest::newRow("data write, decrement")
        << two + QList<int>{0x04, 0x85} + text("ab") << 3 << false << 0
        << line(40, {{5, 'a'}, {4, 'b'}}) << line(40);
    // 0x27 is the last of the first line's 40 cells, so the "x" is at column 39. The counter jumps
    // to 0x40, where the "y" opens the second line, and ends at 0x41.
    QTest::newRow("0x27 runs on to 0x40") << two + QList<int>{0x80 | 0x27} + text("xy") << 0x41
                                          << false << 0 << line(40, {{39, 'x'}})
                                          << line(40, {{0, 'y'}});
    QTest::newRow("0x67 runs on to 0x00") << two + QList<int>{0x80 | 0x67} + text("xy") << 0x01
                                          << false << 0 << line(40, {{0, 'y'}})
                                          << line(40, {{39, 'x'}});
    // The same jump downwards: "a" at 0x40, then "b" at 0x27, which leaves the counter at 0x26.
    QTest::newRow("0x40 runs back to 0x27")
        << two + QList<int>{0x04, 0x80 | 0x40} + text("ab") << 0x26 << false << 0
        << line(40, {{39, 'b'}}) << line(40, {{0, 'a'}});
    QTest::newRow("0x00 runs back to 0x67") << two + QList<int>{0x04, 0x80} + text("a") << 0x67
                                            << false << 0 << line(40, {{0, 'a'}}) << line(40);
    // 0x30 is in the gap between 0x27 and 0x40. The character shows up nowhere, but the counter
    // still moves on by one.
    QTest::newRow("address without a cell")
        << two + QList<int>{0x80 | 0x30} + text("q") << 0x31 << false << 0 << line(40) << line(40);
    // 0x18 shifts the display by one and 0x02 takes back both the shift and the address. The text
    // is where it was written, so only the view had moved.
    QTest::newRow("return home keeps DDRAM") << two + text("ab") + QList<int>{0x18, 0x02} << 0
                                             << false << 0 << line(40, {{0, 'a'}, {1, 'b'}})
                                             << line(40);
    QTest::newRow("cursor right") << two + QList<int>{0x14, 0x14} << 2 << false << 0 << line(40)
                                  << line(40);
    QTest::newRow("cursor left from 0") << two + QList<int>{0x10} << 0x67 << false << 0 << line(40)
                                        << line(40);
    // After the shift column 0 shows address 1, the "b", and the "a" comes round at column 39.
    // Both lines move together, so the "c" written at 0x40 is at column 39 too. The counter stays
    // at 0x41.
    QTest::newRow("display shift left") << two + text("ab") + QList<int>{0xC0} + text("c")
                                               + QList<int>{0x18}
                                        << 0x41 << false << 1 << line(40, {{0, 'b'}, {39, 'a'}})
                                        << line(40, {{39, 'c'}});
    // The shift counts places to the left, modulo 80, so one to the right from 0 is 79. Column 1
    // then shows address (1 + 79) mod 40 = 0, the "a".
    QTest::newRow("display shift right") << two + text("ab") + QList<int>{0x1C} << 2 << false << 79
                                         << line(40, {{1, 'a'}, {2, 'b'}}) << line(40);
    // 0x07 adds the shift bit to the increment. Three writes shift three places, so address 0 is
    // seen at column 37: 37 + 3 = 40, which wraps to 0.
    QTest::newRow("entry mode shifts on write") << two + QList<int>{0x07} + text("abc") << 3
                                                << false << 3
                                                << line(40, {{37, 'a'}, {38, 'b'}, {39, 'c'}})
                                                << line(40);
    // 0x48 sets CGRAM address 8, and two data bytes take it to 10. The shift stays 0 although 0x07
    // asked for one with each write: that holds for DDRAM alone.
    QTest::newRow("CGRAM address, writes do not shift")
        << two + QList<int>{0x07, 0x48, Data | 0x1F, Data | 0x11} << 10 << true << 0 << line(40)
        << line(40);
    // 0x7F is CGRAM address 63. The first write wraps the counter to 0, the second takes it to 1.
    // Data on its own is a data byte of zero.
    QTest::newRow("CGRAM address wraps at 64") << two + QList<int>{0x7F, Data, Data} << 1 << true
                                               << 0 << line(40) << line(40);
    QTest::newRow("DDRAM address after CGRAM") << two + QList<int>{0x40, 0xC5} << 0x45 << false
                                               << 0 << line(40) << line(40);
    QTest::newRow("0x00 does nothing") << two + text("a") + QList<int>{0x00} << 1 << false << 0
                                       << line(40, {{0, 'a'}}) << line(40);
    // With one line the addresses run from 0x00 to 0x4F without a gap. The "x" at 0x4F is at
    // column 79, beyond the 40 compared, so just the "y" shows. The empty second line is not
    // compared in this mode.
    QTest::newRow("one line: 0x4F runs on to 0x00")
        << OneLineSetup + QList<int>{0x80 | 0x4F} + text("xy") << 1 << false << 0
        << line(40, {{0, 'y'}}) << QByteArray();
    // 0x27 is no end of line here: the "y" goes to 0x28, column 40, just past the cells compared.
    QTest::newRow("one line: 0x27 runs on to 0x28")
        << OneLineSetup + QList<int>{0x80 | 0x27} + text("xy") << 0x29 << false << 0
        << line(40, {{39, 'x'}}) << QByteArray();
}

void TestHd44780::instructionEffects()
{
    QFETCH(QList<int>, bytes);
    QFETCH(int, addressCounter);
    QFETCH(bool, cgram);
    QFETCH(int, shift);
    QFETCH(QByteArray, line1);
    QFETCH(QByteArray, line2);

    Hd44780 lcd;
    feed(lcd, bytes);
    const Hd44780::State &s = lcd.state();
    // Checked first, since a byte lost to the busy rule would make the results below say nothing
    // about the instructions.
    QCOMPARE(s.lostInstructions, 0u);
    QCOMPARE(int(s.addressCounter), addressCounter);
    QCOMPARE(s.addressed == Hd44780::Memory::Cgram, cgram);
    QCOMPARE(s.displayShift, shift);
    QCOMPARE(codes(lcd, 0, 40), line1);
    if (s.twoLines)
        QCOMPARE(codes(lcd, 1, 40), line2);
    else
        QVERIFY(!lcd.addressAt(1, 0)); // one-line mode: the second line shows nothing
}

void TestHd44780::clearDisplaySetsIncrementAndKeepsShiftMode()
{
    Hd44780 lcd;
    // 0x05 is entry mode with the shift bit but without the increment. The writes and 0x1C then
    // move the address and the display, so the clear, 0x01, has something to reset in each of the
    // checks below, except the shift mode, which it must leave on.
    feed(lcd, TwoLineSetup + QList<int>{0x05} + text("ab") + QList<int>{0x1C, 0x01});
    const Hd44780::State &s = lcd.state();
    QCOMPARE(int(s.addressCounter), 0);
    QCOMPARE(s.displayShift, 0);
    QVERIFY(s.increment);
    QVERIFY(s.shiftOnWrite);
    QCOMPARE(codes(lcd, 0, 40), line(40));
}

void TestHd44780::cgramCharacters()
{
    const CellRows bell = rows({0x04, 0x0E, 0x0E, 0x0E, 0x1F, 0x00, 0x04, 0x00});
    // The product comes before the OR: 0x40 | 24 is 0x58, the CGRAM address of the first of
    // character 3's eight rows. The writes below then count on through the rest.
    QList<int> define{0x40 | 3 * 8};
    for (std::uint8_t r : bell)
        define << (Data | 0xE0 | r); // the three high bits are stored but not shown
    Hd44780 lcd;
    // 0x80 goes back to DDRAM. Without it the codes 3 and 11 would be stored as further rows of
    // dots in CGRAM and not as characters on the display.
    feed(lcd, TwoLineSetup + define + QList<int>{0x80, Data | 3, Data | 11});

    // The first row of the bell, 0x04, was sent as 0xE4 and is kept whole; cellDots() below gives
    // it without the high bits.
    QCOMPARE(int(lcd.state().cgram[3 * 8]), 0xE4);
    QCOMPARE(lcd.cellDots(0, 0, 0ns), bell);
    QCOMPARE(lcd.cellDots(0, 1, 0ns), bell); // 11 shows CGRAM character 3 too
}

void TestHd44780::glyphs_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<CellRows>("dots");
    QTest::newRow("space") << 0x20 << Blank;
    QTest::newRow("A") << 0x41 << rows({0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00});
    QTest::newRow("yen sign, not a backslash") << 0x5C << rows({0x11, 0x0A, 0x1F, 0x04, 0x1F, 0x04, 0x04, 0x00});
    QTest::newRow("arrow right, not a tilde") << 0x7E << rows({0x00, 0x04, 0x02, 0x1F, 0x02, 0x04, 0x00, 0x00});
    QTest::newRow("arrow left") << 0x7F << rows({0x00, 0x04, 0x08, 0x1F, 0x08, 0x04, 0x00, 0x00});
    QTest::newRow("0x10, none") << 0x10 << Blank;
    QTest::newRow("0x80, none") << 0x80 << Blank;
    QTest::newRow("0xA0, none") << 0xA0 << Blank;
    QTest::newRow("katakana a") << 0xB1 << rows({0x1F, 0x01, 0x05, 0x06, 0x04, 0x04, 0x08, 0x00});
    QTest::newRow("katakana n") << 0xDD << rows({0x00, 0x18, 0x00, 0x01, 0x01, 0x02, 0x1C, 0x00});
    // The last row is not empty: the stem of the letter reaches into the row the cursor uses,
    // which the other characters of these rows leave free, except for the full block 0xFF.
    QTest::newRow("p, with its descender") << 0xF0 << rows({0x00, 0x00, 0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10});
    QTest::newRow("0xFE, none") << 0xFE << Blank;
    QTest::newRow("0xFF, every dot") << 0xFF << Block;
}

void TestHd44780::glyphs()
{
    QFETCH(int, code);
    QFETCH(CellRows, dots);
    // Asks a new controller for the glyph by code, without DDRAM, address or display state. The
    // codes in the table are all 0x10 or above, so none depends on what CGRAM holds.
    QCOMPARE(Hd44780().glyph(std::uint8_t(code)), dots);
}

// Every code of the ROM: a character drawn wherever the table has one, nothing where it has
// none, and the cursor's row left free but for the descenders of 0xE0-0xFF.
void TestHd44780::wholeRom()
{
    // The space at 0x20 counts as without a character, as it has no dots. The ranges include both
    // their ends.
    const auto hasNoCharacter = [](int code) {
        return (code >= 0x10 && code <= 0x20) || (code >= 0x80 && code <= 0xA0) || code == 0xFE;
    };
    // Collects the wrong codes in hexadecimal, so that one failed run names them all and does not
    // stop at the first.
    QStringList wrong;
    // Starts at 0x10, as lower codes show CGRAM characters. The counter is an int because a byte
    // could never exceed 0xFF, and the loop would not end.
    for (int code = 0x10; code <= 0xFF; ++code) {
        const CellRows glyph = dio::sim::romGlyph(std::uint8_t(code));
        const bool blank = glyph == Blank;
        // Two separate conditions: dots exactly where a character is expected, and below 0xE0
        // nothing in the bottom row.
        if (blank != hasNoCharacter(code) || (code < 0xE0 && glyph[7] != 0))
            wrong << QString::number(code, 16);
    }
    QCOMPARE(wrong, QStringList());
}

void TestHd44780::cursorAndBlink_data()
{
    QTest::addColumn<int>("displayControl");
    QTest::addColumn<Nanoseconds>("time");
    QTest::addColumn<CellRows>("atCursor");
    QTest::addColumn<CellRows>("beside");

    const CellRows a = dio::sim::romGlyph('A');
    CellRows aUnderlined = a;
    // The cursor is a full bottom row. The "A" has no dots there, so replacing the row gives the
    // same as adding to it.
    aUnderlined[7] = 0x1F;
    // Just past one interval, so in the second: the blinking cell shows the block in the first
    // interval and its character in the second.
    const Nanoseconds secondInterval = Hd44780::BlinkInterval + 1ms;
    // 0x0B has the cursor and blink bits but not 0x04, so with the display off neither of them may
    // show.
    QTest::newRow("display off") << 0x0B << 0ns << Blank << Blank;
    QTest::newRow("no cursor") << 0x0C << 0ns << a << a;
    QTest::newRow("cursor") << 0x0E << 0ns << aUnderlined << a;
    QTest::newRow("blink, block shown") << 0x0D << 0ns << Block << a;
    QTest::newRow("blink, character shown") << 0x0D << secondInterval << a << a;
    QTest::newRow("cursor and blink, character shown") << 0x0F << secondInterval << aUnderlined << a;
}

void TestHd44780::cursorAndBlink()
{
    QFETCH(int, displayControl);
    QFETCH(Nanoseconds, time);
    QFETCH(CellRows, atCursor);
    QFETCH(CellRows, beside);

    Hd44780 lcd;
    // "AA" leaves the address at 2; 0x10 moves it back to 1, onto the second "A". The first one
    // then shows that cursor and blinking touch no other cell.
    feed(lcd, TwoLineSetup + text("AA") + QList<int>{0x10, displayControl});
    QCOMPARE(int(lcd.state().addressCounter), 1);
    QCOMPARE(lcd.cellDots(0, 1, time), atCursor);
    QCOMPARE(lcd.cellDots(0, 0, time), beside);
}

// On a module past its initialisation, unless a row says "just powered on".
void TestHd44780::busyRule_data()
{
    QTest::addColumn<bool>("justPoweredOn");
    QTest::addColumn<QList<int>>("bytes");
    QTest::addColumn<QList<Nanoseconds>>("times");
    QTest::addColumn<QList<bool>>("taken");

    const Nanoseconds clear = Hd44780::ClearOrHomeTime;
    const Nanoseconds instruction = Hd44780::InstructionTime;
    const int a = Data | 'A';
    QTest::newRow("after clear, on time") << false << QList<int>{0x01, a} << QList<Nanoseconds>{0ns, clear}
                                          << QList<bool>{true, true};
    QTest::newRow("after clear, 1 ns early") << false << QList<int>{0x01, a}
                                             << QList<Nanoseconds>{0ns, clear - 1ns}
                                             << QList<bool>{true, false};
    QTest::newRow("after return home, 1 ns early") << false << QList<int>{0x02, a}
                                                   << QList<Nanoseconds>{0ns, clear - 1ns}
                                                   << QList<bool>{true, false};
    QTest::newRow("after function set, on time") << false << QList<int>{0x38, 0x0C}
                                                 << QList<Nanoseconds>{0ns, instruction}
                                                 << QList<bool>{true, true};
    QTest::newRow("after a data write, 1 ns early") << false << QList<int>{a, a}
                                                    << QList<Nanoseconds>{0ns, instruction - 1ns}
                                                    << QList<bool>{true, false};
    // The second byte comes at 10 us and is lost. The third comes one instruction time after the
    // first, and would be refused had the lost one started a wait of its own.
    QTest::newRow("a lost instruction does not extend the wait") << false
        << QList<int>{0x38, 0x0C, 0x0C} << QList<Nanoseconds>{0ns, 10us, instruction}
        << QList<bool>{true, false, true};
    // The gaps are 4100 us after the first function set, 100 us after the second, 40 us after
    // ordinary instructions and 1600 us after the clear, from 4280 to 5880. No byte may be lost at
    // this pace.
    QTest::newRow("just powered on: the panel's pacing") << true
        << QList<int>{0x30, 0x30, 0x30, 0x38, 0x01, 0x06, a}
        << QList<Nanoseconds>{0us, 4100us, 4200us, 4240us, 4280us, 5880us, 5920us}
        << QList<bool>{true, true, true, true, true, true, true};

    const Nanoseconds first = Hd44780::FirstFunctionSetTime;
    const Nanoseconds second = Hd44780::SecondFunctionSetTime;
    QTest::newRow("just powered on: the first function set, 1 ns early") << true
        << QList<int>{0x30, 0x30} << QList<Nanoseconds>{0ns, first - 1ns} << QList<bool>{true, false};
    QTest::newRow("just powered on: the second function set, 1 ns early") << true
        << QList<int>{0x30, 0x30, 0x30} << QList<Nanoseconds>{0ns, first, first + second - 1ns}
        << QList<bool>{true, true, false};
    QTest::newRow("just powered on: the third takes the usual time") << true
        << QList<int>{0x30, 0x30, 0x30, 0x0C}
        << QList<Nanoseconds>{0ns, first, first + second, first + second + instruction}
        << QList<bool>{true, true, true, true};
    // The long first wait does not need 0x30: 0x38 is a function set as well, so the usual
    // instruction time after it is too short.
    QTest::newRow("just powered on: any function set is the first") << true
        << QList<int>{0x38, 0x0C} << QList<Nanoseconds>{0ns, instruction} << QList<bool>{true, false};
    // The clear is no function set, so the 0x30 after it is still the first and needs the long
    // wait, within which the 0x0C is lost.
    QTest::newRow("just powered on: another instruction first") << true
        << QList<int>{0x01, 0x30, 0x0C} << QList<Nanoseconds>{0ns, clear, clear + instruction}
        << QList<bool>{true, true, false};
    // The second 0x30 comes too early and is lost, so the third one is taken as the second. Were
    // the lost one counted, it would be the third, with only the usual wait, and the 0x0C at the
    // end would be taken.
    QTest::newRow("just powered on: a lost function set is not counted") << true
        << QList<int>{0x30, 0x30, 0x30, 0x0C}
        << QList<Nanoseconds>{0ns, first - 1us, first, first + second - 1ns}
        << QList<bool>{true, false, true, false};
}

void TestHd44780::busyRule()
{
    QFETCH(bool, justPoweredOn);
    QFETCH(QList<int>, bytes);
    QFETCH(QList<Nanoseconds>, times);
    QFETCH(QList<bool>, taken);

    Hd44780 lcd;
    // Three function sets use up the two slow ones, so the waits that follow are the usual ones.
    // feed() gives back a time when the last of them is done, so the first byte of the row finds
    // the controller free.
    const Nanoseconds start = justPoweredOn ? 1s : feed(lcd, {0x30, 0x30, 0x30}, 1s);
    std::uint64_t lost = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // A copy, not a reference: it must keep the state from before the write for the comparison
        // with a refused one.
        const Hd44780::State before = lcd.state();
        QCOMPARE(lcd.write(bytes[i] & Data, std::uint8_t(bytes[i]), start + times[i]), taken[i]);
        if (!taken[i]) {
            ++lost;
            // A refused write may change nothing but the count of losses: no memory, no address,
            // no end of the wait. Comparing the whole state covers all of these at once.
            Hd44780::State unchanged = before;
            unchanged.lostInstructions = lost;
            QCOMPARE(lcd.state(), unchanged);
        }
    }
    QCOMPARE(lcd.state().lostInstructions, lost);
}

void TestHd44780::busyNearTheLimitsOfTime_data()
{
    QTest::addColumn<Nanoseconds>("time");

    // The wait ends exactly at the latest time that can be expressed, so this is the last case
    // whose sum still fits.
    QTest::newRow("a clear's time before the latest") << Nanoseconds::max() - Hd44780::ClearOrHomeTime;
    QTest::newRow("1 us before the latest") << Nanoseconds::max() - 1us;
    QTest::newRow("the latest time") << Nanoseconds::max();
}

// A clear display near the end of time keeps the module busy from then on: its end of busy
// is held at the latest time rather than wrapping round into the past.
void TestHd44780::busyNearTheLimitsOfTime()
{
    QFETCH(Nanoseconds, time);

    Hd44780 lcd;
    QVERIFY(lcd.write(false, 0x01, time));
    QVERIFY(lcd.state().busyUntil >= time);
    // At the latest time itself there is no later moment to test, and adding 1 ns would overflow.
    if (time < Nanoseconds::max()) {
        QVERIFY(lcd.isBusy(time));
        QVERIFY(!lcd.write(true, 'A', time + 1ns));
        QCOMPARE(lcd.state().lostInstructions, 1u);
    }
}

void TestHd44780::cellsOutsideTheDisplayShowNothing_data()
{
    QTest::addColumn<QList<int>>("setup");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("shown"); // the cell shows the 'A' written at its address

    const QList<int> shiftedLeft{0x18}; // the display moved left by one place
    // The extremes of int reach the sums inside the controller: the largest column plus a shift of
    // 1 does not fit into an int, so the range has to be checked before anything is added.
    const int last = std::numeric_limits<int>::max();
    const int first = std::numeric_limits<int>::min();
    QTest::newRow("two lines, line 1 last column") << TwoLineSetup << 0 << 39 << true;
    QTest::newRow("two lines, line 2 last column") << TwoLineSetup << 1 << 39 << true;
    QTest::newRow("two lines, column 40") << TwoLineSetup << 0 << 40 << false;
    QTest::newRow("two lines, column -1") << TwoLineSetup << 0 << -1 << false;
    // The second line starts at 0x40, and one cell before it would be 0x3F, an address in the gap;
    // it must not be taken for a cell.
    QTest::newRow("two lines, line 2 column -1") << TwoLineSetup << 1 << -1 << false;
    QTest::newRow("two lines, line 3") << TwoLineSetup << 2 << 0 << false;
    QTest::newRow("two lines, line -1") << TwoLineSetup << -1 << 0 << false;
    QTest::newRow("two lines shifted, largest column") << TwoLineSetup + shiftedLeft << 0 << last << false;
    QTest::newRow("two lines, smallest column") << TwoLineSetup << 0 << first << false;
    QTest::newRow("two lines, largest line") << TwoLineSetup << last << 0 << false;
    // One line has 80 cells, columns 0 to 79, where each of two lines has 40.
    QTest::newRow("one line, column 80") << OneLineSetup << 0 << 80 << false;
    QTest::newRow("one line shifted, largest column") << OneLineSetup + shiftedLeft << 0 << last << false;
    QTest::newRow("one line, line 2") << OneLineSetup << 1 << 0 << false;
}

// Every cell of both lines holds an 'A'; a cell outside the display shows nothing, and has
// no address and a blank code.
void TestHd44780::cellsOutsideTheDisplayShowNothing()
{
    QFETCH(QList<int>, setup);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, shown);

    Hd44780 lcd;
    QList<int> everyCell;
    for (int i = 0; i < Hd44780::DdramSize; ++i)
        everyCell << (Data | 'A');
    // The cells are filled in two-line mode from address 0, where the counter runs from 0x27 on to
    // 0x40 and so reaches both lines. The row's setup comes last: it turns the display on, chooses
    // the lines and shifts, and leaves the characters in place.
    feed(lcd, QList<int>{0x38, 0x80} + everyCell + setup);

    const CellRows a = dio::sim::romGlyph('A');
    QCOMPARE(lcd.cellDots(line, column, 0ns), shown ? a : Blank);
    QCOMPARE(lcd.addressAt(line, column).has_value(), shown);
}

void TestHd44780::fourBitInterface()
{
    Hd44780 lcd;
    // 0x20 on the 8-bit bus: function set, 4-bit interface. Then 0x28 in two halves
    // (4-bit, two lines) and 'H' in two halves.
    feed(lcd, {0x20, 0x20, 0x80, DisplayOn & 0xF0, (DisplayOn & 0x0F) << 4,
               Data | ('H' & 0xF0), Data | ('H' << 4 & 0xF0)});
    // The first 0x20 is taken whole, as the bus still has 8 bits; from then on two bytes make one,
    // the upper half first. 0x28 arrives as 0x20 and 0x80, 0x0C as 0x00 and 0xC0, and 'H', 0x48,
    // as 0x40 and 0x80.
    QVERIFY(!lcd.state().eightBit);
    QVERIFY(lcd.state().twoLines);
    QVERIFY(lcd.state().displayOn);
    QCOMPARE(codes(lcd, 0, 2), QByteArray("H "));

    // Half a byte taken, then the initialisation by instruction: 0x30 three times brings the
    // interface back to 8 bits whatever half it was waiting for.
    feed(lcd, {0x50, 0x30, 0x30, 0x30, TwoLines8Bit, 0x81, Data | 'i'}, 1s);
    // The waiting half of 0x50 joins the first 0x30 to 0x53, a CGRAM address. The next two make
    // 0x33, a function set with the 8-bit flag, so 0x38 is then read whole. 0x81 leaves CGRAM and
    // puts the "i" beside the "H", which is still there.
    QVERIFY(lcd.state().eightBit);
    QVERIFY(!lcd.state().highNibble);
    QCOMPARE(codes(lcd, 0, 2), QByteArray("Hi"));
    QCOMPARE(lcd.state().lostInstructions, 0u);
}

void TestHd44780::boardTakesTheByteWhenEFalls_data()
{
    QTest::addColumn<QList<quint32>>("portCSteps"); // the levels of RS, E and R/W in turn
    QTest::addColumn<quint32>("outputs");
    QTest::addColumn<QByteArray>("shown");
    QTest::addColumn<bool>("transfer");

    const quint32 all = dio::sim::AllLines;
    const quint32 rs = LcdBoard::RsLine;
    const quint32 e = LcdBoard::ELine;
    const quint32 rw = LcdBoard::RwLine;
    // RS is set before E rises and stays until E has fallen, so the byte is taken as a character.
    // The data lines hold 'A' through all the steps.
    QTest::newRow("character: RS, E up, E down") << QList<quint32>{rs, rs | e, rs} << all
                                                 << QByteArray("A") << true;
    QTest::newRow("E rising alone takes nothing") << QList<quint32>{rs, rs | e} << all
                                                  << QByteArray(" ") << false;
    QTest::newRow("R/W high: no write") << QList<quint32>{rs | rw, rs | rw | e, rs | rw} << all
                                        << QByteArray(" ") << false;
    // With RS low the same 0x41 sets CGRAM address 1. The display stays blank, yet a transfer took
    // place, which is why it has a column of its own.
    QTest::newRow("RS low: an instruction (0x41 sets CGRAM address)")
        << QList<quint32>{0, e, 0} << all << QByteArray(" ") << true;
    // The mask leaves out the lines of port C, so the levels written there do not reach the
    // module, and no falling E can be seen.
    QTest::newRow("port C an input: E never rises") << QList<quint32>{rs, rs | e, rs}
                                                    << quint32(0x00FFFF) << QByteArray(" ") << false;
}

void TestHd44780::boardTakesTheByteWhenEFalls()
{
    QFETCH(QList<quint32>, portCSteps);
    QFETCH(quint32, outputs);
    QFETCH(QByteArray, shown);
    QFETCH(bool, transfer);

    LcdBoard board;
    Nanoseconds now = 0ns;
    // Each byte is put on the lines with E high and taken when E falls 1 us later. The 5 ms
    // between them cover the slow first function set. Each call advances the clock and passes on
    // the new time.
    for (int setup : TwoLineSetup) {
        board.takeLines(dio::sim::AllLines, quint32(setup) | LcdBoard::ELine, now += 5ms);
        board.takeLines(dio::sim::AllLines, quint32(setup), now += 1us);
    }
    // Read after the setup, whose own transfers would otherwise count as the row's.
    const std::uint64_t revision = board.revision();
    for (quint32 portC : portCSteps)
        board.takeLines(outputs, 'A' | portC, now += 1ms);
    QCOMPARE(codes(board.controller(), 0, 1), shown);
    QCOMPARE(board.revision() > revision, transfer);
    QCOMPARE(board.controller().state().lostInstructions, 0u);
}

void TestHd44780::onTheSimulatedCard()
{
    Nanoseconds now = 1s;
    // The card asks this function for the time, so the test moves the clock by changing `now`,
    // which is declared first in order to outlive the card.
    dio::sim::SimCard card([&now] { return now; });
    card.plug(0, std::make_unique<LcdBoard>());
    // The card owns the board now, so the reference is good only while the card lives. board()
    // does not return the LCD type, hence the cast.
    const auto &lcd = static_cast<const LcdBoard *>(card.board(0))->controller();
    // Writes a byte as a program would: the value on port 0, then E, 0x40, up and down on port 2,
    // with `rs` unchanged in both steps. The 40 us beforehand let the previous instruction finish,
    // so calls can follow each other directly.
    const auto strobe = [&](int rs, int value) {
        now += 40us;
        card.writePort(0, value);
        card.writePort(2, rs | 0x40);
        card.writePort(2, rs);
    };
    card.open();
    strobe(0, 0x30); // the initialisation by instruction: the first two function sets are slow
    now += Hd44780::FirstFunctionSetTime;
    strobe(0, 0x30);
    now += Hd44780::SecondFunctionSetTime;
    // The 0x38 that opens the list is the third function set, so from here the 40 us in strobe()
    // are enough.
    for (int instruction : TwoLineSetup)
        strobe(0, instruction);
    strobe(0x20, 'O');
    strobe(0x20, 'K');
    strobe(0x20, 318); // the bus is 8 bits wide: 318 arrives as 0x3E, '>'
    QCOMPARE(codes(lcd, 0, 4), QByteArray("OK> "));
    QCOMPARE(lcd.state().lostInstructions, 0u);

    now += 36us; // the previous write is still executing
    // Written out, since strobe() would first add its 40 us and the module would be ready. 0x60 is
    // E together with RS, and 0x20 lets E fall while RS stays.
    card.writePort(0, 'X');
    card.writePort(2, 0x60);
    card.writePort(2, 0x20);
    // The strobe was seen, but the byte was refused and counted: the "X" is missing from the
    // display, and the blank after ">" is still there.
    QCOMPARE(lcd.state().lostInstructions, 1u);
    QCOMPARE(codes(lcd, 0, 4), QByteArray("OK> "));
}

// No application object is created: the times come from the tests themselves, and nothing here
// uses an event loop or a window.
QTEST_APPLESS_MAIN(TestHd44780)
#include "tst_hd44780.moc"

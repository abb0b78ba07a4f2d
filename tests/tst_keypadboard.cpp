// The keypad model: which row each held key connects to which column, the two ways of holding
// a key, what counts as a visible change, and the rows read through the simulated card.

#include "cards/sim/boards/keypadboard.h"
#include "cards/sim/simcard.h"

#include <QtTest>

#include <map>
#include <set>

using dio::sim::KeypadBoard;

namespace {

// Port B takes bits 8 to 15 of the line word, so its five lowest lines are 0x1F << 8.
constexpr std::uint32_t ColumnLines = 0x1F00; // PB0-PB4

// The chip driving `highColumns` high among the five column lines, all of them outputs.
void driveColumns(KeypadBoard &keypad, std::uint8_t highColumns)
{
    // Columns left out of highColumns are still outputs, driven low rather than floating. A value
    // of 0x04 becomes 0x0400, which is PB2 high.
    keypad.takeLines(ColumnLines, std::uint32_t(highColumns) << 8, {});
}

int key(const char *legend)
{
    // An unknown legend gives -1, which press() ignores, so a misspelt legend holds no key and
    // raises no error of its own.
    return KeypadBoard::keyIndex(legend);
}

} // namespace

class TestKeypadBoard : public QObject {
    Q_OBJECT

private slots:
    void heldKeyConnectsItsColumnToItsRow_data();
    void heldKeyConnectsItsColumnToItsRow();
    void everyKeyHasItsLegends();
    void rowsOfSeveralKeys_data();
    void rowsOfSeveralKeys();
    void onlyAColumnDrivenHighReachesTheRows_data();
    void onlyAColumnDrivenHighReachesTheRows();
    void latchHoldsAKeyUntilLetUp();
    void revisionGrowsOnlyWhenTheHeldKeysChange();
    void keysOutsideTheTableAreIgnored();
    void rowsReadThroughTheSimulatedCard();
};

void TestKeypadBoard::heldKeyConnectsItsColumnToItsRow_data()
{
    QTest::addColumn<QString>("legend");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("row");

    // The keypad's wiring: column line on port B, row line on port A.
    const struct {
        const char *legend;
        int column;
        int row;
    } wiring[] = {
        {"1", 0x02, 0x10}, {"2", 0x02, 0x08}, {"3", 0x02, 0x04}, {"ENTER", 0x02, 0x01}, {"SHIFT", 0x02, 0x02},
        {"0", 0x01, 0x08}, {"SP", 0x01, 0x04}, {"BS", 0x01, 0x02}, {".", 0x01, 0x10},
        {"4", 0x04, 0x10}, {"5", 0x04, 0x08}, {"6", 0x04, 0x04}, {"[->", 0x04, 0x01}, {"*", 0x04, 0x02},
        {"7", 0x08, 0x10}, {"8", 0x08, 0x08}, {"9", 0x08, 0x04}, {"ESC", 0x08, 0x02}, {"[<-", 0x08, 0x01},
        {"F1", 0x10, 0x10}, {"F2", 0x10, 0x08}, {"F3", 0x10, 0x04}, {"F4", 0x10, 0x02}, {"F5", 0x10, 0x01},
    };
    // The wiring is written out here instead of being read from KeypadBoard::keys(), so a wrong
    // entry in the board's own table fails a row. Each value is a single bit within its port: "5"
    // is 0x04 and 0x08, PB2 and PA3.
    for (const auto &place : wiring)
        QTest::newRow(place.legend) << QString::fromLatin1(place.legend) << place.column << place.row;
}

void TestKeypadBoard::heldKeyConnectsItsColumnToItsRow()
{
    QFETCH(QString, legend);
    QFETCH(int, column);
    QFETCH(int, row);
    KeypadBoard keypad;
    // The text behind qPrintable lives only until the end of this statement, which is enough
    // because key() looks it up at once.
    keypad.press(key(qPrintable(legend)));
    // Drives the five columns one at a time. The rows must answer in the key's own column and be
    // empty in the other four.
    for (int driven = 0x01; driven <= 0x10; driven <<= 1) {
        driveColumns(keypad, std::uint8_t(driven));
        QCOMPARE(keypad.drivenLines(), driven == column ? std::uint32_t(row) : 0u);
    }
}

void TestKeypadBoard::everyKeyHasItsLegends()
{
    QCOMPARE(int(KeypadBoard::keys().size()), 24);
    const std::map<std::string_view, std::string_view> shifted{
        {".", "/"}, {"*", ":"}, {"F1", "MENU"}, {"F2", "START"}, {"F3", "STOP"}, {"F4", "TRM"}, {"F5", "RCV"}};
    std::set<std::pair<int, int>> crossings;
    for (const KeypadBoard::Key &k : KeypadBoard::keys()) {
        const auto second = shifted.find(k.legend);
        // A key without a second legend must have an empty one, not a copy of its first.
        QCOMPARE(k.shiftedLegend, second == shifted.end() ? std::string_view() : second->second);
        // The set drops duplicates, so a size of 24 proves that no two keys share a crossing. Five
        // columns by five rows make 25, which leaves exactly one crossing free.
        crossings.insert({k.column, k.row});
    }
    QCOMPARE(int(crossings.size()), 24);
    QVERIFY(!crossings.count({0x01, 0x01})); // the one crossing without a key
}

void TestKeypadBoard::rowsOfSeveralKeys_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");

    // Keys in the same column combine by OR: 0x10 for "1" and 0x04 for "3" give 0x14.
    QTest::newRow("two in the driven column") << QStringList{"1", "3"} << 0x02 << 0x14;
    QTest::newRow("one in another column") << QStringList{"4", "1"} << 0x02 << 0x10;
    QTest::newRow("shift and a function key, shift's column") << QStringList{"SHIFT", "F1"} << 0x02 << 0x02;
    QTest::newRow("shift and a function key, F-keys' column") << QStringList{"SHIFT", "F1"} << 0x10 << 0x10;
    // 0x12 drives the columns of SHIFT and F5, whose rows 0x02 and 0x01 give 0x03. "7" sits in
    // column 0x08, which is low, and adds nothing.
    QTest::newRow("two columns driven at once") << QStringList{"SHIFT", "F5", "7"} << 0x12 << 0x03;
    QTest::newRow("nothing held") << QStringList{} << 0x1F << 0;
}

void TestKeypadBoard::rowsOfSeveralKeys()
{
    QFETCH(QStringList, held);
    QFETCH(int, columns);
    QFETCH(int, rows);
    KeypadBoard keypad;
    for (const QString &legend : held)
        keypad.press(key(qPrintable(legend)));
    driveColumns(keypad, std::uint8_t(columns));
    QCOMPARE(keypad.drivenLines(), std::uint32_t(rows));
}

void TestKeypadBoard::onlyAColumnDrivenHighReachesTheRows_data()
{
    QTest::addColumn<quint32>("outputs");
    QTest::addColumn<quint32>("levels");
    QTest::addColumn<quint32>("rows");

    QTest::newRow("driven high") << quint32(ColumnLines) << quint32(0x0400) << quint32(0x08);
    QTest::newRow("driven low") << quint32(ColumnLines) << quint32(0) << quint32(0);
    QTest::newRow("port B an input, level high") << quint32(0) << quint32(0x0400) << quint32(0);
    // All lines are outputs here, but the high ones are PA0-PA7 and PB5-PB7. PB2, the column of
    // the held key, is low, so its row must stay low.
    QTest::newRow("PB5-PB7 and port A driven high") << quint32(0xFFFFFF) << quint32(0x00E0FF) << quint32(0);
}

void TestKeypadBoard::onlyAColumnDrivenHighReachesTheRows()
{
    QFETCH(quint32, outputs);
    QFETCH(quint32, levels);
    QFETCH(quint32, rows);
    KeypadBoard keypad;
    keypad.press(key("5")); // column PB2, row PA3
    keypad.takeLines(outputs, levels, {});
    QCOMPARE(keypad.drivenLines(), rows);
}

void TestKeypadBoard::latchHoldsAKeyUntilLetUp()
{
    KeypadBoard keypad;
    const int shift = key("SHIFT");
    const int f1 = key("F1");
    // A key can be held by the button and by the latch independently. It counts as held while
    // either one lasts, and isLatched() tells the two apart.
    keypad.toggleLatch(shift);
    keypad.press(f1);
    QVERIFY(keypad.isHeld(shift) && keypad.isLatched(shift));
    QVERIFY(keypad.isHeld(f1) && !keypad.isLatched(f1));

    // A press and release on a latched key leaves it latched.
    keypad.press(shift);
    keypad.release(shift);
    keypad.release(f1);
    QVERIFY(keypad.isHeld(shift));
    QVERIFY(!keypad.isHeld(f1));

    // Let up while the button still holds it: held until the button is released too.
    keypad.press(shift);
    keypad.toggleLatch(shift);
    QVERIFY(keypad.isHeld(shift) && !keypad.isLatched(shift));
    keypad.release(shift);
    QVERIFY(!keypad.isHeld(shift));
    // The state must equal a fresh one, so neither kind of hold may leave a trace. No column was
    // driven in this test either.
    QCOMPARE(keypad.state(), KeypadBoard::State{});
}

void TestKeypadBoard::revisionGrowsOnlyWhenTheHeldKeysChange()
{
    KeypadBoard keypad;
    const std::uint64_t start = keypad.revision();
    keypad.press(key("9"));
    keypad.press(key("9"));
    QCOMPARE(keypad.revision(), start + 1);
    driveColumns(keypad, 0x08);
    driveColumns(keypad, 0x10);
    QCOMPARE(keypad.revision(), start + 1); // the scan itself shows nothing on the keypad
    // Releasing a key that nobody holds changes nothing, so the count must stay where it was.
    keypad.release(key("8"));
    QCOMPARE(keypad.revision(), start + 1);
    // Latching "8" and letting "9" go each change the set of held keys, which takes the count from
    // start + 1 to start + 3.
    keypad.toggleLatch(key("8"));
    keypad.release(key("9"));
    QCOMPARE(keypad.revision(), start + 3);
}

void TestKeypadBoard::keysOutsideTheTableAreIgnored()
{
    KeypadBoard keypad;
    // 24 is the first index past the table, and 31 and 32 lie on either side of the width of a
    // 32-bit mask, where a shift by 32 would be undefined.
    for (int outside : {-1, 24, 31, 32}) {
        keypad.press(outside);
        keypad.toggleLatch(outside);
        QVERIFY(!keypad.isHeld(outside));
    }
    QCOMPARE(keypad.state(), KeypadBoard::State{});
    QCOMPARE(KeypadBoard::keyIndex("F6"), -1);
}

// The panel's wiring: port A input, port B output; reading port A while port B drives a
// column gives the rows of the keys held in that column.
void TestKeypadBoard::rowsReadThroughTheSimulatedCard()
{
    dio::sim::SimCard card([] { return dio::sim::Nanoseconds(0); });
    card.plug(0, std::make_unique<KeypadBoard>());
    auto &keypad = static_cast<KeypadBoard &>(*card.board(0));
    QVERIFY(card.open());
    QVERIFY(card.configure(0, 0x99));

    keypad.press(key("5"));
    keypad.toggleLatch(key("6"));
    keypad.press(key("F3"));
    // The keys were moved on the board directly, so the card needs a refresh to see them.
    card.refresh(0);
    int rows = -1;
    // Selects a column and reads the rows back, one step of a panel's scan. There is no refresh in
    // between, so the write alone must bring the new rows.
    const auto readRows = [&](int column) {
        card.writePort(1, column);
        card.readPort(0, rows);
        return rows;
    };
    // "5" is pressed and "6" is latched, yet both read alike: 0x08 | 0x04 = 0x0C. F3 answers only
    // in column 0x10, and nothing is held in column 0x02.
    QCOMPARE(readRows(0x04), 0x0C);
    QCOMPARE(readRows(0x10), 0x04);
    QCOMPARE(readRows(0x02), 0x00);

    keypad.release(key("5"));
    card.refresh(0);
    // Only "6" is left in this column, kept down by its latch.
    QCOMPARE(readRows(0x04), 0x04);

    QVERIFY(card.configure(0, 0x9B)); // port B an input: no column is driven
    QCOMPARE(readRows(0x04), 0x00);
}

QTEST_APPLESS_MAIN(TestKeypadBoard)
#include "tst_keypadboard.moc"

// The photo-isolator and mixed board models: which lines their inputs drive, which lines their
// outputs follow, when they report a change, and what a panel reads through the simulated card.

#include "cards/sim/boards/mixedboard.h"
#include "cards/sim/boards/photoboard.h"
#include "cards/sim/boards/relayboard.h"
#include "cards/sim/simcard.h"

#include <QtTest>

using dio::sim::MixedBoard8;
using dio::sim::PhotoBoard16;
using dio::sim::SimCard;

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills the table for
// the slot of the same name without the suffix, so a pair must be renamed together. Boards and
// cards are local to the test functions, so no row sees the state another row left.
class TestIoBoards : public QObject {
    Q_OBJECT

private slots:
    void relayNumbersOutsideTheBoardAreOff_data();
    void relayNumbersOutsideTheBoardAreOff();
    void photoInputDrivesItsLine_data();
    void photoInputDrivesItsLine();
    void photoRevisionGrowsOnlyOnChange();
    void photoInputsReachReadsOnlyOnInputPorts_data();
    void photoInputsReachReadsOnlyOnInputPorts();

    void mixedInputDrivesItsLine_data();
    void mixedInputDrivesItsLine();
    void mixedOutputsFollowDrivenPortB_data();
    void mixedOutputsFollowDrivenPortB();
    void mixedRevisionGrowsOnlyOnChange();
    void mixedBoardOnTheCard();
};

void TestIoBoards::relayNumbersOutsideTheBoardAreOff_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<bool>("energised");

    QTest::newRow("K1") << 1 << true;
    QTest::newRow("K16") << 16 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("-1") << -1 << false;
    QTest::newRow("17") << 17 << false;
    // The board must check the range before it turns a number into a bit: 33 gives bit 32, past a
    // 32-bit word, and subtracting 1 from the smallest int overflows.
    QTest::newRow("33") << 33 << false;
    QTest::newRow("smallest int") << std::numeric_limits<int>::min() << false;
    QTest::newRow("largest int") << std::numeric_limits<int>::max() << false;
}

// Every line driven high: K1-K16 are energised, and a relay the board does not have is not.
void TestIoBoards::relayNumbersOutsideTheBoardAreOff()
{
    QFETCH(int, number);
    QFETCH(bool, energised);

    dio::sim::RelayBoard16 board;
    // The first mask says which lines the chip drives and the second gives their levels, so here
    // each line is an output and high.
    board.takeLines(dio::sim::AllLines, dio::sim::AllLines, {});
    QCOMPARE(board.energised(), 0xFFFF);
    QCOMPARE(board.isEnergised(number), energised);
}

void TestIoBoards::photoInputDrivesItsLine_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<quint32>("lines");
    QTest::newRow("IN1 is PA0") << 1 << quint32(0x0001);
    QTest::newRow("IN8 is PA7") << 8 << quint32(0x0080);
    QTest::newRow("IN9 is PB0") << 9 << quint32(0x0100);
    QTest::newRow("IN16 is PB7") << 16 << quint32(0x8000);
    QTest::newRow("IN0 does not exist") << 0 << quint32(0);
    QTest::newRow("IN17 does not exist") << 17 << quint32(0);
    QTest::newRow("negative") << -1 << quint32(0);
}

void TestIoBoards::photoInputDrivesItsLine()
{
    QFETCH(int, number);
    QFETCH(quint32, lines);
    PhotoBoard16 board;
    board.setInput(number, true);
    QCOMPARE(board.drivenLines(), lines);
    // An input the board lacks must stay off even after being switched on, so IN17 gives no lines
    // and reads back false.
    QCOMPARE(board.isInputOn(number), lines != 0);
    board.setInput(number, false);
    QCOMPARE(board.drivenLines(), 0u);
}

void TestIoBoards::photoRevisionGrowsOnlyOnChange()
{
    PhotoBoard16 board;
    const auto start = board.revision();
    board.setInput(5, true);
    board.setInput(5, true);
    QCOMPARE(board.revision(), start + 1);
    // New line levels show nothing on a board that has only inputs, and input 20 does not exist,
    // so neither may count as a change. The only steps are input 5 going on and later off.
    board.takeLines(0xFFFFFF, 0xFFFFFF, {});
    board.setInput(20, true);
    QCOMPARE(board.revision(), start + 1);
    board.setInput(5, false);
    QCOMPARE(board.revision(), start + 2);
}

void TestIoBoards::photoInputsReachReadsOnlyOnInputPorts_data()
{
    QTest::addColumn<int>("connector");
    QTest::addColumn<int>("controlWord");
    QTest::addColumn<bool>("seen");
    QTest::newRow("CN1, all inputs") << 0 << 0x9B << true;
    QTest::newRow("CN2, all inputs") << 1 << 0x9B << true;
    QTest::newRow("CN1, all outputs") << 0 << 0x80 << false;
    QTest::newRow("CN2, all outputs") << 1 << 0x80 << false;
}

// The card reads an output port's latch, so switched inputs must not show through it.
void TestIoBoards::photoInputsReachReadsOnlyOnInputPorts()
{
    QFETCH(int, connector);
    QFETCH(int, controlWord);
    QFETCH(bool, seen);
    SimCard card;
    card.plug(connector, std::make_unique<PhotoBoard16>());
    // The card takes the board over through the unique_ptr, so the test borrows it back. The cast
    // holds because a PhotoBoard16 was plugged into this connector just above.
    auto *board = static_cast<PhotoBoard16 *>(card.board(connector));
    QVERIFY(card.open());
    QVERIFY(card.configure(connector, controlWord));

    board->setInput(3, true);
    board->setInput(16, true);
    // The inputs were switched on the board itself, behind the card's back, so the card has to
    // take up the new levels before it is read.
    card.refresh(connector);

    // Each connector has 24 channels, eight for each port, so CN2 starts at channel 24.
    const int base = 24 * connector;
    for (int bit = 0; bit < 16; ++bit) {
        // Starting from true makes a read that leaves the variable alone fail wherever a low line
        // is expected.
        bool on = true;
        QVERIFY(card.readChannel(base + bit, on));
        // IN3 is PA2 and IN16 is PB7, hence bits 2 and 15. With the ports as outputs both must
        // read low.
        QCOMPARE(on, seen && (bit == 2 || bit == 15));
    }
    // The 16 inputs fill ports A and B, so the first line of port C stays low in either
    // configuration.
    bool portC = true;
    QVERIFY(card.readChannel(base + 16, portC));
    QVERIFY(!portC);
}

void TestIoBoards::mixedInputDrivesItsLine_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<quint32>("lines");
    QTest::newRow("IN1 is PA0") << 1 << quint32(0x01);
    QTest::newRow("IN8 is PA7") << 8 << quint32(0x80);
    QTest::newRow("IN0 does not exist") << 0 << quint32(0);
    QTest::newRow("IN9 does not exist") << 9 << quint32(0);
}

void TestIoBoards::mixedInputDrivesItsLine()
{
    QFETCH(int, number);
    QFETCH(quint32, lines);
    for (auto kind : {MixedBoard8::Outputs::Relays, MixedBoard8::Outputs::SolidState}) {
        MixedBoard8 board(kind);
        board.setInput(number, true);
        QCOMPARE(board.drivenLines(), lines);
        QCOMPARE(board.isInputOn(number), lines != 0);
        // Switching an input must not light an output, whichever kind of output the board carries.
        QCOMPARE(board.state().outputs, 0);
    }
}

void TestIoBoards::mixedOutputsFollowDrivenPortB_data()
{
    QTest::addColumn<quint32>("outputs");
    QTest::addColumn<quint32>("levels");
    QTest::addColumn<int>("expected");
    QTest::newRow("port B driven") << quint32(0xFFFF00) << quint32(0x00A500) << 0xA5;
    QTest::newRow("port B an input floats") << quint32(0xFF00FF) << quint32(0x00FF00) << 0;
    QTest::newRow("port A and C are not outputs") << quint32(0xFFFFFF) << quint32(0xFF00FF) << 0;
    // Only lines that are both driven and high count: 0x000F00 & 0x00FF00 leaves 0x000F00, which
    // is 0x0F once moved down from port B.
    QTest::newRow("half of port B driven") << quint32(0x000F00) << quint32(0x00FF00) << 0x0F;
}

void TestIoBoards::mixedOutputsFollowDrivenPortB()
{
    QFETCH(quint32, outputs);
    QFETCH(quint32, levels);
    QFETCH(int, expected);
    MixedBoard8 board(MixedBoard8::Outputs::SolidState);
    board.takeLines(outputs, levels, {});
    QCOMPARE(board.state(), (MixedBoard8::State{0, std::uint8_t(expected)}));
    // Output n is bit n - 1, so 0xA5 means outputs 1, 3, 6 and 8 are on. Output 9 is off because
    // the board has no such output.
    for (int n = 1; n <= 8; ++n)
        QCOMPARE(board.isOutputOn(n), bool(expected & (1 << (n - 1))));
    QVERIFY(!board.isOutputOn(9));
}

void TestIoBoards::mixedRevisionGrowsOnlyOnChange()
{
    MixedBoard8 board(MixedBoard8::Outputs::Relays);
    const auto start = board.revision();
    board.takeLines(0xFFFF00, 0x000400, {});
    board.takeLines(0xFFFF00, 0x000400, {});
    QCOMPARE(board.revision(), start + 1);
    board.setInput(2, true);
    board.setInput(2, true);
    QCOMPARE(board.revision(), start + 2);
    // An output going off counts like one going on. With output 3 coming on and input 2 switched
    // before it, that makes three steps, the repeated calls adding none.
    board.takeLines(0xFFFF00, 0x000000, {});
    QCOMPARE(board.revision(), start + 3);
}

// What the mixed panels do through the card: 0x90, then inputs read on port A and outputs
// written on port B; zeros written everywhere switch every output off again.
void TestIoBoards::mixedBoardOnTheCard()
{
    SimCard card;
    card.plug(1, std::make_unique<MixedBoard8>(MixedBoard8::Outputs::Relays));
    auto *board = static_cast<MixedBoard8 *>(card.board(1));
    QVERIFY(card.open());
    QVERIFY(card.configure(1, 0x90));

    board->setInput(6, true);
    card.refresh(1);
    bool on = false;
    QVERIFY(card.readChannel(24 + 5, on));
    QVERIFY(on);
    // The variable is still true from the read before, so this also proves that the read stores a
    // low level.
    QVERIFY(card.readChannel(24 + 4, on));
    QVERIFY(!on);

    // Port B of CN2 starts at channel 24 + 8 = 32, so this is PB2, output 3, seen as 0x04. IN6
    // stays on as 0x20.
    QVERIFY(card.writeChannel(32 + 2, true));
    QCOMPARE(board->state(), (MixedBoard8::State{0x20, 0x04}));
    QVERIFY(board->isOutputOn(3));

    // Ports 0 to 2 belong to CN1, where nothing is plugged, and the writes must succeed there too.
    // Port 3 is the board's input port, and writing it must leave IN6 as it was.
    for (int port = 0; port < 6; ++port)
        QVERIFY(card.writePort(port, 0));
    QCOMPARE(board->state().outputs, 0);
    QCOMPARE(board->state().inputs, 0x20);
}

QTEST_APPLESS_MAIN(TestIoBoards)
#include "tst_ioboards.moc"

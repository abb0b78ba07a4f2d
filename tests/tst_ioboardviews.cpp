// The bench views of the photo-isolator and mixed boards: a click flips the input under the
// pointer and hands the new level to the chip at once; anywhere else a click changes nothing.

#include "bench/boardparts.h"
#include "cards/sim/boards/mixedboard.h"
#include "bench/mixedboardview.h"
#include "cards/sim/boards/photoboard.h"
#include "bench/photoboardview.h"
#include "cards/sim/simcard.h"

#include <QtTest>

using dio::sim::MixedBoard8;
using dio::sim::PhotoBoard16;
using dio::sim::SimCard;

namespace {

// Row 0 holds inputs 1 to 8 on both boards. Row 1 holds inputs 9 to 16 on the photo board, but the
// outputs on the mixed one.
QPoint centreOf(int row, int column)
{
    return boardparts::cellRect(row, column).center();
}

} // namespace

class TestIoBoardViews : public QObject {
    Q_OBJECT

private slots:
    void photoClick_data();
    void photoClick();
    void mixedClick_data();
    void mixedClick();
    void pointerShowsWhatCanBeClicked();
};

void TestIoBoardViews::photoClick_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("button");
    QTest::addColumn<quint32>("lines");
    QTest::newRow("IN1") << centreOf(0, 0) << int(Qt::LeftButton) << quint32(0x0001);
    QTest::newRow("IN8") << centreOf(0, 7) << int(Qt::LeftButton) << quint32(0x0080);
    QTest::newRow("IN9") << centreOf(1, 0) << int(Qt::LeftButton) << quint32(0x0100);
    QTest::newRow("IN16") << centreOf(1, 7) << int(Qt::LeftButton) << quint32(0x8000);
    QTest::newRow("right button") << centreOf(0, 0) << int(Qt::RightButton) << quint32(0);
    // A cell is wider than its switch: the centre reacts to a click, while the indicator 30 pixels
    // higher must not.
    QTest::newRow("indicator above IN1") << boardparts::cellRect(0, 0).center() - QPoint(0, 30)
                                         << int(Qt::LeftButton) << quint32(0);
    // The left edge of IN2's cell, 40 pixels down, lies between the two switches, so neither may
    // flip.
    QTest::newRow("gap between IN1 and IN2") << boardparts::cellRect(0, 1).topLeft() + QPoint(0, 40)
                                             << int(Qt::LeftButton) << quint32(0);
    QTest::newRow("margin") << QPoint(2, 2) << int(Qt::LeftButton) << quint32(0);
}

// The connector is programmed as inputs, so a flipped input is read back from the card.
void TestIoBoardViews::photoClick()
{
    QFETCH(QPoint, point);
    QFETCH(int, button);
    QFETCH(quint32, lines);
    SimCard card;
    card.plug(1, std::make_unique<PhotoBoard16>());
    QVERIFY(card.open());
    QVERIFY(card.configure(1, 0x9B));
    PhotoBoardView view(card, 1);
    view.show();

    QTest::mouseClick(&view, Qt::MouseButton(button), {}, point);
    QCOMPARE(static_cast<PhotoBoard16 *>(card.board(1))->inputs(), lines);
    // A port value is never negative, so -1 shows up a read that stored nothing.
    int portA = -1;
    int portB = -1;
    // Connector 1 has ports 3, 4 and 5. No refresh is called after the click, so the view itself
    // must have passed the new level to the card.
    QVERIFY(card.readPort(3, portA));
    QVERIFY(card.readPort(4, portB));
    // The shift binds tighter than the OR, so port B lands above port A: IN9 gives 0 | 1 << 8 =
    // 0x0100.
    QCOMPARE(quint32(portA | portB << 8), lines);

    // A second click at the same point flips the input back. Where the first click missed, the
    // inputs were zero and must stay so.
    QTest::mouseClick(&view, Qt::MouseButton(button), {}, point);
    QCOMPARE(static_cast<PhotoBoard16 *>(card.board(1))->inputs(), 0);
}

void TestIoBoardViews::mixedClick_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<int>("inputs");
    QTest::newRow("IN1") << centreOf(0, 0) << 0x01;
    QTest::newRow("IN8") << centreOf(0, 7) << 0x80;
    // The second row shows outputs, which only the chip may switch, so a click there must leave
    // both halves of the state at zero.
    QTest::newRow("output 1 only shows") << centreOf(1, 0) << 0;
    QTest::newRow("output 8 only shows") << centreOf(1, 7) << 0;
}

void TestIoBoardViews::mixedClick()
{
    QFETCH(QPoint, point);
    QFETCH(int, inputs);
    SimCard card;
    card.plug(0, std::make_unique<MixedBoard8>(MixedBoard8::Outputs::SolidState));
    QVERIFY(card.open());
    QVERIFY(card.configure(0, 0x90));
    MixedBoardView view(card, 0);
    view.show();

    QTest::mouseClick(&view, Qt::LeftButton, {}, point);
    const auto *board = static_cast<MixedBoard8 *>(card.board(0));
    QCOMPARE(board->state(), (MixedBoard8::State{std::uint8_t(inputs), 0}));
    int portA = -1;
    QVERIFY(card.readPort(0, portA));
    QCOMPARE(portA, inputs);
}

void TestIoBoardViews::pointerShowsWhatCanBeClicked()
{
    SimCard card;
    card.plug(0, std::make_unique<MixedBoard8>(MixedBoard8::Outputs::Relays));
    // The card is neither opened nor configured here, so the pointer's shape has to follow from
    // the position alone.
    MixedBoardView view(card, 0);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Both points are in the same column, so only the step from the input row to the output row
    // can change the cursor.
    QTest::mouseMove(&view, centreOf(0, 4));
    QCOMPARE(view.cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(&view, centreOf(1, 4));
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
}

// The views are widgets and need a QApplication, which this macro creates and the appless one does
// not.
QTEST_MAIN(TestIoBoardViews)
#include "tst_ioboardviews.moc"

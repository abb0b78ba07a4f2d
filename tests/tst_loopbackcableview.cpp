// The loopback cable on the bench: the user plugs it into both connectors and takes it out
// again by plugging anything into either; clicks on a wire step through its faults; the check
// run from the bench (a click, or Alt+R) finds exactly the wires the user broke.

#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "cards/sim/boards/loopbackcable.h"
#include "bench/loopbackcableview.h"
#include "cards/sim/boards/relayboard.h"
#include "cards/sim/simcard.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using dio::sim::LoopbackCable;
using Fault = LoopbackCable::Fault;

namespace {

// Looks the kind up by its title, so the tests don't depend on where the cable stands in the list
// of board kinds.
int cableKind()
{
    return boardKindTitled(QStringLiteral("loopback cable"));
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data supplies the rows for the test of the
// same name, and init() and cleanup() run around every row, so each row starts with a new card and
// bench and no wire stays broken from one row to the next.
class TestLoopbackCableView : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pluggedIntoBothConnectorsFromEither_data();
    void pluggedIntoBothConnectorsFromEither();
    void anotherBoardTakesTheCableOutOfBoth_data();
    void anotherBoardTakesTheCableOutOfBoth();
    void clicksStepThroughTheFaults_data();
    void clicksStepThroughTheFaults();
    void theCheckFindsWhatTheUserBroke();

private:
    void chooseOn(int connector, int kind);
    LoopbackCableView *cableView() const;
    void clickWire(int wire, int times = 1);

    // Declared before the bench, which is built on a reference to it, so that default destruction
    // also takes the bench down first.
    std::unique_ptr<dio::sim::SimCard> m_card;
    std::unique_ptr<BenchWindow> m_bench;
};

void TestLoopbackCableView::init()
{
    m_card = std::make_unique<dio::sim::SimCard>();
    m_bench = std::make_unique<BenchWindow>(*m_card);
}

void TestLoopbackCableView::cleanup()
{
    // The bench goes first, while the card it refers to still exists.
    m_bench.reset();
    m_card.reset();
}

// As the user does it: the connector's board list, then the entry.
void TestLoopbackCableView::chooseOn(int connector, int kind)
{
    auto *choice = m_bench->findChild<QComboBox *>(QStringLiteral("boardCN%1").arg(connector + 1));
    QVERIFY(choice);
    // Entry 0 of the list stands for no board, so kinds are shifted by one: kind -1 selects entry
    // 0 and kind 0 selects entry 1. setCurrentIndex() doesn't emit activated(), which Qt keeps for
    // a user's choice, so the signal is emitted by hand.
    choice->setCurrentIndex(kind + 1);
    emit choice->activated(kind + 1);
}

LoopbackCableView *TestLoopbackCableView::cableView() const
{
    // The cable has one view, held at index 0 whichever connector it was chosen on. The result is
    // null when another board's view, or none, is there.
    return dynamic_cast<LoopbackCableView *>(m_bench->view(0));
}

void TestLoopbackCableView::clickWire(int wire, int times)
{
    for (int i = 0; i < times; ++i)
        QTest::mouseClick(cableView(), Qt::LeftButton, {}, LoopbackCableView::wireArea(wire).center());
}

void TestLoopbackCableView::pluggedIntoBothConnectorsFromEither_data()
{
    QTest::addColumn<int>("connector");
    QTest::newRow("chosen on CN1") << 0;
    QTest::newRow("chosen on CN2") << 1;
}

void TestLoopbackCableView::pluggedIntoBothConnectorsFromEither()
{
    QFETCH(int, connector);
    m_bench->plugBoardsFor(QStringLiteral("frm16Relay"));
    chooseOn(connector, cableKind());

    auto *cable = dynamic_cast<LoopbackCable *>(m_card->board(0));
    QVERIFY(cable);
    QVERIFY(m_card->board(1));
    // The far end is checked by name only, while the cast above pins the cable's type at index 0.
    QCOMPARE(m_card->board(1)->name(), "loopback cable");
    QCOMPARE(m_bench->pluggedKind(0), cableKind());
    QCOMPARE(m_bench->pluggedKind(1), cableKind());
    QVERIFY(cableView());
    QVERIFY(!m_bench->view(1));

    // The card carries CN1's lines to CN2 through it.
    QVERIFY(m_card->open());
    QVERIFY(m_card->configure(1, 0x9B));
    QVERIFY(m_card->writePort(2, 0x5A));
    QCOMPARE(m_card->lineLevels(1), 0x5A0000u);
}

void TestLoopbackCableView::anotherBoardTakesTheCableOutOfBoth_data()
{
    QTest::addColumn<int>("connector");
    QTest::addColumn<bool>("relayBoard"); // or nothing
    QTest::newRow("a relay board on CN1") << 0 << true;
    QTest::newRow("a relay board on CN2") << 1 << true;
    QTest::newRow("nothing on CN2") << 1 << false;
}

void TestLoopbackCableView::anotherBoardTakesTheCableOutOfBoth()
{
    QFETCH(int, connector);
    QFETCH(bool, relayBoard);
    chooseOn(0, cableKind());
    QVERIFY(m_card->open());
    // Kind 0 has to be the relay board, as the cast below checks; -1 picks the empty entry.
    chooseOn(connector, relayBoard ? 0 : -1);

    // Connectors are 0 and 1, so this gives the one the user did not touch, which must be emptied
    // too.
    const int other = 1 - connector;
    QCOMPARE(m_card->board(other), nullptr);
    QCOMPARE(m_bench->pluggedKind(other), -1);
    QCOMPARE(m_bench->view(other), nullptr);
    // Casting a null board gives null, so the row that plugs nothing in expects false here and for
    // the view.
    QCOMPARE(bool(dynamic_cast<dio::sim::RelayBoard16 *>(m_card->board(connector))), relayBoard);
    QCOMPARE(bool(m_bench->view(connector)), relayBoard);
}

void TestLoopbackCableView::clicksStepThroughTheFaults_data()
{
    QTest::addColumn<int>("wire");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<Fault>("fault");
    QTest::newRow("one click: stuck at 0") << 0 << 1 << Fault::StuckAt0;
    QTest::newRow("two: stuck at 1") << 8 << 2 << Fault::StuckAt1;
    QTest::newRow("three: open") << 15 << 3 << Fault::Open;
    QTest::newRow("four: shorted to the next") << 16 << 4 << Fault::ShortedToNext;
    QTest::newRow("five: sound again") << 22 << 5 << Fault::None;
    // Wire 23 skips the short, so its cycle is one click shorter: stuck at 0, stuck at 1, open,
    // sound.
    QTest::newRow("the last wire has no next: sound after open") << 23 << 4 << Fault::None;
}

void TestLoopbackCableView::clicksStepThroughTheFaults()
{
    QFETCH(int, wire);
    QFETCH(int, clicks);
    QFETCH(Fault, fault);
    chooseOn(0, cableKind());
    clickWire(wire, clicks);
    const auto *cable = dynamic_cast<LoopbackCable *>(m_card->board(0));
    // A short is recorded on the lower wire only: after four clicks on wire 16, wire 17 still
    // reports no fault.
    for (int other = 0; other < LoopbackCable::WireCount; ++other)
        QCOMPARE(cable->fault(other), other == wire ? fault : Fault::None);
}

// What the README shows: one wire broken on the bench, and the check names its two lines.
void TestLoopbackCableView::theCheckFindsWhatTheUserBroke()
{
    chooseOn(1, cableKind());
    auto *run = cableView()->findChild<QPushButton *>(QStringLiteral("btnRunCheck"));
    auto *summary = cableView()->findChild<QLabel *>(QStringLiteral("lblCheckSummary"));
    QVERIFY(run && summary);

    QTest::mouseClick(run, Qt::LeftButton);
    // Each of the 24 wires counts as two lines, one at each connector.
    QCOMPARE(summary->text(), "All 48 lines pass.");

    // Wire 9 ends stuck at 1 and wire 20 shorted to 21. CN2's lines are numbered from 24, so wire
    // 9 fails as channels 9 and 33, and the short as 20, 21, 44 and 45: six lines.
    clickWire(9, 2);
    clickWire(20, 4);
    // Keyboard shortcuts fire only in an active window, so the bench has to be shown and activated
    // before Alt+R.
    m_bench->show();
    QVERIFY(QTest::qWaitForWindowActive(m_bench.get()));
    QTest::keyClick(m_bench.get(), Qt::Key_R, Qt::AltModifier);
    // A mnemonic presses the button after a short flash.
    QTRY_COMPARE(summary->text(), "6 of 48 lines fail: channel 9 stuck at 1; channel 20 shorted to channel 21; "
                              "channel 21 shorted to channel 20; channel 33 stuck at 1; "
                              "channel 44 shorted to channel 45; channel 45 shorted to channel 44.");
    // The check must leave no outputs enabled on either connector when it ends.
    for (int connector = 0; connector < 2; ++connector)
        QCOMPARE(m_card->chip(connector).outputMask(), 0u);

    // A third click moves wire 9 on to open, which makes the listed result out of date, so the
    // summary must drop it.
    clickWire(9);
    QCOMPARE(summary->text(), "The cable changed: run the check again.");
}

QTEST_MAIN(TestLoopbackCableView)
#include "tst_loopbackcableview.moc"

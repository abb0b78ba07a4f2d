// The bench as assistive technology and the keyboard find it: the LCD's lines read as text in
// the module's own characters, the stepper's rotor and counts as readings, each line monitor
// cell with its direction and level, the loopback cable's wires broken with keys alone and
// through their actions; every board's parts named apart. That changes are announced is
// heard through AT-SPI (tst_atspi), since only a platform's bridge turns announcing on.

#include "tests/support/accessiblenaming.h"

#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "bench/linemonitor.h"
#include "cards/sim/boards/loopbackcable.h"
#include "bench/loopbackcableview.h"
#include "cards/sim/simcard.h"

#include <QAccessible>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;
using dio::sim::LoopbackCable;
using Fault = LoopbackCable::Fault;

namespace {

// The part of that name among a widget's accessible children.
QAccessibleInterface *partNamed(QWidget *widget, const QString &name)
{
    // Names are compared whole and the first match wins, so two parts of one name would hide the
    // second. A miss gives null, which textOf() turns into a visible mismatch and other callers
    // check before use.
    QAccessibleInterface *parent = QAccessible::queryAccessibleInterface(widget);
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(QAccessible::Name) == name)
            return parent->child(i);
    }
    return nullptr;
}

// A part's text, read through the text interface as a screen reader reads it.
QString textOf(QAccessibleInterface *part)
{
    // A missing part, or one without a text interface, yields "(no text)", so that the caller's
    // comparison fails with something readable instead of a null dereference.
    QAccessibleTextInterface *text = part ? part->textInterface() : nullptr;
    return text ? text->text(0, text->characterCount()) : QStringLiteral("(no text)");
}

// The LCD module set up for two lines, then each line's bytes, with E falling on each byte
// (RS on port C bit 5, E on bit 6).
void writeToLcd(dio::sim::SimCard &card, const QByteArray &line1, const QByteArray &line2, bool displayOn)
{
    // The order matters: RS and the byte are in place before E rises, and stay put while it falls.
    // For a character, port C goes 0x20, 0x60, 0x20; for an instruction 0x00, 0x40, 0x00.
    const auto strobe = [&card](int rs, int byte) {
        card.writePort(2, rs);
        card.writePort(0, byte);
        card.writePort(2, rs | 0x40);
        card.writePort(2, rs);
    };
    // Sent with RS low, so the bytes count as instructions. The second one alone depends on
    // displayOn; the characters are written either way, which lets a test tell blank glass from an
    // empty module.
    for (int instruction : {0x38, displayOn ? 0x0C : 0x08, 0x01, 0x06})
        strobe(0, instruction);
    for (char character : line1)
        strobe(0x20, character);
    // RS is low here too: this moves writing to the second line. Without it line2 would go on
    // where line1 stopped.
    strobe(0, 0xC0);
    for (char character : line2)
        strobe(0x20, character);
}

} // namespace

// Each test, and each row of its data, gets a card and a bench of its own from init(). The tests
// drive the card or the view and then read the result back through QAccessible, as a screen reader
// would. Only the keyboard test shows the window.
class TestBenchAccessibility : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Qt Test pairs these by name: the slot ending in _data fills the rows, and the slot without
    // the suffix runs once for each row. Renaming one means renaming both.
    void lcdLinesReadAsText_data();
    void lcdLinesReadAsText();
    void stepperReadings_data();
    void stepperReadings();
    void lineMonitorCellsTellDirectionAndLevel_data();
    void lineMonitorCellsTellDirectionAndLevel();
    void wireFaultsWithKeysAlone_data();
    void wireFaultsWithKeysAlone();
    void wireFaultsThroughActions_data();
    void wireFaultsThroughActions();
    void everyBoardsPartsNamedApart_data();
    void everyBoardsPartsNamedApart();

private:
    void plug(const QString &title);
    void refresh();
    // Asked of the card anew at each call, since the card owns the board. Null when CN1 holds
    // another board or none.
    LoopbackCable *cable() const { return dynamic_cast<LoopbackCable *>(m_card->board(0)); }

    // The card's clock moves 5 ms a call, longer than any LCD instruction takes.
    dio::sim::Nanoseconds m_now = 1s;
    // The bench works on this card, so the card is declared first and thus destroyed last.
    std::unique_ptr<dio::sim::SimCard> m_card;
    std::unique_ptr<BenchWindow> m_bench;
};

void TestBenchAccessibility::init()
{
    m_card = std::make_unique<dio::sim::SimCard>([this] { return m_now += 5ms; });
    m_bench = std::make_unique<BenchWindow>(*m_card);
    QVERIFY(m_card->open());
}

void TestBenchAccessibility::cleanup()
{
    // The bench goes before the card it was built on.
    m_bench.reset();
    m_card.reset();
}

void TestBenchAccessibility::plug(const QString &title)
{
    // The kind is an index into boardKinds(), found by the exact title; the check keeps a negative
    // index for an unknown title from reaching the bench. Connector 0 is CN1.
    const int kind = boardKindTitled(title);
    QVERIFY2(kind >= 0, qPrintable(title));
    m_bench->plug(0, kind);
}

// The bench's own refresh after the card's lines changed, as the program has it.
void TestBenchAccessibility::refresh()
{
    // Runs the event loop until the pending refresh is done, and passes at once when none is
    // pending.
    QTRY_VERIFY(!m_bench->refreshPending());
}

void TestBenchAccessibility::lcdLinesReadAsText_data()
{
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<QByteArray>("line2");
    QTest::addColumn<bool>("displayOn");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text2");
    QTest::newRow("both lines") << QByteArray("HELLO") << QByteArray("world 42") << true << "HELLO" << "world 42";
    // The module's own character set decides, not ASCII, where 0x5C is a backslash and 0x7E a
    // tilde.
    QTest::newRow("the ROM's yen and arrows") << QByteArray("\x5C\x7E\x7F") << QByteArray() << true << "¥→←" << "";
    QTest::newRow("katakana and symbols") << QByteArray("\xB1\xDD\xE4\xF4") << QByteArray() << true << "ｱﾝμΩ" << "";
    // The literal is split because a hex escape takes every hex digit that follows: "\x01B" would
    // be the single byte 0x1B.
    QTest::newRow("a user-defined character") << QByteArray("A\x01" "B", 3) << QByteArray() << true << "A□B" << "";
    QTest::newRow("display off: blank glass") << QByteArray("HELLO") << QByteArray("world") << false << "" << "";
}

// Each line is sixteen characters, one a cell, blank cells as spaces, so that a character's
// place on the glass is found from its offset and back.
void TestBenchAccessibility::lcdLinesReadAsText()
{
    QFETCH(QByteArray, line1);
    QFETCH(QByteArray, line2);
    QFETCH(bool, displayOn);
    QFETCH(QString, text1);
    QFETCH(QString, text2);
    plug(QStringLiteral("16 x 2 LCD module"));
    // No refresh follows, so the lines' text must be up to date without the bench having
    // repainted.
    writeToLcd(*m_card, line1, line2, displayOn);
    QWidget *view = m_bench->view(0);

    QAccessibleInterface *first = partNamed(view, QStringLiteral("Line 1"));
    QAccessibleInterface *second = partNamed(view, QStringLiteral("Line 2"));
    QVERIFY(first && second);
    QCOMPARE(first->role(), QAccessible::StaticText);
    // "HELLO" must come back with eleven spaces behind it; an empty expectation becomes sixteen
    // spaces.
    QCOMPARE(textOf(first), text1.leftJustified(16));
    QCOMPARE(textOf(second), text2.leftJustified(16));
    QCOMPARE(first->text(QAccessible::Value), text1.leftJustified(16));
    QAccessibleTextInterface *text = first->textInterface();
    // A round trip: the middle of cell 5's rectangle must lead back to offset 5. The next check
    // keeps the last cell, offset 15, from reaching past the line's right edge.
    QCOMPARE(text->offsetAtPoint(text->characterRect(5).center()), 5);
    QVERIFY(text->characterRect(15).right() <= first->rect().right());
    // The bytes count as taken only because the card's clock moves on between calls; a module
    // still busy would lose some.
    QCOMPARE(textOf(partNamed(view, QStringLiteral("Lost instructions"))), QStringLiteral("0"));
}

void TestBenchAccessibility::stepperReadings_data()
{
    QTest::addColumn<int>("forwards");
    QTest::addColumn<int>("back");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("direction");
    QTest::addColumn<QString>("rotor");
    // A step is 1.8 degrees, so five make 9. The angle stays within one turn: three steps back are
    // -5.4, read as 354.6. The direction is that of the last step, not of the sum: six forwards
    // and two back stand at 4, yet read counter-clockwise.
    QTest::newRow("standing") << 0 << 0 << "0  (0 forwards, 0 back)" << "none yet" << "0 degrees";
    QTest::newRow("five forwards") << 5 << 0 << "5  (5 forwards, 0 back)" << "clockwise" << "9 degrees";
    QTest::newRow("six forwards, two back") << 6 << 2 << "4  (6 forwards, 2 back)" << "counter-clockwise"
                                            << "7.2 degrees";
    QTest::newRow("back past the start") << 0 << 3 << "-3  (0 forwards, 3 back)" << "counter-clockwise"
                                         << "354.6 degrees";
}

// The readings say what the view shows, once the bench has looked at the motor.
void TestBenchAccessibility::stepperReadings()
{
    QFETCH(int, forwards);
    QFETCH(int, back);
    QFETCH(QString, steps);
    QFETCH(QString, direction);
    QFETCH(QString, rotor);
    plug(QStringLiteral("Stepper motor"));
    static const int cycle[] = {0x37, 0x36, 0x2E, 0x26, 0x25, 0x24, 0x3C};
    int at = 0;
    // The first pattern pulls the rotor into its starting phase and is not counted, as the row
    // "standing" expects 0 steps.
    m_card->writePort(0, cycle[at]);
    for (int step = 0; step < forwards; ++step)
        m_card->writePort(0, cycle[++at % 7]);
    // at drops below zero when there are more steps back than forwards, and % keeps the sign in
    // C++. Adding a multiple of 7 first keeps the index in range: -1 gives 699 % 7 = 6, the last
    // pattern, then 5 and 4 follow.
    for (int step = 0; step < back; ++step)
        m_card->writePort(0, cycle[(--at + 7 * 100) % 7]);
    refresh();
    QWidget *view = m_bench->view(0);

    QCOMPARE(textOf(partNamed(view, QStringLiteral("Steps"))), steps);
    QCOMPARE(textOf(partNamed(view, QStringLiteral("Direction"))), direction);
    QCOMPARE(textOf(partNamed(view, QStringLiteral("Rotor"))), rotor);
    // Each write above goes to a neighbouring pattern of the cycle; a jump between patterns would
    // be counted here.
    QCOMPARE(textOf(partNamed(view, QStringLiteral("Missed steps"))), QStringLiteral("0"));
    QVERIFY(partNamed(view, QStringLiteral("Steps per second")));
}

void TestBenchAccessibility::lineMonitorCellsTellDirectionAndLevel_data()
{
    QTest::addColumn<int>("connector");
    QTest::addColumn<int>("controlWord");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("cell");
    // Ports count on across the connectors: 0 to 2 are CN1's A, B and C, 3 to 5 are CN2's. The
    // value 0x08 sets bit 3 alone, so PA3 is high and its neighbour PA2 low. The input rows write
    // ones to lines that are inputs and still expect low, since a write drives outputs only.
    QTest::newRow("an output driven high") << 0 << 0x80 << 0 << 0x08 << "CN1 PA3: output, high";
    QTest::newRow("an output left low") << 0 << 0x80 << 0 << 0x08 << "CN1 PA2: output, low";
    QTest::newRow("an input nothing drives") << 0 << 0x9B << 1 << 0xFF << "CN1 PB0: input, low";
    QTest::newRow("CN2, port C's high half") << 1 << 0x80 << 5 << 0x80 << "CN2 PC7: output, high";
    QTest::newRow("CN2, port C's low half an input") << 1 << 0x81 << 5 << 0x0F << "CN2 PC3: input, low";
}

void TestBenchAccessibility::lineMonitorCellsTellDirectionAndLevel()
{
    QFETCH(int, connector);
    QFETCH(int, controlWord);
    QFETCH(int, port);
    QFETCH(int, value);
    QFETCH(QString, cell);
    QVERIFY(m_card->configure(connector, controlWord));
    QVERIFY(m_card->writePort(port, value));
    refresh();
    LineMonitor *monitor = m_bench->monitor(connector);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(monitor);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Lines of CN%1").arg(connector + 1));
    QCOMPARE(accessible->childCount(), 24);
    // The cell's name carries its direction and level, so finding it by the full name is already
    // the main check; a wrong level shows up as a missing part.
    QAccessibleInterface *part = partNamed(monitor, cell);
    QVERIFY2(part, qPrintable(cell));
    QCOMPARE(part->role(), QAccessible::StaticText);
    // The text is what follows the line's name: "output, high" for "CN1 PA3: output, high".
    QCOMPARE(textOf(part), cell.section(QStringLiteral(": "), 1));
}

void TestBenchAccessibility::wireFaultsWithKeysAlone_data()
{
    QTest::addColumn<int>("rights");
    QTest::addColumn<int>("spaces");
    QTest::addColumn<int>("wire");
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("name");
    // From sound, each Space steps on through stuck at 0, stuck at 1, open and shorted to the next
    // wire. The last wire leaves out the short, so its fourth Space brings it back to sound.
    // Thirty presses of Right stop at wire 23 and do not wrap round.
    QTest::newRow("Space on the first wire") << 0 << 1 << 0 << Fault::StuckAt0 << "Wire PA0: stuck at 0";
    QTest::newRow("three right, Space twice") << 3 << 2 << 3 << Fault::StuckAt1 << "Wire PA3: stuck at 1";
    QTest::newRow("into port B, three times") << 9 << 3 << 9 << Fault::Open << "Wire PB1: open";
    QTest::newRow("port C, four times") << 16 << 4 << 16 << Fault::ShortedToNext
                                        << "Wire PC0: shorted to the next wire";
    QTest::newRow("past the last wire, which has no next") << 30 << 4 << 23 << Fault::None << "Wire PC7: sound";
}

// Tab brings the keyboard to the cable, the arrows move the ring along the wires, and each
// Space breaks the wire in hand a step further, as a click does.
void TestBenchAccessibility::wireFaultsWithKeysAlone()
{
    QFETCH(int, rights);
    QFETCH(int, spaces);
    QFETCH(int, wire);
    QFETCH(Fault, fault);
    QFETCH(QString, name);
    plug(QStringLiteral("loopback cable"));
    auto *view = dynamic_cast<LoopbackCableView *>(m_bench->view(0));
    QVERIFY(view);
    // Keyboard focus needs a shown and active window, so the test waits for that before it sends a
    // key.
    m_bench->show();
    m_bench->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_bench.get()));
    // The focus widget is looked up again for each Tab, since the last one may have moved it. The
    // limit of ten ends the loop if Tab never reaches the cable, and the comparison below then
    // fails.
    for (int presses = 0; QApplication::focusWidget() != view && presses < 10; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);

    for (int i = 0; i < rights; ++i)
        QTest::keyClick(view, Qt::Key_Right);
    QCOMPARE(view->partInHand(), wire);
    for (int i = 0; i < spaces; ++i)
        QTest::keyClick(view, Qt::Key_Space);

    // The other wires must still be sound, which catches arrows that change a wire on their way
    // past it.
    for (int other = 0; other < LoopbackCable::WireCount; ++other)
        QCOMPARE(cable()->fault(other), other == wire ? fault : Fault::None);
    QAccessibleInterface *inHand = QAccessible::queryAccessibleInterface(view)->focusChild();
    QVERIFY(inHand);
    QCOMPARE(inHand->text(QAccessible::Name), name);
    QVERIFY(inHand->state().focused);
    // The focus ring is looked for among the view's direct children, whose geometry is in the same
    // coordinates as wireArea(). It must be visible and enclose the whole wire in hand.
    const QList<QWidget *> rings = view->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QVERIFY(std::any_of(rings.begin(), rings.end(), [wire](QWidget *ring) {
        return ring->isVisible() && ring->geometry().contains(LoopbackCableView::wireArea(wire));
    }));
}

void TestBenchAccessibility::wireFaultsThroughActions_data()
{
    QTest::addColumn<int>("wire");
    QTest::addColumn<QString>("action");
    QTest::addColumn<Fault>("fault");
    QTest::newRow("press steps on, as a click") << 2 << QAccessibleActionInterface::pressAction() << Fault::StuckAt0;
    QTest::newRow("stuck at 1 at once") << 5 << "Stuck at 1" << Fault::StuckAt1;
    QTest::newRow("open") << 9 << "Open" << Fault::Open;
    QTest::newRow("shorted to the next") << 16 << "Shorted to the next wire" << Fault::ShortedToNext;
    QTest::newRow("sound again") << 20 << "Sound" << Fault::None;
}

void TestBenchAccessibility::wireFaultsThroughActions()
{
    QFETCH(int, wire);
    QFETCH(QString, action);
    QFETCH(Fault, fault);
    plug(QStringLiteral("loopback cable"));
    // Wire 20 starts out broken so that the row "sound again" has a fault to undo; the other rows
    // act on wires that start sound.
    cable()->setFault(20, Fault::Open);
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_bench->view(0));
    // The wires are the view's last children, so they are counted from the end, whatever parts
    // come before them.
    QAccessibleInterface *part = view->child(view->childCount() - LoopbackCable::WireCount + wire);
    QCOMPARE(part->role(), QAccessible::Button);
    QAccessibleActionInterface *actions = part->actionInterface();
    QVERIFY(actions);
    // Checked first, so that a renamed action fails with the list of those offered.
    QVERIFY2(actions->actionNames().contains(action), qPrintable(actions->actionNames().join(", ")));
    actions->doAction(action);
    QCOMPARE(cable()->fault(wire), fault);
    QCOMPARE(part->text(QAccessible::Value), part->text(QAccessible::Name).section(QStringLiteral(": "), 1));

    // The last wire has no next wire to be shorted to.
    const QStringList lastWire = view->child(view->childCount() - 1)->actionInterface()->actionNames();
    // The comparison covers the order of the actions as well as their names.
    QCOMPARE(lastWire, QStringList({QAccessibleActionInterface::pressAction(), "Sound", "Stuck at 0",
                                    "Stuck at 1", "Open"}));
}

void TestBenchAccessibility::everyBoardsPartsNamedApart_data()
{
    QTest::addColumn<int>("kind");
    // Rows come from boardKinds() itself, so a newly added kind is tested without a change here.
    for (std::size_t kind = 0; kind < boardKinds().size(); ++kind)
        QTest::newRow(qPrintable(boardKinds()[kind].title)) << int(kind);
}

void TestBenchAccessibility::everyBoardsPartsNamedApart()
{
    QFETCH(int, kind);
    m_bench->plug(0, kind);
    // The same kind on both connectors is the hard case, as every part then has a twin that its
    // name must be told from. A board that plugs across is already on both after the first call.
    if (!boardKinds()[kind].plugAcross)
        m_bench->plug(1, kind);
    refresh();
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(m_bench->view(0));
    QCOMPARE(view->text(QAccessible::Name), boardKinds()[kind].title + QStringLiteral(" on CN1"));
    QVERIFY(view->childCount() > 0);
    // Starts from the bench window, not from one view, so that both connectors' parts are in the
    // tree being examined.
    const QStringList faults = namingFaults(QAccessible::queryAccessibleInterface(m_bench.get()), "bench");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

// The test class is declared in this source file, so its moc output has to be included below for
// Q_OBJECT to link.
QTEST_MAIN(TestBenchAccessibility)
#include "tst_benchaccessibility.moc"

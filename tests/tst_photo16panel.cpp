// The 16 photo-isolator panel: its exact calls on a recording card, its lamps and layout, and
// end to end with the bench: an input switched on the board lights the panel's lamp.

#include "tests/support/focusorder.h"
#include "tests/support/range.h"
#include "tests/support/recordingcard.h"
#include "tests/support/timerbeat.h"
#include "tests/support/typedchoice.h"

#include "bench/benchwindow.h"
#include "bench/boardparts.h"
#include "bench/boardview.h"
#include "devices/kivocx.h"
#include "devices/numbered.h"
#include "panels/io/photo16.h"
#include "cards/sim/boards/photoboard.h"
#include "cards/sim/simcard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// The recorded line holds the panel, the call, its arguments and then 1 for success; a refused
// open is recorded with 0 in that place.
const QString OpenDeviceCall = QStringLiteral("frm16Photo,OpenDevice,,,1,");
// Initialize makes both calls whatever the choice is, in this order and with the same value 155.
const QStringList ConfigureCalls{QStringLiteral("frm16Photo,ConfigureDigitalPorts,0,155,1,"),
                                 QStringLiteral("frm16Photo,ConfigureDigitalPorts,1,155,1,")};

// Builds the record of one tick: 16 reads in rising channel order, each ending in -1 for an input
// that is on and 0 for one that is off. channelReads(24, {38}) covers channels 24 to 39, with -1
// for 38 alone.
QStringList channelReads(int firstChannel, const QList<int> &onChannels)
{
    QStringList calls;
    for (int channel = firstChannel; channel < firstChannel + 16; ++channel)
        calls << QStringLiteral("frm16Photo,ReadDigitalChannel,%1,,1,%2")
                     .arg(channel).arg(onChannels.contains(channel) ? -1 : 0);
    return calls;
}

// A lamp has the number of its channel. Channels 16 to 23 have no lamp, which is why the list has
// a gap.
const QList<int> AllLamps = range(0, 15) + range(24, 39);

// Visibility is asked relative to the panel, so the result also holds once the panel is closed. A
// lamp covered by another still counts as visible; lampSeenAt() tells which one is on top.
QList<int> visibleLamps(const QWidget &panel)
{
    QList<int> numbers;
    for (int n : AllLamps) {
        if (findLed(&panel, n)->isVisibleTo(&panel))
            numbers << n;
    }
    return numbers;
}

// Goes by the lamp's value alone, so hidden and covered lamps are counted too.
QList<int> litLamps(const QWidget &panel)
{
    QList<int> numbers;
    for (int n : AllLamps) {
        if (findLed(&panel, n)->Value() != 0)
            numbers << n;
    }
    return numbers;
}

// Lighting every lamp first makes it possible to tell a lamp set to 0 from one that was not
// touched.
void lightAll(const QWidget &panel)
{
    for (int n : AllLamps)
        findLed(&panel, n)->setValue(1);
}

// The lamp a user sees at the place of LED<n>.
const QWidget *lampSeenAt(const QWidget &panel, int n)
{
    const TLED *lamp = findLed(&panel, n);
    // childAt() expects panel coordinates, while the lamp sits in a group box, so its centre is
    // mapped first. Where two lamps overlap, the one on top is returned.
    return panel.childAt(lamp->mapTo(&panel, lamp->rect().center()));
}

} // namespace

// Each test gets a new panel on a new recording card. Most call the timer's handler directly
// instead of waiting for the interval, so the calls and lamps after a tick can be compared at
// once.
class TestPhoto16Panel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initialize_data();
    void initialize();
    void initializeAgainSwitchesToTheNewChoice();
    void failedOpenDeviceClosesWithoutConfiguring();
    void tick_data();
    void tick();
    void changingTheChoiceWhilePollingReadsTheOtherConnector();
    void emptyChoiceAtInitializeThenPortA();
    void closeSteps_data();
    void closeSteps();
    void showingAgainAfterPortB();
    void typedChoiceStaysAsTyped_data();
    void typedChoiceStaysAsTyped();
    void initializeAgainKeepsTheBeat();

    void layout_data();
    void layout();
    void portASetLiesOnTopAtFirstShowing();
    void resizingKeepsTheControlsInPlace();
    void tabOrder();
    void firstFocusAndTabCycle();

    void endToEndInputSwitchedOnTheBenchLightsTheLamp();

private:
    void pressInitializeWith(const QString &text);

    std::unique_ptr<RecordingCard> m_card;
    std::unique_ptr<Tfrm16Photo> m_panel;
};

void TestPhoto16Panel::init()
{
    m_card = std::make_unique<RecordingCard>();
    m_panel = std::make_unique<Tfrm16Photo>(nullptr);
    // The controls have their card before the panel is shown, so no step of showing or pressing
    // runs without one.
    m_card->serveControlsOf(*m_panel);
    m_panel->show();
    m_panel->activateWindow();
    // Keys and focus reach a window reliably only once it is active, which the Esc, Alt+C and tab
    // tests rely on.
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
}

void TestPhoto16Panel::cleanup()
{
    // The panel goes first, since its controls work on the card.
    m_panel.reset();
    m_card.reset();
}

// Sets the text as if typed and calls the button's handler directly, so the calls are on the card
// when this returns.
void TestPhoto16Panel::pressInitializeWith(const QString &text)
{
    m_panel->cbo16Photo->setEditText(text);
    m_panel->btnIniClick();
}

void TestPhoto16Panel::initialize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("shown");
    QTest::newRow("empty, as at start") << QString() << AllLamps;
    QTest::newRow("Port A") << QStringLiteral("Port A") << range(0, 15);
    QTest::newRow("Port B") << QStringLiteral("Port B") << range(24, 39);
    // Only the exact names choose a connector. Another case or a trailing blank leaves both sets
    // of lamps visible, like an empty choice.
    QTest::newRow("lower case") << QStringLiteral("port a") << AllLamps;
    QTest::newRow("trailing blank") << QStringLiteral("Port B ") << AllLamps;
}

void TestPhoto16Panel::initialize()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, shown);
    // Before the first Initialize nothing is chosen and nothing is polled.
    QCOMPARE(m_panel->cbo16Photo->currentText(), QString());
    QVERIFY(!m_panel->tmr16Photo->isActive());

    pressInitializeWith(text);
    QCOMPARE(m_card->calls(), QStringList{OpenDeviceCall} + ConfigureCalls);
    QVERIFY(m_panel->tmr16Photo->isActive());
    QCOMPARE(m_panel->tmr16Photo->interval(), 300);
    QCOMPARE(visibleLamps(*m_panel), shown);
    QVERIFY(m_panel->isVisible());
}

void TestPhoto16Panel::initializeAgainSwitchesToTheNewChoice()
{
    pressInitializeWith(QStringLiteral("Port A"));
    m_card->clear();
    pressInitializeWith(QStringLiteral("Port B"));
    QCOMPARE(m_card->calls(), QStringList{OpenDeviceCall} + ConfigureCalls);
    // The first press hid LED24-LED39, so the second must show them again as well as hide
    // LED0-LED15.
    QCOMPARE(visibleLamps(*m_panel), range(24, 39));
    QVERIFY(m_panel->tmr16Photo->isActive());
}

void TestPhoto16Panel::failedOpenDeviceClosesWithoutConfiguring()
{
    m_card->openResult = false;
    // With all lamps lit, the close steps show: LED0-LED15 go dark and the others stay lit.
    lightAll(*m_panel);
    pressInitializeWith(QStringLiteral("Port A"));
    QCOMPARE(m_card->calls(), QStringList{QStringLiteral("frm16Photo,OpenDevice,,,0,")});
    QVERIFY(!m_panel->isVisible());
    QVERIFY(!m_panel->tmr16Photo->isActive());
    QCOMPARE(litLamps(*m_panel), range(24, 39));
    // The choice "Port A" was not applied to the lamps, as the panel closed first.
    QCOMPARE(visibleLamps(*m_panel), AllLamps);
}

void TestPhoto16Panel::tick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<int>>("lit");

    // Inputs on: channels 0, 2 and 15 on CN1, 24 and 39 on CN2; every lamp lit before.
    QTest::newRow("Port A") << QStringLiteral("Port A") << channelReads(0, {0, 2, 15})
                            << QList<int>{0, 2, 15} + range(24, 39);
    // LED0-LED15 stay lit because a tick on this choice does not touch them.
    QTest::newRow("Port B") << QStringLiteral("Port B") << channelReads(24, {24, 39})
                            << range(0, 15) + QList<int>{24, 39};
    // Without an exact name a tick reads nothing and changes no lamp.
    QTest::newRow("empty") << QString() << QStringList() << AllLamps;
    QTest::newRow("lower case") << QStringLiteral("port b") << QStringList() << AllLamps;
    QTest::newRow("trailing blank") << QStringLiteral("Port A ") << QStringList() << AllLamps;
}

void TestPhoto16Panel::tick()
{
    QFETCH(QString, text);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, lit);
    m_card->portLevels = [](int port) {
        // Channel n is bit n % 8 of port n / 8: 0x05 on port 0 is channels 0 and 2, 0x80 on port 1
        // is channel 15, 0x01 on port 3 is 24 and 0x80 on port 4 is 39. Ports 2 and 5 are all on
        // although no lamp belongs to them, so a read that strayed there would show.
        static const int levels[6] = {0x05, 0x80, 0xFF, 0x01, 0x80, 0xFF};
        return levels[port];
    };
    pressInitializeWith(text);
    // Done after Initialize and before the record is cleared, so what is compared comes from the
    // tick alone.
    lightAll(*m_panel);
    m_card->clear();

    m_panel->tmr16PhotoTimer();
    QCOMPARE(m_card->calls(), calls);
    QCOMPARE(litLamps(*m_panel), lit);
}

// The choice is read on every tick, but the lamps seen stay those of the last Initialize.
void TestPhoto16Panel::changingTheChoiceWhilePollingReadsTheOtherConnector()
{
    m_card->portLevels = [](int port) { return port == 0 ? 0x02 : port == 4 ? 0x40 : 0; };
    pressInitializeWith(QStringLiteral("Port A"));
    m_panel->tmr16PhotoTimer();
    // Channel 38 is on as well, as bit 6 of port 4, but its connector is not polled yet.
    QCOMPARE(litLamps(*m_panel), QList<int>{1});

    m_panel->cbo16Photo->setEditText(QStringLiteral("Port B"));
    // Input 1 is switched off here, yet LED1 must stay lit below, since its connector is no longer
    // read.
    m_card->portLevels = [](int port) { return port == 4 ? 0x40 : 0; };
    m_card->clear();
    m_panel->tmr16PhotoTimer();
    QCOMPARE(m_card->calls(), channelReads(24, {38}));
    // The extra parentheses keep the macro from taking the comma inside the braces as the end of
    // an argument.
    QCOMPARE(litLamps(*m_panel), (QList<int>{1, 38}));
    QCOMPARE(visibleLamps(*m_panel), range(0, 15));
    // LED38 is lit but hidden, as its set was not chosen at Initialize. LED14, at the same place,
    // is what the user sees.
    QCOMPARE(lampSeenAt(*m_panel, 14), findLed(m_panel.get(), 14));
}

void TestPhoto16Panel::emptyChoiceAtInitializeThenPortA()
{
    // Bit 0 of port 1 is channel 8 and bit 0 of port 3 is channel 24.
    m_card->portLevels = [](int port) { return port == 1 ? 0x01 : port == 3 ? 0x01 : 0; };
    pressInitializeWith(QString());
    m_card->clear();
    m_panel->tmr16PhotoTimer();
    QCOMPARE(m_card->calls(), QStringList());

    // Changing the text is enough: the timer already runs, and the next tick reads the new choice
    // without another Initialize.
    m_panel->cbo16Photo->setEditText(QStringLiteral("Port A"));
    m_panel->tmr16PhotoTimer();
    QCOMPARE(m_card->calls(), channelReads(0, {8}));
    QCOMPARE(lampSeenAt(*m_panel, 8), findLed(m_panel.get(), 8));
    QCOMPARE(findLed(m_panel.get(), 8)->Value(), 1);

    // "Port B" lamps are updated too, yet stay covered by the "Port A" ones.
    m_panel->cbo16Photo->setEditText(QStringLiteral("Port B"));
    m_panel->tmr16PhotoTimer();
    QCOMPARE(findLed(m_panel.get(), 24)->Value(), 1);
    QCOMPARE(lampSeenAt(*m_panel, 24), findLed(m_panel.get(), 0));
}

void TestPhoto16Panel::closeSteps_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << QStringLiteral("button");
    QTest::newRow("Alt+C") << QStringLiteral("alt-c");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("title bar") << QStringLiteral("frame");
}

// Only LED0-LED15 go dark; nothing at all is written to the card.
void TestPhoto16Panel::closeSteps()
{
    QFETCH(QString, how);
    // With all inputs on, one tick for each connector lights both sets, so the lamps that closing
    // turns off can be told from those it leaves.
    m_card->portLevels = [](int) { return 0xFF; };
    pressInitializeWith(QStringLiteral("Port B"));
    m_panel->tmr16PhotoTimer();
    m_panel->cbo16Photo->setEditText(QStringLiteral("Port A"));
    m_panel->tmr16PhotoTimer();
    QCOMPARE(litLamps(*m_panel), AllLamps);
    m_card->clear();

    // All four ways of closing must end in the same steps, so the checks below are shared.
    if (how == QLatin1String("button"))
        QTest::mouseClick(m_panel->btnClose, Qt::LeftButton);
    else if (how == QLatin1String("alt-c"))
        QTest::keyClick(m_panel.get(), Qt::Key_C, Qt::AltModifier);
    else if (how == QLatin1String("esc"))
        QTest::keyClick(m_panel.get(), Qt::Key_Escape);
    else
        m_panel->close();

    QTRY_VERIFY(!m_panel->isVisible()); // a mnemonic presses the button after a short flash
    QCOMPARE(m_card->calls(), QStringList());
    QVERIFY(!m_panel->tmr16Photo->isActive());
    QCOMPARE(litLamps(*m_panel), range(24, 39));
    // The choice is kept over a close, and an Initialize after showing the panel again uses it.
    QCOMPARE(m_panel->cbo16Photo->currentText(), QStringLiteral("Port A"));
}

// After polling "Port B", its lamps show their last values when the window opens again,
// until the first tick after the next Initialize.
void TestPhoto16Panel::showingAgainAfterPortB()
{
    m_card->portLevels = [](int port) { return port == 3 ? 0x01 : 0; };
    pressInitializeWith(QStringLiteral("Port B"));
    m_panel->tmr16PhotoTimer();
    m_panel->close();
    m_panel->show();
    // Showing the panel does not start the polling again; only Initialize does.
    QVERIFY(!m_panel->tmr16Photo->isActive());
    QCOMPARE(visibleLamps(*m_panel), range(24, 39));
    QCOMPARE(litLamps(*m_panel), QList<int>{24});

    m_card->portLevels = [](int) { return 0; };
    m_panel->btnIniClick();
    // Initialize alone does not clear the lamp, though its input is now off; the tick after it
    // does.
    QCOMPARE(litLamps(*m_panel), QList<int>{24});
    m_panel->tmr16PhotoTimer();
    QCOMPARE(litLamps(*m_panel), QList<int>());
}

void TestPhoto16Panel::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("cursor");

    // Held as int because the table's column is an int, as is the shape it is compared with.
    const int arrow = Qt::ArrowCursor;
    const int noDrop = Qt::ForbiddenCursor;
    const QString window = QStringLiteral("frm16Photo");
    const QString box1 = QStringLiteral("GroupBox1");
    const QString box2 = QStringLiteral("GroupBox2");
    const QString monitoring = QStringLiteral("Monitoring...");
    QTest::newRow("cbo16Photo") << "cbo16Photo" << window << QRect(16, 16, 73, 21) << QString() << arrow;
    QTest::newRow("btnIni") << "btnIni" << window << QRect(96, 16, 75, 25) << QString() << arrow;
    QTest::newRow("KivOcx1") << "KivOcx1" << window << QRect(320, 8, 32, 32) << QString() << arrow;
    QTest::newRow("GroupBox1") << box1 << window << QRect(8, 56, 393, 89) << QString() << arrow;
    QTest::newRow("GroupBox2") << box2 << window << QRect(8, 168, 393, 89) << QString() << arrow;
    QTest::newRow("btnClose") << "btnClose" << window << QRect(328, 272, 75, 25) << QString() << arrow;
    // Positions are relative to the group box. LED24 and LED0 have the same box and rectangle, so
    // one covers the other; the same holds for each pair n and n + 24 listed here, but for the
    // height.
    QTest::newRow("LED24") << "LED24" << box1 << QRect(8, 16, 41, 50) << monitoring << noDrop;
    QTest::newRow("LED31") << "LED31" << box1 << QRect(344, 16, 41, 50) << monitoring << noDrop;
    QTest::newRow("LED0") << "LED0" << box1 << QRect(8, 16, 41, 50) << monitoring << noDrop;
    QTest::newRow("LED7") << "LED7" << box1 << QRect(344, 16, 41, 50) << monitoring << noDrop;
    QTest::newRow("LED32") << "LED32" << box2 << QRect(8, 16, 41, 50) << monitoring << noDrop;
    QTest::newRow("LED39") << "LED39" << box2 << QRect(344, 16, 41, 50) << monitoring << noDrop;
    // LED8 and LED15 differ from the other lamps listed: they are 49 high instead of 50 and have
    // no tool tip.
    QTest::newRow("LED8") << "LED8" << box2 << QRect(8, 16, 41, 49) << QString() << noDrop;
    QTest::newRow("LED15") << "LED15" << box2 << QRect(344, 16, 41, 49) << QString() << noDrop;
}

void TestPhoto16Panel::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, toolTip);
    QFETCH(int, cursor);
    const auto *widget = m_panel->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(int(widget->cursor().shape()), cursor);
}

void TestPhoto16Panel::portASetLiesOnTopAtFirstShowing()
{
    QCOMPARE(visibleLamps(*m_panel), AllLamps);
    // Before any choice both sets are visible, and LED0-LED15 cover the lamps numbered 24 higher.
    for (int n : range(0, 15))
        QCOMPARE(lampSeenAt(*m_panel, n + 24), findLed(m_panel.get(), n));

    QCOMPARE(m_panel->windowTitle(), QStringLiteral("16 Photo Isolator"));
    QCOMPARE(m_panel->GroupBox1->title(), QStringLiteral("TB1"));
    QCOMPARE(m_panel->GroupBox2->title(), QStringLiteral("TB2"));
    // The captions count from 1 and the lamps from 0, so the caption "LED1" belongs to the place
    // of LED0. Eight captions stand in each box, 48 apart: for k = 10 the place is 16 + 48 * 1 =
    // 64 in the second box.
    for (int k = 1; k <= 16; ++k) {
        const auto *label = m_panel->findChild<QLabel *>(QStringLiteral("Label%1").arg(k));
        QCOMPARE(label->text(), QStringLiteral("LED%1").arg(k));
        QCOMPARE(label->parentWidget(), k <= 8 ? m_panel->GroupBox1 : m_panel->GroupBox2);
        QCOMPARE(label->pos(), QPoint(16 + 48 * ((k - 1) % 8), 72));
    }
}

void TestPhoto16Panel::resizingKeepsTheControlsInPlace()
{
    QVERIFY(m_panel->windowFlags() & Qt::WindowMaximizeButtonHint);
    QCOMPARE(m_panel->size(), QSize(408, 305));
    // Equal minimum and maximum sizes would make the window fixed, so they must differ.
    QVERIFY(m_panel->minimumSize() != m_panel->maximumSize());
    const QRect closeButton = m_panel->btnClose->geometry();
    const QRect box = m_panel->GroupBox2->geometry();

    m_panel->resize(600, 450);
    QCOMPARE(m_panel->size(), QSize(600, 450));
    QCOMPARE(m_panel->btnClose->geometry(), closeButton);
    QCOMPARE(m_panel->GroupBox2->geometry(), box);
    // At this size the Close button, at 328, 272, lies outside the window. It must still not be
    // moved.
    m_panel->resize(300, 200);
    QCOMPARE(m_panel->btnClose->geometry(), closeButton);
}

void TestPhoto16Panel::typedChoiceStaysAsTyped_data()
{
    // The rows come from the shared support code, with the typed text and whether it names "Port
    // B".
    addTypedChoiceRows();
}

void TestPhoto16Panel::typedChoiceStaysAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, namesPortB);
    // Pressed before typing, so the choice is typed into a panel that is already polling.
    m_panel->btnIniClick();
    typeThenTab(m_panel->cbo16Photo, typed);
    // Leaving the box must not complete the text or change its case, as the tick compares it
    // exactly.
    QCOMPARE(m_panel->cbo16Photo->currentText(), typed);

    m_card->clear();
    m_panel->tmr16PhotoTimer();
    // A tick on "Port B" makes one read for each of its 16 channels.
    QCOMPARE(m_card->calls().size(), namesPortB ? 16 : 0);
}

void TestPhoto16Panel::initializeAgainKeepsTheBeat()
{
    const int lag = lagAfterSecondPress(m_panel->tmr16Photo, m_panel->btnIni);
    // A second press must not start the interval anew. With an interval of 300 ms, a lag below 75
    // ms passes.
    QVERIFY2(lag < m_panel->tmr16Photo->interval() / 4, qPrintable(QStringLiteral("%1 ms off the beat").arg(lag)));
}

void TestPhoto16Panel::tabOrder()
{
    // The choice box comes last, although it stands to the left of the Initialize button.
    const QStringList expected{QStringLiteral("btnIni"), QStringLiteral("btnClose"),
                               QStringLiteral("cbo16Photo")};
    QCOMPARE(focusOrder(m_panel->btnIni, expected), expected);
}

void TestPhoto16Panel::firstFocusAndTabCycle()
{
    // Unlike tabOrder(), this gives no starting control, so it also checks where the focus is when
    // the panel opens.
    QCOMPARE(tabCycle(), (QStringList{QStringLiteral("btnIni"), QStringLiteral("btnClose"),
                                      QStringLiteral("cbo16Photo")}));
}

void TestPhoto16Panel::endToEndInputSwitchedOnTheBenchLightsTheLamp()
{
    // The recording card is dropped and the simulated one handed over before anything on the panel
    // is used again. cleanup() then finds m_card already empty.
    m_card.reset();
    dio::sim::SimCard card;
    handCardToControls(*m_panel, &card);
    BenchWindow bench(card);
    bench.followPanels({m_panel.get()});
    bench.show();
    // init() has already shown the panel, so it is hidden and shown again now that the bench
    // follows it. Both connectors must then carry a 16-input photo board.
    m_panel->hide();
    m_panel->show();
    for (int connector = 0; connector < 2; ++connector)
        QVERIFY(dynamic_cast<dio::sim::PhotoBoard16 *>(card.board(connector)));

    // Clicks the cell of an input numbered from 1, eight to a row: input 16 is in row 1, column 7.
    // Input n lights LED n - 1 on the first connector and LED n + 23 on the second.
    const auto flip = [&bench](int connector, int input) {
        const QRect cell = boardparts::cellRect((input - 1) / 8, (input - 1) % 8);
        QTest::mouseClick(bench.view(connector), Qt::LeftButton, {}, cell.center());
    };

    pressInitializeWith(QStringLiteral("Port A"));
    flip(0, 3);
    flip(0, 16);
    flip(1, 1); // the other connector's board is not polled
    // The inputs are already on, but a lamp changes only on a tick.
    QCOMPARE(litLamps(*m_panel), QList<int>());
    m_panel->tmr16PhotoTimer();
    QCOMPARE(litLamps(*m_panel), (QList<int>{2, 15}));
    // A second click switches the input off again.
    flip(0, 3);
    m_panel->tmr16PhotoTimer();
    QCOMPARE(litLamps(*m_panel), QList<int>{15});

    pressInitializeWith(QStringLiteral("Port B"));
    m_panel->tmr16PhotoTimer();
    // LED15 keeps its last value, as the first connector is no longer read, and LED24 shows the
    // input switched on earlier.
    QCOMPARE(litLamps(*m_panel), (QList<int>{15, 24}));

    // Taken just before closing, to show that closing leaves the lines of both connectors as they
    // were and makes none of them an output.
    const std::uint32_t linesBefore[2] = {card.lineLevels(0), card.lineLevels(1)};
    QTest::mouseClick(m_panel->btnClose, Qt::LeftButton);
    QCOMPARE(litLamps(*m_panel), QList<int>{24});
    for (int connector = 0; connector < 2; ++connector) {
        QCOMPARE(card.lineLevels(connector), linesBefore[connector]);
        QCOMPARE(card.chip(connector).outputMask(), 0u);
    }
    // The simulated card ends with this function, while the panel lives until cleanup(), so its
    // controls must let go of the card here.
    handCardToControls(*m_panel, nullptr);
}

QTEST_MAIN(TestPhoto16Panel)
#include "tst_photo16panel.moc"

// The 16-relay panel: its exact calls on a recording card, its toggles, and end to end on the
// simulated card with relay boards on both connectors.

#include "tests/support/focusorder.h"
#include "tests/support/range.h"
#include "tests/support/recordedcalls.h"
#include "tests/support/recordingcard.h"
#include "tests/support/timerbeat.h"
#include "tests/support/typedchoice.h"

#include "devices/kivocx.h"
#include "devices/numbered.h"
#include "panels/io/relay16.h"
#include "cards/sim/boards/relayboard.h"
#include "cards/sim/simcard.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Checks a relay window by pressing its controls or calling its handlers directly, then comparing
// the exact text of the calls that reached the card. Each test gets a fresh recording card and a
// shown panel from init(), and usually clears the recorded calls just before the step under test,
// so that earlier Initialize or tick calls do not count. Toggles only hold a value; a call of
// Timer1Timer() turns the values of the set named in the combo box into channel writes. The last
// test replaces the recording card with a simulated one and reads relays instead of call text.
const QString Window = QStringLiteral("frm16Relay");

// Builds the 16 calls of one tick in ascending channel order. An on channel is written as -1 and
// an off one as 0, so channelWrites(0, {2, 15}) has -1 at channels 2 and 15 and 0 at the other
// fourteen.
QStringList channelWrites(int firstChannel, const QList<int> &onChannels)
{
    QStringList calls;
    for (int channel = firstChannel; channel < firstChannel + 16; ++channel)
        calls << QStringLiteral("frm16Relay,WriteDigitalChannel,%1,%2,1,")
                     .arg(channel).arg(onChannels.contains(channel) ? -1 : 0);
    return calls;
}

// Tries every number from 1 to 39 and skips those without a toggle, since the two sets are 1 to 16
// and 24 to 39. isVisible() is also false for all toggles while the window itself is hidden, so
// the panel must be shown first.
QList<int> visibleToggles(const QWidget &panel)
{
    QList<int> numbers;
    for (int n = 1; n <= 39; ++n) {
        if (const TToggle *toggle = findToggle(&panel, n); toggle && toggle->isVisible())
            numbers << n;
    }
    return numbers;
}

// The last field is the call's result: 1 here, 0 in the test where opening fails.
const QString OpenDeviceCall = QStringLiteral("frm16Relay,OpenDevice,,,1,");

} // namespace

class TestRelay16Panel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void initializeOpensAndClearsEveryPort();
    void failedOpenDeviceClosesTheWindow();
    void tickWritesTheChosenConnector_data();
    void tickWritesTheChosenConnector();
    void closeSteps_data();
    void closeSteps();
    void typedChoiceStaysAsTyped_data();
    void typedChoiceStaysAsTyped();
    void initializeAgainKeepsTheBeat();
    void portBSetLiesOnTopAtFirstShowing();
    void tabOrder();
    void firstFocusAndTabCycle();

    void endToEndToggleDrivesRelayAndCloseSwitchesAllOff();

private:
    std::unique_ptr<RecordingCard> m_card;
    std::unique_ptr<Tfrm16Relay> m_panel;
};

void TestRelay16Panel::init()
{
    m_card = std::make_unique<RecordingCard>();
    m_panel = std::make_unique<Tfrm16Relay>(nullptr);
    m_card->serveControlsOf(*m_panel);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

// The panel goes first because its controls were given the card and must not outlive it.
void TestRelay16Panel::cleanup()
{
    m_panel.reset();
    m_card.reset();
}

// Port B is chosen beforehand to show that the choice does not narrow the zero writes. A second
// press must repeat the same calls and leave the window open.
void TestRelay16Panel::initializeOpensAndClearsEveryPort()
{
    m_panel->cbo16Port->setEditText(QStringLiteral("Port B"));
    m_panel->btnINIClick();
    QCOMPARE(m_card->calls(), QStringList{OpenDeviceCall} + zeroWrites(1, Window));
    QVERIFY(m_panel->Timer1->isActive());
    QCOMPARE(m_panel->Timer1->interval(), 200);

    m_card->clear();
    m_panel->btnINIClick();
    QCOMPARE(m_card->calls(), QStringList{OpenDeviceCall} + zeroWrites(1, Window));
    QVERIFY(m_panel->isVisible());
}

// The zero writes are still expected after the failed open, now with 0 as their result. Toggle 3
// is set beforehand so that its return to WordFalse proves that closing resets it.
void TestRelay16Panel::failedOpenDeviceClosesTheWindow()
{
    m_card->openResult = false;
    findToggle(m_panel.get(), 3)->setValue(WordTrue);
    m_panel->btnINIClick();
    QCOMPARE(m_card->calls(),
             QStringList{QStringLiteral("frm16Relay,OpenDevice,,,0,")} + zeroWrites(0, Window));
    QVERIFY(!m_panel->isVisible());
    QVERIFY(!m_panel->Timer1->isActive());
    QCOMPARE(findToggle(m_panel.get(), 3)->Value(), WordFalse);
}

// Toggle n drives channel n - 1 in the Port A set but channel n in the Port B set: toggles 3 and
// 16 give channels 2 and 15, toggles 24 and 39 give 24 and 39. The text must match exactly;
// otherwise the tick writes nothing and both sets stay visible.
void TestRelay16Panel::tickWritesTheChosenConnector_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<int>>("shown");

    const QList<int> both = range(1, 16) + range(24, 39);
    QTest::newRow("Port A") << QStringLiteral("Port A") << channelWrites(0, {2, 15}) << range(1, 16);
    QTest::newRow("Port B") << QStringLiteral("Port B") << channelWrites(24, {24, 39}) << range(24, 39);
    QTest::newRow("lower case") << QStringLiteral("port a") << QStringList() << both;
    QTest::newRow("trailing blank") << QStringLiteral("Port B ") << QStringList() << both;
    QTest::newRow("empty") << QString() << QStringList() << both;
}

void TestRelay16Panel::tickWritesTheChosenConnector()
{
    QFETCH(QString, text);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, shown);
    // Set before Initialize, which must therefore leave toggle values alone for the expected
    // channels to be on.
    for (int n : {3, 16, 24, 39})
        findToggle(m_panel.get(), n)->setValue(WordTrue);
    m_panel->btnINIClick();
    m_panel->cbo16Port->setEditText(text);
    m_card->clear();

    m_panel->Timer1Timer();
    QCOMPARE(m_card->calls(), calls);
    QCOMPARE(visibleToggles(*m_panel), shown);
}

// The button and Esc are expected to write the zeros twice, closing by the frame only once.
void TestRelay16Panel::closeSteps_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("zeroWriteRounds");
    QTest::newRow("Close button") << QStringLiteral("button") << 2;
    QTest::newRow("Esc") << QStringLiteral("esc") << 2;
    QTest::newRow("title bar") << QStringLiteral("frame") << 1;
}

void TestRelay16Panel::closeSteps()
{
    QFETCH(QString, how);
    QFETCH(int, zeroWriteRounds);
    m_panel->btnINIClick();
    // This tick hides the Port B set, as Port A is the starting choice. Toggles 24 and 39 are then
    // set while hidden, so the test also covers the reset of toggles that the user cannot see.
    m_panel->Timer1Timer();
    for (int n : {1, 9, 16, 24, 39})
        findToggle(m_panel.get(), n)->setValue(WordTrue);
    m_card->clear();

    if (how == QLatin1String("button"))
        QTest::mouseClick(m_panel->btnClose16, Qt::LeftButton);
    else if (how == QLatin1String("esc"))
        QTest::keyClick(m_panel.get(), Qt::Key_Escape);
    else
        m_panel->close();

    QStringList expected;
    for (int round = 0; round < zeroWriteRounds; ++round)
        expected += zeroWrites(1, Window);
    QCOMPARE(m_card->calls(), expected);
    QVERIFY(!m_panel->isVisible());
    QVERIFY(!m_panel->Timer1->isActive());
    for (int n : range(1, 16) + range(24, 39))
        QCOMPARE(findToggle(m_panel.get(), n)->Value(), WordFalse);
    QCOMPARE(m_panel->cbo16Port->currentText(), QStringLiteral("Port A"));
}

void TestRelay16Panel::typedChoiceStaysAsTyped_data()
{
    addTypedChoiceRows();
}

// The text must survive the move of focus without being completed or corrected. A row that does
// not name Port B must cause no writes at all, so no row may name Port A.
void TestRelay16Panel::typedChoiceStaysAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, namesPortB);
    // Key presses reach the combo box as a user's would only once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    m_panel->btnINIClick();
    typeThenTab(m_panel->cbo16Port, typed);
    QCOMPARE(m_panel->cbo16Port->currentText(), typed);

    m_card->clear();
    m_panel->Timer1Timer();
    QCOMPARE(m_card->calls(), namesPortB ? channelWrites(24, {}) : QStringList());
}

// Pressing Initialize again must not shift the ticks. With the 200 ms interval the lag has to stay
// below 50 ms.
void TestRelay16Panel::initializeAgainKeepsTheBeat()
{
    const int lag = lagAfterSecondPress(m_panel->Timer1, m_panel->btnINI);
    QVERIFY2(lag < m_panel->Timer1->interval() / 4, qPrintable(QStringLiteral("%1 ms off the beat").arg(lag)));
}

// Before any tick both sets are visible and overlap, toggle n lying under toggle n + 23: 1 under
// 24, 16 under 39. childAt() takes panel coordinates, which geometry() gives only for direct
// children of the panel.
void TestRelay16Panel::portBSetLiesOnTopAtFirstShowing()
{
    QCOMPARE(visibleToggles(*m_panel), range(1, 16) + range(24, 39));
    for (int n : {1, 8, 9, 16}) {
        const TToggle *portA = findToggle(m_panel.get(), n);
        const QWidget *onTop = m_panel->childAt(portA->geometry().center());
        QCOMPARE(onTop, findToggle(m_panel.get(), n + 23));
    }
}

// The panel's tab order: Close, the CN1 toggles, the choice, Initialize, the CN2 toggles.
QStringList relayPanelTabOrder()
{
    QStringList names{QStringLiteral("btnClose16")};
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("Toggle%1").arg(n);
    names << QStringLiteral("cbo16Port") << QStringLiteral("btnINI");
    for (int n = 24; n <= 39; ++n)
        names << QStringLiteral("Toggle%1").arg(n);
    return names;
}

void TestRelay16Panel::tabOrder()
{
    const QStringList expected = relayPanelTabOrder();

    QCOMPARE(focusOrder(m_panel->btnClose16, expected), expected);
}

// No focus is set before the first cycle, so it also shows that Close has the focus at the start.
// Hidden widgets drop out of the Tab chain: 35 stops become 19 once the 16 Port A toggles are
// hidden.
void TestRelay16Panel::firstFocusAndTabCycle()
{
    QStringList expected = relayPanelTabOrder();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    QCOMPARE(tabCycle(), expected);

    m_panel->cbo16Port->setEditText(QStringLiteral("Port B"));
    m_panel->Timer1Timer(); // shows only the Port B set
    m_panel->btnClose16->setFocus();
    for (int n = 1; n <= 16; ++n)
        expected.removeOne(QStringLiteral("Toggle%1").arg(n));
    QCOMPARE(tabCycle(), expected);
}

void TestRelay16Panel::endToEndToggleDrivesRelayAndCloseSwitchesAllOff()
{
    m_card.reset();
    dio::sim::SimCard card;
    card.plug(0, std::make_unique<dio::sim::RelayBoard16>());
    card.plug(1, std::make_unique<dio::sim::RelayBoard16>());
    // The cast is unchecked and relies on both connectors holding a RelayBoard16, as plugged
    // above. Bit 0 of the result is K1.
    const auto relays = [&card](int connector) {
        return static_cast<dio::sim::RelayBoard16 *>(card.board(connector))->energised();
    };
    handCardToControls(*m_panel, &card);

    m_panel->btnINIClick();
    m_panel->Timer1Timer();
    QTest::mouseClick(findToggle(m_panel.get(), 5), Qt::LeftButton);
    QTest::mouseClick(findToggle(m_panel.get(), 12), Qt::LeftButton);
    QCOMPARE(relays(0), 0); // nothing moves before the next tick
    m_panel->Timer1Timer();
    QCOMPARE(relays(0), (1 << 4) | (1 << 11)); // K5 and K12
    QCOMPARE(relays(1), 0);

    m_panel->cbo16Port->setEditText(QStringLiteral("Port B"));
    // Shows the Port B toggles, hidden by the earlier Port A ticks, so that toggle 24 can be
    // clicked.
    m_panel->Timer1Timer();
    QTest::mouseClick(findToggle(m_panel.get(), 24), Qt::LeftButton);
    m_panel->Timer1Timer();
    QCOMPARE(relays(1), 1);                    // K1 of the second board
    QCOMPARE(relays(0), (1 << 4) | (1 << 11)); // the first keeps what it was last given

    // Port B is still chosen, yet closing must release the relays on both boards.
    QTest::mouseClick(m_panel->btnClose16, Qt::LeftButton);
    QCOMPARE(relays(0), 0);
    QCOMPARE(relays(1), 0);
    for (int connector = 0; connector < 2; ++connector)
        QCOMPARE(card.lineLevels(connector), 0u);
    // The simulated card is local and ends with this function, while the panel lives on until
    // cleanup(), so its controls must let go of the card here.
    handCardToControls(*m_panel, nullptr);
}

QTEST_MAIN(TestRelay16Panel)
#include "tst_relay16panel.moc"

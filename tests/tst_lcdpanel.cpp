// The LCD panel: its exact writes and waits on a recording card, its states, the typed
// characters and the self-test; end to end on the simulated card with the LCD module.

#include "tests/support/focusorder.h"
#include "tests/support/recordingcard.h"

#include "panels/peripheral/LCDdisplay.h"
#include "bench/benchwindow.h"
#include "devices/growingtextbox.h"
#include "devices/kivocx.h"
#include "cards/sim/boards/lcdboard.h"
#include "cards/sim/simcard.h"

#include <QClipboard>
#include <QFrame>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace std::chrono_literals;

namespace {

// Bits of the value written to port 2. A command raises E alone, 0x40; a character write holds RS,
// 0x20, throughout and adds E for one write, which makes 0x60.
constexpr int E = 0x40;
constexpr int RS = 0x20;

// The text the recording card is expected to keep for one port write, so write(2, E) is
// "frmLCD,WriteDigitalPort,2,64,1,". The result is 1 with the control open and 0 when it is not
// open or its opening failed.
QString write(int port, int value, int result = 1)
{
    return QStringLiteral("frmLCD,WriteDigitalPort,%1,%2,%3,").arg(port).arg(value).arg(result);
}

// The text that stands for a wait among the calls. recorded() uses the same function, so the
// expected and the recorded lists can't drift apart.
QString pause(int microseconds)
{
    return QStringLiteral("pause %1 us").arg(microseconds);
}

// Port 2 is written to zero three times in a row; the repeats are part of the expected sequence.
QStringList lineReset(int result = 1)
{
    return {write(2, 0, result), write(2, 0, result), write(2, 0, result)};
}

// Three writes and a wait: the instruction is on port 0 before E goes up, and the wait comes after
// E has dropped again.
QStringList command(int instruction, int wait, int result = 1)
{
    return {write(0, instruction, result), write(2, E, result), write(2, 0, result), pause(wait)};
}

// Five writes and a wait. RS is set before the code goes to port 0 and is still set at the end,
// which is what sentCharacters() recognises a character by.
QStringList character(int code, int result = 1)
{
    return {write(2, RS, result), write(2, RS, result), write(0, code, result),
            write(2, RS | E, result), write(2, RS, result), pause(40)};
}

// Eight commands, so 24 writes. The long waits are the first two, 4100 and 100 us, and the 1600 us
// after 0x01; the others are 40 us.
QStringList fullSetup(int result = 1)
{
    return command(0x30, 4100, result) + command(0x30, 100, result) + command(0x30, 40, result)
           + command(0x30, 40, result) + command(0x38, 40, result) + command(0x0C, 40, result)
           + command(0x01, 1600, result) + command(0x06, 40, result);
}

// Eleven commands, so 33 writes: 0x30 and 0x38 take turns four times, then come the same last
// three commands as in the full set-up.
QStringList alternatingSetup()
{
    return command(0x30, 4100) + command(0x38, 100) + command(0x30, 40) + command(0x38, 40)
           + command(0x30, 40) + command(0x38, 40) + command(0x30, 40) + command(0x38, 40)
           + command(0x0C, 40) + command(0x01, 1600) + command(0x06, 40);
}

// Zeroes the three ports, resets the lines and sets the module up in full: 3 + 3 + 24 = 30 writes.
QStringList closeSequence(int result = 1)
{
    return QStringList{write(0, 0, result), write(1, 0, result), write(2, 0, result)}
           + lineReset(result) + fullSetup(result);
}

// Counts port writes alone, leaving out the waits and the opening of the device.
int writesIn(const QStringList &recorded)
{
    return int(recorded.filter(QStringLiteral("WriteDigitalPort")).size());
}

// A successful opening. When it fails, the recorded text has 0 where this one has 1.
const QString OpenDeviceCall = QStringLiteral("frmLCD,OpenDevice,,,1,");

// Sends a key press and its release to `widget`, with the text that the keyboard gives it.
void typeKey(QWidget *widget, Qt::Key key, const QString &text)
{
    // The events are built by hand because the table gives key and text separately, including text
    // that no ordinary key produces. sendEvent() delivers at once, so events on the stack are
    // enough.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// Gathers what the buttons and the timer change into one value, so that one comparison covers the
// whole state and a failure prints it in full.
struct PanelState {
    bool visible;
    bool ticking;
    QString caption;
    int enabledButtons; // of Initialize, Refresh and Close
    bool operator==(const PanelState &) const = default;
};

// QCOMPARE finds this overload through the type's namespace and frees the result with delete[],
// hence the copy made by qstrdup().
char *toString(const PanelState &state)
{
    return qstrdup(QStringLiteral("visible %1, timer %2, \"%3\", %4 of 3 buttons enabled")
                       .arg(state.visible).arg(state.ticking).arg(state.caption)
                       .arg(state.enabledButtons).toUtf8().constData());
}

// An LCD module on a simulated card whose clock the panel's waits move on, as time passes while
// a real panel waits; the panel's control uses that card while this lives.
struct SimulatedLcd {
    // Plugs the module in before the panel's control gets the card. The panel is kept by reference
    // and used again in the destructor, so it must outlive this object.
    explicit SimulatedLcd(TfrmLCD &panel) : panel(panel)
    {
        card.plug(0, std::make_unique<dio::sim::LcdBoard>());
        handCardToControls(panel, &card);
        panel.setPause([this](std::chrono::microseconds wait) { now += wait; });
    }
    // Takes the card away from the control while the card still exists: members are destroyed
    // after this body has run.
    ~SimulatedLcd() { handCardToControls(panel, nullptr); }

    // The cast relies on the constructor having plugged an LcdBoard into place 0. The reference is
    // valid as long as the card keeps that board.
    const dio::sim::Hd44780 &lcd() { return static_cast<dio::sim::LcdBoard *>(card.board(0))->controller(); }

    TfrmLCD &panel;
    // Declared before the card, whose clock reads it, so that it is initialised first and
    // destroyed last.
    dio::sim::Nanoseconds now = 1s;
    dio::sim::SimCard card{[this] { return now; }};
};

} // namespace

// Checks the panel at two levels. init() gives it a recording card and a pause that only takes
// notes, and recorded() merges both into one list that is compared with sequences built by the
// helpers above. The tests near the end swap in a simulated card with an LCD module and look at
// what the module shows and how many instructions it lost. The self-test's count is static in the
// panel's class and so outlives a panel; tests that depend on it set it first.
class TestLcdPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void components_data();
    void components();
    void textBoxSettingsAndTabOrder();
    void firstFocusAndTabCycle();

    void initializeSetsTheModuleUp();
    void failedInitializeClosesThePanel();
    void initializeAgainWithFailedOpen();
    void refreshSetsTheModuleUpAgain();
    void closePaths_data();
    void closePaths();

    void typedCharacters_data();
    void typedCharacters();
    void composedCharacterIsSent();
    void pastedTextIsNotSent();
    void altLettersAreMnemonicsNotText();

    void selfTestTick_data();
    void selfTestTick();
    void selfTestRunRepeats();
    void selfTestInterval();
    void selfTestAppendsAfterTypedText();
    void stateTable();

    void benchPlugsTheModuleIntoCN1();
    void endToEndHelloAndSelfTest();
    void aModuleJustPoweredOnLosesNothing_data();
    void aModuleJustPoweredOnLosesNothing();
    void withoutPacingTheModuleLosesInstructions();

private:
    QStringList recorded() const;
    void clearRecord();
    PanelState state() const;
    QList<int> sentCharacters() const;

    std::unique_ptr<RecordingCard> m_card;
    std::unique_ptr<QWidget> m_launcher;
    std::unique_ptr<TfrmLCD> m_panel;
    QList<QPair<qsizetype, int>> m_pauses; // at which call, how many microseconds
};

void TestLcdPanel::init()
{
    m_card = std::make_unique<RecordingCard>();
    // A plain widget under the launcher's name is enough here: the panel has to enable it again
    // and give it the focus when it closes.
    m_launcher = std::make_unique<QWidget>();
    m_launcher->setObjectName(QStringLiteral("frmMain"));
    m_launcher->setFocusPolicy(Qt::StrongFocus);
    m_launcher->show();
    m_panel = std::make_unique<TfrmLCD>(m_launcher.get());
    m_card->serveControlsOf(*m_panel);
    // The wait is noted, not made. Its position is the number of calls recorded so far, which is
    // the index it belongs at in the list.
    m_panel->setPause([this](std::chrono::microseconds wait) {
        m_pauses << qMakePair(m_card->calls().size(), int(wait.count()));
    });
    // The list belongs to the test object, which lives through the whole run, so entries from the
    // test before are dropped here.
    m_pauses.clear();
    m_panel->show();
    // Brings about the state in which the panel is used, and gives the tests of closing a disabled
    // launcher to see enabled again.
    m_launcher->setEnabled(false);
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

// The panel goes first, as it was built on the launcher and its control is served by the card.
// Tests that have already dropped the card are fine with this, since resetting an empty pointer
// does nothing.
void TestLcdPanel::cleanup()
{
    m_panel.reset();
    m_launcher.reset();
    m_card.reset();
}

// The calls since the last clear, with the panel's waits where it made them.
QStringList TestLcdPanel::recorded() const
{
    QStringList calls = m_card->calls();
    // Inserts from the last wait to the first, as each insertion shifts what follows it. With
    // waits at 3 and 6, inserting at 6 first leaves index 3 correct. Two waits at one position
    // also keep their order this way.
    for (auto it = m_pauses.crbegin(); it != m_pauses.crend(); ++it)
        calls.insert(it->first, pause(it->second));
    return calls;
}

// Both lists must be cleared together: a wait's position counts calls, so an old one could point
// past the end of the shortened list.
void TestLcdPanel::clearRecord()
{
    m_card->clear();
    m_pauses.clear();
}

PanelState TestLcdPanel::state() const
{
    // Counts the buttons instead of naming them, which is enough because the states tested have
    // either three enabled or none.
    const int enabled = int(m_panel->btnIni->isEnabled()) + int(m_panel->btnRef->isEnabled())
                        + int(m_panel->btnClose->isEnabled());
    return {m_panel->isVisible(), m_panel->tmrLCD->isActive(), m_panel->btnAutotest->text(), enabled};
}

// The codes of the character writes recorded: the values written to port 0 while RS is set.
QList<int> TestLcdPanel::sentCharacters() const
{
    QList<int> codes;
    // Follows the last value written to port 2. In "frmLCD,WriteDigitalPort,0,65,1," field 2 is
    // the port and field 3 the value, so this is code 65 if RS alone was set before it. An opening
    // has empty fields, which read as 0 and add nothing while the control value is 0.
    int control = 0;
    for (const QString &call : m_card->calls()) {
        const int port = call.section(QLatin1Char(','), 2, 2).toInt();
        const int value = call.section(QLatin1Char(','), 3, 3).toInt();
        if (port == 2)
            control = value;
        else if (port == 0 && control == RS)
            codes << value;
    }
    return codes;
}

// Geometry is relative to the parent given in the row, so mmoManual is placed within Panel1. The
// text column matters for buttons alone and is empty for the rest.
void TestLcdPanel::components_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("Panel1") << "Panel1" << "frmLCD" << QRect(8, 72, 257, 105) << QString();
    QTest::newRow("mmoManual") << "mmoManual" << "Panel1" << QRect(16, 15, 225, 73) << QString();
    QTest::newRow("btnIni") << "btnIni" << "frmLCD" << QRect(8, 24, 65, 25) << "Initialize...";
    QTest::newRow("btnClose") << "btnClose" << "frmLCD" << QRect(192, 224, 75, 25) << "&Close";
    QTest::newRow("KivOcx1") << "KivOcx1" << "frmLCD" << QRect(216, 8, 32, 32) << QString();
    QTest::newRow("btnAutotest") << "btnAutotest" << "frmLCD" << QRect(8, 192, 81, 25) << "&AutoTest";
    QTest::newRow("btnRef") << "btnRef" << "frmLCD" << QRect(96, 192, 75, 25) << "&Refresh";
}

void TestLcdPanel::components()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    QCOMPARE(m_panel->windowTitle(), QStringLiteral("LCD Display"));
    QCOMPARE(m_panel->size(), QSize(274, 250));
    const auto *widget = m_panel->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    // Caption and enabled state are checked for push buttons only; for the other widgets the cast
    // gives null and the block is skipped.
    if (const auto *button = qobject_cast<const QPushButton *>(widget)) {
        QCOMPARE(button->text(), text);
        QVERIFY(button->isEnabled());
    }
    QCOMPARE(m_panel->btnClose->icon().isNull(), false);
    QCOMPARE(m_panel->btnRef->icon().isNull(), false);
}

void TestLcdPanel::textBoxSettingsAndTabOrder()
{
    GrowingTextBox *box = m_panel->mmoManual;
    QCOMPARE(box->text(), QString());
    QCOMPARE(box->toolTip(), QStringLiteral("Type here for Manual Check"));
    QCOMPARE(box->font().pixelSize(), 16);
    QVERIFY(QFontInfo(box->font()).fixedPitch());
    // Compared with the palette's own tool tip colour and not a fixed value, so the check holds
    // under different colour schemes.
    QCOMPARE(box->palette().color(QPalette::Base), box->palette().color(QPalette::ToolTipBase));
    QVERIFY(box->scrollBar() && box->scrollBar()->isVisible()); // shown with nothing to scroll
    QCOMPARE(m_panel->Panel1->backgroundRole(), QPalette::Light);
    // One second is the interval before a successful Initialize, which shortens it to 100 ms.
    QCOMPARE(m_panel->tmrLCD->interval(), 1000);
    QVERIFY(!m_panel->tmrLCD->isActive());

    const QStringList expected{"mmoManual", "btnIni", "btnClose", "btnAutotest", "btnRef"};
    QCOMPARE(focusOrder(m_panel->mmoManual, expected), expected);
    QCOMPARE(m_panel->focusWidget(), m_panel->mmoManual);
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(m_panel->focusWidget(), m_panel->btnIni);
    // Tab must move the focus without leaving a tab character in the box.
    QCOMPARE(box->text(), QString());
}

// Walks the real keyboard focus, which exists only in an active window, whereas the test above
// reads the order the panel is set up with.
void TestLcdPanel::firstFocusAndTabCycle()
{
    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    QCOMPARE(tabCycle(), (QStringList{"mmoManual", "btnIni", "btnClose", "btnAutotest", "btnRef"}));
}

void TestLcdPanel::initializeSetsTheModuleUp()
{
    m_panel->mmoManual->setText(QStringLiteral("kept"));
    m_panel->btnIniClick();
    // Initialize zeroes ports 0 and 1 itself and leaves port 2 to the line reset; Refresh and
    // Close write port 2 once more before it.
    const QStringList expected = QStringList{OpenDeviceCall, write(0, 0), write(1, 0)} + lineReset()
                                 + fullSetup();
    QCOMPARE(recorded(), expected);
    // 2 for the ports, 3 for the line reset and 24 for eight commands. The opening and the waits
    // don't count.
    QCOMPARE(writesIn(expected), 29);
    QCOMPARE(m_panel->tmrLCD->interval(), 100);
    QVERIFY(!m_panel->tmrLCD->isActive());
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("kept"));
    QVERIFY(m_panel->isVisible());
    QVERIFY(!m_launcher->isEnabled());
}

void TestLcdPanel::failedInitializeClosesThePanel()
{
    // Makes the card refuse the opening. The panel still writes its close sequence, with each
    // write returning 0, and hides itself.
    m_card->openResult = false;
    m_panel->mmoManual->setText(QStringLiteral("typed"));
    m_panel->btnIniClick();
    QCOMPARE(recorded(), QStringList{QStringLiteral("frmLCD,OpenDevice,,,0,")} + closeSequence(0));
    QCOMPARE(writesIn(closeSequence()), 30);
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral(" "));
    // The shorter interval comes with a successful opening, so here the first value stays.
    QCOMPARE(m_panel->tmrLCD->interval(), 1000);
    QVERIFY(!m_panel->isVisible());
    QVERIFY(m_launcher->isEnabled());
    // The focus moves with the activation of the launcher's window, which may take a few passes of
    // the event loop.
    QTRY_VERIFY(m_launcher->hasFocus());
}

void TestLcdPanel::initializeAgainWithFailedOpen()
{
    // The first Initialize succeeds, so the failing second one meets a panel that is already set
    // up.
    m_panel->btnIniClick();
    m_card->openResult = false;
    clearRecord();
    m_panel->btnIniClick();
    QCOMPARE(recorded(), QStringList{QStringLiteral("frmLCD,OpenDevice,,,0,")} + closeSequence(0));
    QVERIFY(!m_panel->isVisible());
    // A failed opening doesn't bring the interval back to 1000: the 100 set by the first
    // Initialize remains.
    QCOMPARE(m_panel->tmrLCD->interval(), 100);
}

void TestLcdPanel::refreshSetsTheModuleUpAgain()
{
    m_panel->btnIniClick();
    m_panel->mmoManual->setText(QStringLiteral("Hello"));
    clearRecord();
    m_panel->btnRefClick();
    const QStringList expected = QStringList{write(0, 0), write(1, 0), write(2, 0)} + lineReset()
                                 + alternatingSetup();
    QCOMPARE(recorded(), expected);
    // 3 port writes, 3 for the line reset and 33 for the eleven commands of the alternating
    // set-up.
    QCOMPARE(writesIn(expected), 39);
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral(" "));
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between the macro's arguments.
    QCOMPARE((state()), (PanelState{true, false, QStringLiteral("&AutoTest"), 3}));
    QVERIFY(!m_launcher->isEnabled());
}

void TestLcdPanel::closePaths_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << QStringLiteral("button");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("Esc in the text box") << QStringLiteral("esc in text");
    QTest::newRow("frame") << QStringLiteral("frame");
}

// Each path writes the close sequence once: the close button hides the window directly, so
// the close event does not run after it.
void TestLcdPanel::closePaths()
{
    QFETCH(QString, how);
    m_panel->btnIniClick();
    m_panel->mmoManual->setText(QStringLiteral("typed"));
    // Drops the writes of Initialize, so that what is recorded from here on comes from the closing
    // alone.
    clearRecord();

    // The four ways differ in where they enter: a click on the button, Esc sent to the panel, Esc
    // sent to the text box that has its own key handling, and the window's close().
    if (how == QLatin1String("button"))
        QTest::mouseClick(m_panel->btnClose, Qt::LeftButton);
    else if (how == QLatin1String("esc"))
        QTest::keyClick(m_panel.get(), Qt::Key_Escape);
    else if (how == QLatin1String("esc in text"))
        QTest::keyClick(m_panel->mmoManual, Qt::Key_Escape);
    else
        m_panel->close();

    QCOMPARE(recorded(), closeSequence());
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral(" "));
    QCOMPARE((state()), (PanelState{false, false, QStringLiteral("&AutoTest"), 3}));
    QVERIFY(m_launcher->isEnabled());
    QTRY_VERIFY(m_launcher->hasFocus());
}

// What is sent and what the box shows are separate columns, as they can differ: Enter sends 13 but
// the box gets a line feed, and the euro sign sends 63, a question mark, while the box keeps the
// sign.
void TestLcdPanel::typedCharacters_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("textBoxAfter"); // the box held "ab" with the caret at its end

    QTest::newRow("A") << int(Qt::Key_A) << "A" << QList<int>{65} << "abA";
    QTest::newRow("Enter") << int(Qt::Key_Return) << "\r" << QList<int>{13} << "ab\n";
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "\b" << QList<int>{8} << "a";
    QTest::newRow("e acute, Latin-1") << int(Qt::Key_Eacute) << "\u00E9" << QList<int>{0xE9}
                                      << "ab\u00E9";
    QTest::newRow("euro sign, no Latin-1 code") << int(Qt::Key_unknown) << "\u20AC"
                                                << QList<int>{63} << "ab\u20AC";
    // This character takes two UTF-16 units in a QString, yet one code is expected, so the sending
    // has to go by characters and not by units.
    QTest::newRow("outside the BMP, one character") << int(Qt::Key_unknown) << "\U0001F600"
                                                    << QList<int>{63} << "ab\U0001F600";
    QTest::newRow("two characters at once") << int(Qt::Key_unknown) << "xy" << QList<int>{120, 121}
                                            << "abxy";
    QTest::newRow("Tab moves the focus") << int(Qt::Key_Tab) << "\t" << QList<int>{} << "ab";
    // Delete does carry text, the code 0x7F, but it must send nothing; with the caret at the end
    // it has nothing to remove either.
    QTest::newRow("Delete edits") << int(Qt::Key_Delete) << "\x7F" << QList<int>{} << "ab";
    QTest::newRow("arrow, no text") << int(Qt::Key_Left) << "" << QList<int>{} << "ab";
}

void TestLcdPanel::typedCharacters()
{
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(QList<int>, codes);
    QFETCH(QString, textBoxAfter);

    m_panel->mmoManual->setText(QStringLiteral("ab"));
    // Backspace and Delete act on the caret's position, so it is set explicitly after "ab".
    m_panel->mmoManual->setCursorPosition(int(m_panel->mmoManual->text().size()));
    m_panel->mmoManual->setFocus();
    clearRecord();
    typeKey(m_panel->mmoManual, Qt::Key(key), text);

    QStringList expected;
    for (int code : codes)
        expected += character(code, 0); // no Initialize yet: the control did not open
    QCOMPARE(recorded(), expected);
    QCOMPARE(m_panel->mmoManual->text(), textBoxAfter);
    QVERIFY(m_panel->isVisible());
}

void TestLcdPanel::composedCharacterIsSent()
{
    m_panel->mmoManual->setFocus();
    // An input method commits its text without a key press, so this reaches the panel on another
    // path than the typed characters and must still send the code once.
    QInputMethodEvent composed;
    composed.setCommitString(QStringLiteral("\u00E9"));
    QApplication::sendEvent(m_panel->mmoManual, &composed);
    QCOMPARE(recorded(), character(0xE9, 0));
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("\u00E9"));
}

// Shift+Insert pastes: a key without text, so nothing of it goes to the module either.
void TestLcdPanel::pastedTextIsNotSent()
{
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    m_panel->mmoManual->setFocus();
    QTest::keyClick(m_panel->mmoManual, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("pasted"));
    QCOMPARE(recorded(), QStringList());
}

// Alt with a letter is a menu key, as the module's sending already takes it: the box does not
// take the letter either, so that it never shows what the module did not get, and a button's
// mnemonic works with the focus in the box.
void TestLcdPanel::altLettersAreMnemonicsNotText()
{
    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    m_panel->mmoManual->setText(QStringLiteral("ab"));
    m_panel->mmoManual->setCursorPosition(2);
    m_panel->mmoManual->setFocus();
    clearRecord();

    // No button has X as its mnemonic, so the key must change neither the box nor the record.
    QTest::keyClick(m_panel->mmoManual, Qt::Key_X, Qt::AltModifier);
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("ab"));
    QCOMPARE(recorded(), QStringList());

    // A is the mnemonic of the self-test's button, so the same kind of key now starts the
    // self-test, again without adding a letter.
    QTest::keyClick(m_panel->mmoManual, Qt::Key_A, Qt::AltModifier);
    QCOMPARE(m_panel->btnAutotest->text(), QStringLiteral("&Stop Autotest"));
    QVERIFY(m_panel->tmrLCD->isActive());
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("ab"));
    QVERIFY(m_panel->mmoManual->hasFocus()); // typing goes on reaching the module during the self-test
}

// The value sent is 65 plus the count before the tick, and the box gets its low eight bits: 253
// gives 318, and 318 - 256 = 62 is ">". The count then goes up by one, except that 254 becomes 64.
// Code 13 appears in the box as a line feed.
void TestLcdPanel::selfTestTick_data()
{
    QTest::addColumn<int>("countBefore");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("countAfter");

    QTest::newRow("first tick from program start") << 0 << 65 << int('A') << 1;
    QTest::newRow("tick 191") << 190 << 255 << 255 << 191;
    QTest::newRow("tick 192: 256, code 0") << 191 << 256 << 0 << 192;
    QTest::newRow("tick 254: 318, then the count wraps") << 253 << 318 << int('>') << 64;
    QTest::newRow("tick 255") << 64 << 129 << 129 << 65;
    QTest::newRow("tick 205: 269, a carriage return starts a line") << 204 << 269 << int('\n') << 205;
}

void TestLcdPanel::selfTestTick()
{
    QFETCH(int, countBefore);
    QFETCH(int, value);
    QFETCH(int, appended);
    QFETCH(int, countAfter);

    m_panel->btnIniClick();
    m_panel->mmoManual->setText(QStringLiteral("xy"));
    clearRecord();
    // Set after Initialize and right before the tick, which is called directly so that no real
    // timer has to run out.
    TfrmLCD::setSelfTestCount(countBefore);
    m_panel->tmrLCDTimer();

    QCOMPARE(recorded(), character(value)); // 256 and up go to the control whole
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("xy") + QChar(appended));
    QCOMPARE(TfrmLCD::selfTestCount(), countAfter);
}

void TestLcdPanel::selfTestRunRepeats()
{
    TfrmLCD::setSelfTestCount(0);
    // The first run goes from 65 to 318, 254 values. The count then restarts at 64, so later runs
    // go from 129 to 318, 190 values, and two of them are checked.
    for (int tick = 0; tick < 254 + 2 * 190; ++tick)
        m_panel->tmrLCDTimer();

    QList<int> expected;
    for (int value = 65; value <= 318; ++value)
        expected << value;
    for (int cycle = 0; cycle < 2; ++cycle) {
        for (int value = 129; value <= 318; ++value)
            expected << value;
    }
    QCOMPARE(sentCharacters(), expected);
    // The last tick ends a run, so the count is back at 64.
    QCOMPARE(TfrmLCD::selfTestCount(), 64);
}

void TestLcdPanel::selfTestInterval()
{
    m_panel->btnAutotestClick();
    QCOMPARE(m_panel->tmrLCD->interval(), 1000); // no Initialize yet
    QVERIFY(m_panel->tmrLCD->isActive());
    // The second click stops the self-test again, so that Initialize and Close are used from the
    // idle state.
    m_panel->btnAutotestClick();

    m_panel->btnIniClick();
    m_panel->btnCloseClick();
    // The 100 ms interval outlasts closing and showing the panel again; it belongs to the timer
    // and not to one showing.
    m_panel->show();
    m_panel->btnAutotestClick();
    QCOMPARE(m_panel->tmrLCD->interval(), 100);
    QVERIFY(m_panel->tmrLCD->isActive());
}

void TestLcdPanel::selfTestAppendsAfterTypedText()
{
    m_panel->btnIniClick();
    m_panel->mmoManual->setText(QStringLiteral(" "));
    m_panel->btnAutotestClick();
    TfrmLCD::setSelfTestCount(0);
    m_panel->tmrLCDTimer();
    // Puts the caret where a typed letter lands in front, to tell it apart from the self-test's
    // letters, which go to the end. The text grows from " A" to "z A" and then to "z AB".
    m_panel->mmoManual->setCursorPosition(0);
    clearRecord();

    QTest::keyClick(m_panel->mmoManual, Qt::Key_Z, Qt::NoModifier);
    m_panel->tmrLCDTimer();
    QCOMPARE(recorded(), character('z') + character('B'));
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral("z AB"));
    QCOMPARE(m_panel->mmoManual->cursorPosition(), 1); // the caret stays after "z"
}

void TestLcdPanel::stateTable()
{
    const PanelState idle{true, false, QStringLiteral("&AutoTest"), 3};
    const PanelState selfTest{true, true, QStringLiteral("&Stop Autotest"), 0};
    // The state after closing during a self-test and showing the panel again: the timer is
    // stopped, but the caption and the disabled buttons are left as they were.
    const PanelState halted{true, false, QStringLiteral("&Stop Autotest"), 0};
    QCOMPARE((state()), idle);

    QTest::mouseClick(m_panel->btnAutotest, Qt::LeftButton);
    QCOMPARE((state()), selfTest);
    QCOMPARE(recorded(), QStringList()); // the button makes no device call

    QTest::keyClick(m_panel.get(), Qt::Key_Escape); // Close is disabled: Esc does nothing
    QCOMPARE((state()), selfTest);
    QCOMPARE(recorded(), QStringList());

    m_panel->close(); // from the frame
    // No Initialize has been made in this test, so the writes of the close sequence return 0.
    QCOMPARE(recorded(), closeSequence(0));
    QCOMPARE((state()), (PanelState{false, false, QStringLiteral("&Stop Autotest"), 0}));
    QVERIFY(m_launcher->isEnabled());

    m_panel->show();
    QCOMPARE((state()), halted);
    // The click goes by the self-test state that was left behind, so here it ends the self-test
    // and gives the buttons back; it takes another click to start one.
    QTest::mouseClick(m_panel->btnAutotest, Qt::LeftButton);
    QCOMPARE((state()), idle);

    QTest::mouseClick(m_panel->btnAutotest, Qt::LeftButton);
    QTest::mouseClick(m_panel->btnAutotest, Qt::LeftButton);
    QCOMPARE((state()), idle);
}

void TestLcdPanel::benchPlugsTheModuleIntoCN1()
{
    dio::sim::SimCard card;
    BenchWindow bench(card);
    // Fills the places with the boards for another panel first, so that the test can tell the one
    // that is exchanged from the one that must stay.
    bench.plugBoardsFor(QStringLiteral("frm16Relay"));
    const int relayKind = bench.pluggedKind(1);
    // Hidden before the bench starts following it, so that the bench gets to see the panel being
    // shown.
    m_panel->hide();
    bench.followPanels({m_panel.get()});
    m_panel->show();
    // The dynamic cast also fails on an empty place, so it proves both that a board is there and
    // that it is the LCD one. Place 0 is CN1 and place 1 is CN2.
    QVERIFY(dynamic_cast<dio::sim::LcdBoard *>(card.board(0)));
    QVERIFY(bench.view(0));
    QCOMPARE(bench.pluggedKind(1), relayKind); // CN2 keeps its board
}

// The panel's waits move the card's clock on, as time passes while a real panel waits.
void TestLcdPanel::endToEndHelloAndSelfTest()
{
    m_card.reset();
    SimulatedLcd simulated(*m_panel);
    // A reference to the simulated clock, so that the test can also move time on between the
    // ticks.
    dio::sim::Nanoseconds &now = simulated.now;
    const dio::sim::Hd44780 &lcd = simulated.lcd();

    QTest::mouseClick(m_panel->btnIni, Qt::LeftButton);
    QTest::keyClicks(m_panel->mmoManual, QStringLiteral("Hello"));
    // Reads 16 cells of the first line; those after the five letters must hold spaces.
    QCOMPARE(QByteArray::fromStdString(lcd.lineCodes(0, 16)), QByteArray("Hello           "));
    QCOMPARE(lcd.state().lostInstructions, 0u);
    QCOMPARE(lcd.cellDots(0, 0, now), dio::sim::romGlyph('H'));

    // Sets the module up again, so the self-test's letters start at the first cell instead of
    // following "Hello", and the box goes back to one space.
    QTest::mouseClick(m_panel->btnRef, Qt::LeftButton);
    TfrmLCD::setSelfTestCount(0);
    QTest::mouseClick(m_panel->btnAutotest, Qt::LeftButton);
    for (int tick = 0; tick < 3; ++tick) {
        // Lets 100 ms pass before the tick, which is the timer's interval after Initialize.
        now += 100ms;
        m_panel->tmrLCDTimer();
    }
    QCOMPARE(QByteArray::fromStdString(lcd.lineCodes(0, 16)), QByteArray("ABC             "));
    QCOMPARE(m_panel->mmoManual->text(), QStringLiteral(" ABC"));
    QCOMPARE(lcd.state().lostInstructions, 0u);
}

// Each set-up sequence, sent to a module just powered on, with the panel's waits: the first two
// function sets take 4.1 ms and 100 us there, and the panel waits them out.
void TestLcdPanel::aModuleJustPoweredOnLosesNothing_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Initialize, full set-up") << QStringLiteral("btnIni");
    QTest::newRow("Refresh, alternating set-up") << QStringLiteral("btnRef");
    QTest::newRow("Close, full set-up") << QStringLiteral("btnClose");
}

void TestLcdPanel::aModuleJustPoweredOnLosesNothing()
{
    QFETCH(QString, button);
    m_card.reset();
    SimulatedLcd simulated(*m_panel);
    const dio::sim::Hd44780 &lcd = simulated.lcd();

    m_panel->KivOcx1->OpenDevice(); // as an Initialize would, but writing nothing
    QTest::mouseClick(m_panel->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(lcd.state().lostInstructions, 0u);
    // The lost count alone would also be 0 if nothing had been sent, so these two show that the
    // set-up took effect.
    QVERIFY(lcd.state().twoLines);
    QVERIFY(lcd.state().displayOn);
}

void TestLcdPanel::withoutPacingTheModuleLosesInstructions()
{
    m_card.reset();
    // A clock that stands still, and below a pause that does nothing: to the module, the whole
    // set-up arrives in a single moment. It is declared before the card, whose clock refers to it.
    const dio::sim::Nanoseconds now = 1s;
    dio::sim::SimCard card([&now] { return now; });
    card.plug(0, std::make_unique<dio::sim::LcdBoard>());
    handCardToControls(*m_panel, &card);
    m_panel->setPause([](std::chrono::microseconds) {});
    const dio::sim::Hd44780 &lcd = static_cast<dio::sim::LcdBoard *>(card.board(0))->controller();

    m_panel->btnIniClick();
    // Eight commands are sent. The first is taken, and as no time passes the module is still busy
    // for the other seven.
    QCOMPARE(lcd.state().lostInstructions, 7u); // every instruction after the first
    // The card is a local and is destroyed before the panel, which lasts until cleanup(), so the
    // control has to let go of it here.
    handCardToControls(*m_panel, nullptr);
}

// Supplies main() with the QApplication that the panel, the clipboard and the key events need.
QTEST_MAIN(TestLcdPanel)
#include "tst_lcdpanel.moc"

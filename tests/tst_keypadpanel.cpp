// The keypad panel: its scan over the whole key map on a recording card whose reads answer
// the column driven, the exact calls of a tick and of Initialize, the close paths that give
// the launcher back, its components, and end to end from a key held on the bench.

#include "tests/support/focusorder.h"
#include "tests/support/recordingcard.h"

#include "panels/peripheral/LCDKeyb.h"
#include "bench/benchwindow.h"
#include "devices/growingtextbox.h"
#include "cards/sim/boards/keypadboard.h"
#include "bench/keypadboardview.h"
#include "devices/kivocx.h"
#include "cards/sim/simcard.h"

#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Row bits read on port 0, by the column value written to port 1.
using HeldRows = QMap<int, int>;

// One key of the map: column is the value the panel writes to port 1, and row is the bit that port
// 0 then answers with.
struct KeyPlace {
    const char *legend;
    int column;
    int row;
    // The text shown while SHIFT is held. Keys without a second legend repeat the first, and SHIFT
    // itself shows none.
    const char *shifted;
};

// The key map as the keypad's documentation gives it; "SHIFT" is the shift key.
const KeyPlace Keys[] = {
    {"1", 0x02, 0x10, "1"}, {"2", 0x02, 0x08, "2"}, {"3", 0x02, 0x04, "3"},
    {"ENTER", 0x02, 0x01, "ENTER"}, {"SHIFT", 0x02, 0x02, ""},
    {"0", 0x01, 0x08, "0"}, {"SP", 0x01, 0x04, "SP"}, {"BS", 0x01, 0x02, "BS"}, {".", 0x01, 0x10, "/"},
    {"4", 0x04, 0x10, "4"}, {"5", 0x04, 0x08, "5"}, {"6", 0x04, 0x04, "6"},
    {"[->", 0x04, 0x01, "[->"}, {"*", 0x04, 0x02, ":"},
    {"7", 0x08, 0x10, "7"}, {"8", 0x08, 0x08, "8"}, {"9", 0x08, 0x04, "9"},
    {"ESC", 0x08, 0x02, "ESC"}, {"[<-", 0x08, 0x01, "[<-"},
    {"F1", 0x10, 0x10, "MENU"}, {"F2", 0x10, 0x08, "START"}, {"F3", 0x10, 0x04, "STOP"},
    {"F4", 0x10, 0x02, "TRM"}, {"F5", 0x10, 0x01, "RCV"},
};

const KeyPlace &place(const char *legend)
{
    for (const KeyPlace &key : Keys) {
        if (qstrcmp(key.legend, legend) == 0)
            return key;
    }
    // qFatal ends the program, so a misspelt legend stops the run at once and callers can rely on
    // getting a real entry.
    qFatal("no key %s", legend);
}

// Merges the keys into one row value for each column. A missing column starts at 0 in the map, so
// "1" and "3" give 0x02 -> 0x10 | 0x04 = 0x14.
HeldRows held(std::initializer_list<const char *> legends)
{
    HeldRows rows;
    for (const char *legend : legends)
        rows[place(legend).column] |= place(legend).row;
    return rows;
}

// The recording card logs each call as comma-separated text that begins with the panel's object
// name.
QString call(const QString &what)
{
    return QStringLiteral("frmKeyboard,") + what;
}

const QString OpenDeviceCall = call(QStringLiteral("OpenDevice,,,1,"));
// 153 is 0x99, which makes port 0 an input for the rows and port 1 an output for the columns. The
// 1 after it is the call's result; a failed call logs 0 there.
const QString ConfigureCall = call(QStringLiteral("ConfigureDigitalPorts,0,153,1,"));

} // namespace

class TestKeypadPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tickShowsTheHeldKeys_data();
    void tickShowsTheHeldKeys();
    void tickMakesTenCallsInScanOrder();
    void shiftLastsOneTick();
    void legendsFollowTypedText();
    void refreshScreenEmptiesTheText();
    void initializeOpensAndStartsTheScan();
    void failedOpenDeviceHidesAndGivesTheLauncherBack();
    void closePathsGiveTheLauncherBack_data();
    void closePathsGiveTheLauncherBack();
    void textSurvivesHidingAndScanWaitsForInitialize();
    void components();
    void tabOrder();
    void firstFocusAndTabCycle();

    void endToEndFromTheBenchToTheDisplay();
    void keysAloneOnTheBenchGiveMenu();

private:
    void answerReads(const HeldRows &rows, int otherBits = 0);

    // Members are destroyed in reverse order, so the panel goes before the launcher and the card
    // it uses. Keep the card declared first.
    std::unique_ptr<RecordingCard> m_card;
    std::unique_ptr<QWidget> m_launcher;
    std::unique_ptr<TfrmKeyboard> m_panel;
};

void TestKeypadPanel::init()
{
    // The card has to exist before the panel's controls are served from it, and the launcher
    // before the panel that is built with it.
    m_card = std::make_unique<RecordingCard>();
    m_launcher = std::make_unique<QWidget>();
    m_launcher->setObjectName(QStringLiteral("frmMain"));
    // Without a focus policy the plain widget could not take the focus, and the close tests check
    // that it gets it back.
    m_launcher->setFocusPolicy(Qt::StrongFocus);
    m_launcher->show();
    m_panel = std::make_unique<TfrmKeyboard>(m_launcher.get());
    m_card->serveControlsOf(*m_panel);
    m_panel->show();
    m_launcher->setEnabled(false); // as the launcher does when it shows this panel
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestKeypadPanel::cleanup()
{
    // The panel goes first because it still refers to the launcher and the card. Tests that have
    // already dropped the recording card are fine, as resetting an empty pointer does nothing.
    m_panel.reset();
    m_launcher.reset();
    m_card.reset();
}

// Port 0 answers with the rows of the column last written to port 1, plus `otherBits`.
void TestKeypadPanel::answerReads(const HeldRows &rows, int otherBits)
{
    RecordingCard *card = m_card.get();
    // The function stays in the card after this call returns, so it captures the rows by value; a
    // reference to the argument would dangle. The plain card pointer is good for as long as the
    // card that stores the function.
    card->portLevels = [card, rows, otherBits](int port) {
        // The OR belongs to the port 0 branch only, so other ports read 0. QMap::value gives 0 for
        // a column with no held key and adds no entry, leaving just otherBits.
        return port == 0 ? rows.value(card->written[1]) | otherBits : 0;
    };
}

void TestKeypadPanel::tickShowsTheHeldKeys_data()
{
    QTest::addColumn<HeldRows>("rows");
    QTest::addColumn<int>("otherBits");
    QTest::addColumn<QString>("shown");

    // Each key gets a row alone and, except for SHIFT, a second row together with SHIFT. SHIFT
    // alone must show nothing.
    for (const KeyPlace &key : Keys) {
        const bool isShift = qstrcmp(key.legend, "SHIFT") == 0;
        QTest::addRow("%s", key.legend) << held({key.legend}) << 0
                                        << (isShift ? QString() : QString::fromLatin1(key.legend));
        if (isShift)
            continue;
        // Shift's own column shows its key and leaves the shift state off.
        const bool shiftsColumn = key.column == place("SHIFT").column;
        QTest::addRow("SHIFT+%s", key.legend)
            << held({"SHIFT", key.legend}) << 0
            << QString::fromLatin1(shiftsColumn ? key.legend : key.shifted);
    }

    // The panel shows at most one key of a column in a tick. Which one depends on the order in
    // which it tests the rows, not on the order of the legends listed here.
    QTest::newRow("1 and 3: first tested") << held({"1", "3"}) << 0 << "1";
    QTest::newRow("ENTER and SHIFT: first tested") << held({"ENTER", "SHIFT"}) << 0 << "ENTER";
    QTest::newRow("BS and .: first tested") << held({".", "BS"}) << 0 << "BS";
    QTest::newRow("0 and SP: first tested") << held({"SP", "0"}) << 0 << "0";
    QTest::newRow("[-> and *: first tested") << held({"*", "[->"}) << 0 << "[->";
    QTest::newRow("ESC and [<-: first tested") << held({"[<-", "ESC"}) << 0 << "ESC";
    QTest::newRow("F4 and F5: first tested") << held({"F5", "F4"}) << 0 << "F4";
    // Column 0x02 is scanned first, then 0x01, 0x04, 0x08 and 0x10. So "1" comes before "4", and
    // the text follows the scan instead of the order of pressing.
    QTest::newRow("4 and 1: scan order") << held({"4", "1"}) << 0 << "14";
    QTest::newRow("one in every column") << held({"F1", "9", "6", "SP", "2"}) << 0 << "2SP69F1";
    // SHIFT lies in the first column scanned, so the shift it sets reaches all the later columns
    // of the same tick: "/" from 0x01, ":" from 0x04 and "STOP" from 0x10.
    QTest::newRow("SHIFT with . * F3") << held({"SHIFT", ".", "*", "F3"}) << 0 << "/:STOP";
    // "1" is tested before SHIFT in their common column and hides it, so F1 keeps its plain
    // legend.
    QTest::newRow("SHIFT and 1 with F1: no shift") << held({"SHIFT", "1", "F1"}) << 0 << "1F1";
    QTest::newRow("the same rows on every column") << HeldRows{{0x01, 0x10}, {0x02, 0x10}, {0x04, 0x10},
                                                               {0x08, 0x10}, {0x10, 0x10}}
                                                    << 0 << "1.47F1";
    // No key answers on bits 5 to 7, so the panel has to test single row bits; comparing the whole
    // value would miss "5" when it reads 0xE8.
    QTest::newRow("bits 5-7 alone") << HeldRows{} << 0xE0 << "";
    QTest::newRow("bits 5-7 with 5") << held({"5"}) << 0xE0 << "5";
    QTest::newRow("column 0x01, row 0x01") << HeldRows{{0x01, 0x01}} << 0 << "";
    // Row 0x01 of this column has no key and must be passed over without hiding the "." on row
    // 0x10.
    QTest::newRow("column 0x01, rows 0x01 and 0x10") << HeldRows{{0x01, 0x11}} << 0 << ".";
}

void TestKeypadPanel::tickShowsTheHeldKeys()
{
    QFETCH(HeldRows, rows);
    QFETCH(int, otherBits);
    QFETCH(QString, shown);
    m_panel->BitBtn1Click();
    answerReads(rows, otherBits);

    // The tick is called directly. The timer started by Initialize needs the event loop, which
    // does not run here, so exactly two ticks happen.
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), shown);
    m_panel->Timer1Timer(); // no key state between ticks: a held key comes again
    QCOMPARE(m_panel->mmoDisplay->text(), shown + shown);
}

void TestKeypadPanel::tickMakesTenCallsInScanOrder()
{
    m_panel->BitBtn1Click();
    answerReads(held({"5"}), 0xE0);
    // Drops the calls that Initialize made, so that only the tick's own calls are compared.
    m_card->clear();

    m_panel->Timer1Timer();
    QStringList expected;
    // Each column is written before its rows are read, making five pairs. "5" sits in column 0x04
    // on row 0x08, so only that read gives 0xE0 | 0x08 = 0xE8. The log holds the values in
    // decimal.
    for (int column : {0x02, 0x01, 0x04, 0x08, 0x10}) {
        expected << call(QStringLiteral("WriteDigitalPort,1,%1,1,").arg(column))
                 << call(QStringLiteral("ReadDigitalPort,0,,1,%1").arg(column == 0x04 ? 0xE8 : 0xE0));
    }
    QCOMPARE(m_card->calls(), expected);
}

void TestKeypadPanel::shiftLastsOneTick()
{
    m_panel->BitBtn1Click();
    answerReads(held({"SHIFT", "F1"}));
    m_panel->Timer1Timer();
    // SHIFT is let go while F1 stays down. The second tick must show F1, so the shift found in one
    // tick may not carry over to the next.
    answerReads(held({"F1"}));
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("MENUF1"));
}

void TestKeypadPanel::legendsFollowTypedText()
{
    m_panel->BitBtn1Click();
    answerReads(held({"7"}));
    m_panel->Timer1Timer();
    QTest::keyClicks(m_panel->mmoDisplay, QStringLiteral("ab"));
    m_panel->mmoDisplay->setCursorPosition(0); // the caret away from the end changes nothing
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("7ab7"));
}

void TestKeypadPanel::refreshScreenEmptiesTheText()
{
    m_panel->BitBtn1Click();
    answerReads(held({"ESC"}));
    m_panel->Timer1Timer();
    m_card->clear();

    QTest::mouseClick(m_panel->BitBtn2, Qt::LeftButton);
    QCOMPARE(m_panel->mmoDisplay->text(), QString());
    // Refreshing only empties the display: it makes no device call and leaves the scan running, so
    // a key that is still held comes back on the next tick.
    QCOMPARE(m_card->calls(), QStringList());
    QVERIFY(m_panel->Timer1->isActive());
    QVERIFY(m_panel->isVisible());
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("ESC"));
}

void TestKeypadPanel::initializeOpensAndStartsTheScan()
{
    // A real click, unlike the direct calls elsewhere, also checks that the button is connected to
    // its handler.
    QTest::mouseClick(m_panel->BitBtn1, Qt::LeftButton);
    QCOMPARE(m_card->calls(), (QStringList{OpenDeviceCall, ConfigureCall}));
    QVERIFY(m_panel->Timer1->isActive());
    QCOMPARE(m_panel->Timer1->interval(), 100);
    QVERIFY(m_panel->isVisible());
    QVERIFY(!m_launcher->isEnabled());

    m_card->clear();
    // Pressing Initialize again while the scan runs must repeat both calls and leave the timer
    // running.
    m_panel->BitBtn1Click();
    QCOMPARE(m_card->calls(), (QStringList{OpenDeviceCall, ConfigureCall}));
    QVERIFY(m_panel->Timer1->isActive());
}

void TestKeypadPanel::failedOpenDeviceHidesAndGivesTheLauncherBack()
{
    // The first Initialize succeeds and starts the scan, so the failure that follows has a running
    // timer to stop.
    m_panel->BitBtn1Click();
    m_panel->mmoDisplay->setText(QStringLiteral("kept"));
    m_card->openResult = false;
    m_card->clear();

    m_panel->BitBtn1Click();
    // The result field is 0, and no ConfigureDigitalPorts call may follow a failed open.
    QCOMPARE(m_card->calls(), QStringList{call(QStringLiteral("OpenDevice,,,0,"))});
    QVERIFY(!m_panel->isVisible());
    QVERIFY(!m_panel->Timer1->isActive());
    QVERIFY(m_launcher->isEnabled());
    // The focus moves once events are handled, so the check is retried for a while instead of
    // being made once.
    QTRY_COMPARE(QApplication::focusWidget(), m_launcher.get());
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("kept"));

    m_panel->show(); // the launcher can show it again
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestKeypadPanel::closePathsGiveTheLauncherBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Close button") << QStringLiteral("button");
    QTest::newRow("Alt+C") << QStringLiteral("alt");
    QTest::newRow("Esc in the display") << QStringLiteral("esc");
    QTest::newRow("frame") << QStringLiteral("frame");
}

void TestKeypadPanel::closePathsGiveTheLauncherBack()
{
    QFETCH(QString, how);
    m_panel->BitBtn1Click();
    answerReads(held({"2"}));
    m_panel->Timer1Timer();
    // From here on a tick finds no key. Some of the close paths run the event loop, and a tick of
    // the running timer would otherwise add another "2" to the text checked at the end.
    answerReads({});
    m_card->clear();

    if (how == QLatin1String("button"))
        QTest::mouseClick(m_panel->BitBtn3, Qt::LeftButton);
    else if (how == QLatin1String("alt")) {
        m_panel->activateWindow(); // mnemonics work in the active window
        QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
        // Goes to the window and not to one widget, since Alt+C has to work wherever the focus is
        // in the panel.
        QTest::keyClick(m_panel->windowHandle(), Qt::Key_C, Qt::AltModifier);
    }
    else if (how == QLatin1String("esc"))
        QTest::keyClick(m_panel->mmoDisplay, Qt::Key_Escape);
    else
        m_panel->close();

    QTRY_VERIFY(!m_panel->isVisible()); // a mnemonic presses the button after a short flash
    // Closing makes no device call; the scan may have ticked during the button's flash.
    QCOMPARE(m_card->calls().size() % 10, 0);
    // Only the scan's own calls are allowed. "WriteDigitalPort,1," and "ReadDigitalPort,0,"
    // contain one of the two texts, while OpenDevice and "ConfigureDigitalPorts," contain neither.
    for (const QString &made : m_card->calls())
        QVERIFY2(made.contains(QLatin1String("Port,1,")) || made.contains(QLatin1String("Port,0,")), qPrintable(made));
    QVERIFY(!m_panel->Timer1->isActive());
    QVERIFY(m_launcher->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), m_launcher.get());
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("2"));
}

void TestKeypadPanel::textSurvivesHidingAndScanWaitsForInitialize()
{
    m_panel->BitBtn1Click();
    answerReads(held({"8"}));
    m_panel->Timer1Timer();
    m_panel->BitBtn3Click();

    // Puts things as they are when the launcher shows the panel again. Showing it must keep the
    // old text but not resume the scan, because only Initialize opens the device and starts the
    // timer.
    m_launcher->setEnabled(false);
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("8"));
    QVERIFY(!m_panel->Timer1->isActive());
    m_panel->BitBtn1Click();
    QVERIFY(m_panel->Timer1->isActive());
}

void TestKeypadPanel::components()
{
    QCOMPARE(m_panel->objectName(), QStringLiteral("frmKeyboard"));
    QCOMPARE(m_panel->windowTitle(), QStringLiteral("LCD Keyboard"));
    QCOMPARE(m_panel->size(), QSize(370, 195));
    QCOMPARE(m_panel->pos(), QPoint(208, 162));
    // The panel has no parent widget although it is built with the launcher, so the launcher does
    // not delete it and m_panel can own it.
    QVERIFY(m_panel->parentWidget() == nullptr);
    QVERIFY(!(m_panel->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_panel->windowFlags() & Qt::WindowMinimizeButtonHint);

    const struct {
        QWidget *widget;
        const char *name;
        QRect geometry;
        const char *text;
        const char *toolTip;
    } components[] = {
        {m_panel->BitBtn1, "BitBtn1", {16, 152, 75, 25}, "Initialize...", "Initialize here"},
        {m_panel->BitBtn2, "BitBtn2", {128, 152, 121, 25}, "&Refresh Screen", ""},
        {m_panel->BitBtn3, "BitBtn3", {280, 152, 75, 25}, "&Close", ""},
        {m_panel->mmoDisplay, "mmoDisplay", {16, 16, 337, 97}, "", "Display"},
        {reinterpret_cast<QWidget *>(m_panel->KivOcx1), "KivOcx1", {240, 120, 32, 32}, "", ""},
    };
    for (const auto &c : components) {
        QCOMPARE(c.widget->objectName(), QString::fromLatin1(c.name));
        QCOMPARE(c.widget->geometry(), c.geometry);
        QCOMPARE(c.widget->toolTip(), QString::fromLatin1(c.toolTip));
        // Only buttons have their text compared here; the display's text is checked on its own
        // further down.
        if (auto *button = qobject_cast<QPushButton *>(c.widget))
            QCOMPARE(button->text(), QString::fromLatin1(c.text));
    }
    QVERIFY(!m_panel->BitBtn2->icon().isNull());
    QVERIFY(!m_panel->BitBtn3->icon().isNull());
    QCOMPARE(m_panel->KivOcx1->DeviceName(), QString());
    QVERIFY(!m_panel->Timer1->isActive());

    GrowingTextBox *display = m_panel->mmoDisplay;
    QCOMPARE(display->text(), QString());
    QCOMPARE(display->font().pixelSize(), 19);
    QCOMPARE(display->cursor().shape(), Qt::ForbiddenCursor);
    QCOMPARE(display->backgroundRole(), QPalette::ToolTipBase);
}

void TestKeypadPanel::tabOrder()
{
    // Checks the chain as it was set up, without needing an active window. The next test walks it
    // with the panel active.
    QCOMPARE(m_panel->mmoDisplay->nextInFocusChain(), m_panel->BitBtn1);
    QCOMPARE(m_panel->BitBtn1->nextInFocusChain(), m_panel->BitBtn2);
    QCOMPARE(m_panel->BitBtn2->nextInFocusChain(), m_panel->BitBtn3);
}

void TestKeypadPanel::firstFocusAndTabCycle()
{
    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    QCOMPARE(tabCycle(), (QStringList{"mmoDisplay", "BitBtn1", "BitBtn2", "BitBtn3"}));
}

// The panel opens on the simulated card with the bench showing: the keypad is plugged into
// CN1, a key held on the bench appears on every tick, and shift latched with F1 gives MENU.
void TestKeypadPanel::endToEndFromTheBenchToTheDisplay()
{
    // The recording card is dropped because the panel's controls are about to work on the
    // simulated card instead.
    m_card.reset();
    dio::sim::SimCard card;
    handCardToControls(*m_panel, &card);
    // Declared after the card, so the bench that shows it is destroyed first.
    BenchWindow bench(card);
    bench.plugBoardsFor(m_panel->objectName());
    // The dynamic casts give null if another board or view was chosen for this panel, and the
    // check below then ends the test before either is used.
    auto *keypad = dynamic_cast<dio::sim::KeypadBoard *>(card.board(0));
    auto *view = dynamic_cast<KeypadBoardView *>(bench.view(0));
    QVERIFY(keypad && view);
    QCOMPARE(card.board(1), nullptr);
    const auto keyCentre = [view](const char *legend) {
        return view->keyRect(dio::sim::KeypadBoard::keyIndex(legend)).center();
    };

    m_panel->BitBtn1Click();
    // The button stays down over two ticks, which gives "55", and the tick after the release adds
    // nothing. No refresh is called, so the view must pass each change to the card itself.
    QTest::mousePress(view, Qt::LeftButton, {}, keyCentre("5"));
    m_panel->Timer1Timer();
    m_panel->Timer1Timer();
    QTest::mouseRelease(view, Qt::LeftButton, {}, keyCentre("5"));
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("55"));

    // A right click latches the key and so leaves the left button free for F1; a second right
    // click lets SHIFT up again.
    QTest::mouseClick(view, Qt::RightButton, {}, keyCentre("SHIFT"));
    QTest::mousePress(view, Qt::LeftButton, {}, keyCentre("F1"));
    m_panel->Timer1Timer();
    QTest::mouseRelease(view, Qt::LeftButton, {}, keyCentre("F1"));
    QTest::mouseClick(view, Qt::RightButton, {}, keyCentre("SHIFT"));
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("55MENU"));
    // No key is held any more. What remains is the last column driven, 0x10, because the scan ends
    // with it and does not clear port 1 afterwards.
    QCOMPARE(keypad->state(), dio::sim::KeypadBoard::State{.columnsHigh = 0x10});
    // The simulated card is local and ends with this function, but the panel lives until
    // cleanup(), so its controls must let go of the card first.
    handCardToControls(*m_panel, nullptr);
}

// The same with keys alone: Tab brings the focus to the keypad on the bench, the arrows move
// to SHIFT, Enter latches it, the arrows move to F1, and Space holds F1 down while it is held.
void TestKeypadPanel::keysAloneOnTheBenchGiveMenu()
{
    m_card.reset();
    dio::sim::SimCard card;
    handCardToControls(*m_panel, &card);
    BenchWindow bench(card);
    bench.plugBoardsFor(m_panel->objectName());
    auto *view = dynamic_cast<KeypadBoardView *>(bench.view(0));
    QVERIFY(view);
    bench.show();
    bench.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&bench));
    // Stops after ten presses, so a keypad that Tab cannot reach fails the next check instead of
    // looping forever.
    for (int presses = 0; QApplication::focusWidget() != view && presses < 10; ++presses)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), view);
    // Names the part the arrow keys have currently reached, which shows where Enter or Space would
    // act.
    const auto inHand = [view] { return view->parts().at(view->partInHand()).name; };
    QCOMPARE(inHand(), QStringLiteral("F1, shifted MENU"));

    for (int row = 0; row < 5; ++row)
        QTest::keyClick(view, Qt::Key_Down);
    QCOMPARE(inHand(), QStringLiteral("SHIFT"));
    // Return latches SHIFT, so it stays held while the arrows move on to F1.
    QTest::keyClick(view, Qt::Key_Return);
    for (int row = 0; row < 5; ++row)
        QTest::keyClick(view, Qt::Key_Up);
    QCOMPARE(inHand(), QStringLiteral("F1, shifted MENU"));

    m_panel->BitBtn1Click();
    // Press and release are sent apart so that the first tick falls between them and finds F1
    // down. By the second tick only SHIFT is held, which shows no text, so "MENU" appears once.
    QTest::keyPress(view, Qt::Key_Space);
    m_panel->Timer1Timer();
    QTest::keyRelease(view, Qt::Key_Space);
    m_panel->Timer1Timer();
    QCOMPARE(m_panel->mmoDisplay->text(), QStringLiteral("MENU"));
    // Detaches the panel from the local card before that card is destroyed.
    handCardToControls(*m_panel, nullptr);
}

QTEST_MAIN(TestKeypadPanel)
#include "tst_keypadpanel.moc"

// The two mixed panels, 8 relay / 8 photo and 8 photo / 8 SSR: their exact calls on a
// recording card (which must be the same for both), their own layouts, and end to end with
// the bench's mixed boards.

#include "tests/support/focusorder.h"
#include "tests/support/range.h"
#include "tests/support/recordedcalls.h"
#include "tests/support/recordingcard.h"
#include "tests/support/timerbeat.h"
#include "tests/support/typedchoice.h"

#include "bench/benchwindow.h"
#include "bench/boardparts.h"
#include "bench/boardview.h"
#include "devices/kivocx.h"
#include "cards/sim/boards/mixedboard.h"
#include "devices/numbered.h"
#include "panels/io/pho8SSR8.h"
#include "panels/io/photo8relay8.h"
#include "cards/sim/simcard.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// Lamp numbers follow two rules. Lamps 1 to 8 show input channels 0 to 7, so a lamp is its channel
// plus one, while lamps 24 to 31 carry their channel's own number: channel 7 lights lamp 8,
// channel 25 lights lamp 25. The range includes both ends.
const QList<int> AllLamps = range(1, 8) + range(24, 31);
// Toggles carry their output channel's number in both sets: 8 to 15 go with "Port A", 32 to 39
// with "Port B".
const QList<int> AllToggles = range(8, 15) + range(32, 39);

// Either window, through its own names.
struct MixedWindow {
    // Owns the window. The other pointers, and the one captured in tick, point into this same
    // panel, so they stay good when the struct is moved but end with the panel.
    std::unique_ptr<MixedPanel> panel;
    QComboBox *portChoice;
    QTimer *timer;
    QPushButton *btnIni;
    QPushButton *btnClose;
    // Calls the window's timer handler directly, so a test gets exactly one tick where it wants it
    // instead of waiting for the timer.
    std::function<void()> tick;
};

// The two classes name their choice, timer and handler differently; this maps them onto one shape.
// Any name other than "frm8Relay8Photo" gives the other window, so callers should take names from
// WindowNames.
MixedWindow makeWindow(const QString &name)
{
    if (name == QLatin1String("frm8Relay8Photo")) {
        auto *panel = new Tfrm8Relay8Photo(nullptr);
        return {std::unique_ptr<MixedPanel>(panel), panel->cbo8re8Pho, panel->tmrTimer88,
                panel->btnIni, panel->btnClose, [panel] { panel->tmrTimer88Timer(); }};
    }
    auto *panel = new Tfrm8SSR8pho(nullptr);
    return {std::unique_ptr<MixedPanel>(panel), panel->cbo8SSR8pho, panel->tmr8SSR8pho,
            panel->btnIni, panel->btnClose, [panel] { panel->tmr8SSR8phoTimer(); }};
}

// These strings serve as map keys, as the first part of the data tags and as the window field of
// the recorded calls, so they must equal the panels' object names.
const QStringList WindowNames{QStringLiteral("frm8Relay8Photo"), QStringLiteral("frm8SSR8pho")};

// The calls as lines without the window's name, so that both windows' can be compared.
QStringList callsOf(const RecordingCard &card, const QString &window)
{
    // Works on a copy of the recorded lines; the card's own record keeps its window names.
    QStringList calls = card.calls();
    for (QString &call : calls) {
        if (!call.startsWith(window + QLatin1Char(',')))
            return {QStringLiteral("call from another window: ") + call};
        // Removes the name and its comma: "frm8SSR8pho,OpenDevice,,,1," becomes "OpenDevice,,,1,".
        // A line from any other window replaces the whole result with one message, so the
        // comparison in the test fails and shows the stray call.
        call.remove(0, window.size() + 1);
    }
    return calls;
}

QStringList initializeCalls()
{
    // After the call's name come two arguments, the success flag and the value read, with unused
    // fields left empty. Both connectors are configured whatever the choice says, hence no
    // parameter here.
    return {QStringLiteral("OpenDevice,,,1,"), QStringLiteral("ConfigureDigitalPorts,0,144,1,"),
            QStringLiteral("ConfigureDigitalPorts,1,144,1,")};
}

QStringList tickCalls(int firstInput, const QList<int> &onInputs, int firstOutput,
                      const QList<int> &onOutputs)
{
    // A tick reads its eight inputs first and then writes its eight outputs, in rising channel
    // order, sixteen lines in all. On is -1 and off is 0: tickCalls(24, {31}, 32, {33}) has -1
    // only in the read of 31 and the write of 33.
    QStringList calls;
    for (int channel = firstInput; channel < firstInput + 8; ++channel)
        calls << QStringLiteral("ReadDigitalChannel,%1,,1,%2")
                     .arg(channel).arg(onInputs.contains(channel) ? -1 : 0);
    for (int channel = firstOutput; channel < firstOutput + 8; ++channel)
        calls << QStringLiteral("WriteDigitalChannel,%1,%2,1,")
                     .arg(channel).arg(onOutputs.contains(channel) ? -1 : 0);
    return calls;
}

// Control is named explicitly by the callers, because it could not be deduced from a lambda passed
// for the std::function. The predicates dereference what `find` returns, so each number in the
// list must belong to an existing control of the panel.
template <typename Control>
QList<int> numbersWhere(const QWidget &panel, const QList<int> &numbers,
                        Control *(*find)(const QWidget *, int),
                        const std::function<bool(const Control *)> &test)
{
    // Keeps the order of `numbers`, so the expected lists in the tests must be in that order too:
    // the "Port A" set before the "Port B" set.
    QList<int> found;
    for (int n : numbers) {
        if (test(find(&panel, n)))
            found << n;
    }
    return found;
}

QList<int> visibleLamps(const QWidget &panel)
{
    // isVisibleTo asks whether the lamp would show if the panel did, so the answer still holds
    // after the panel has closed. A lamp covered by another one counts as visible here; seenAt
    // tells which lies on top.
    return numbersWhere<TLED>(panel, AllLamps, findLed,
                              [&panel](const TLED *lamp) { return lamp->isVisibleTo(&panel); });
}

QList<int> visibleToggles(const QWidget &panel)
{
    return numbersWhere<TToggle>(panel, AllToggles, findToggle, [&panel](const TToggle *toggle) {
        return toggle->isVisibleTo(&panel);
    });
}

QList<int> litLamps(const QWidget &panel)
{
    // Goes by the lamp's value alone, so lamps that are hidden or covered are included.
    return numbersWhere<TLED>(panel, AllLamps, findLed,
                              [](const TLED *lamp) { return lamp->Value() != 0; });
}

QList<int> togglesOn(const QWidget &panel)
{
    // Any value other than 0 counts as on, and hidden toggles are included, as with litLamps.
    return numbersWhere<TToggle>(panel, AllToggles, findToggle,
                                 [](const TToggle *toggle) { return toggle->Value() != 0; });
}

// Turns on both sets, shown or not, so that a later check for "all off" proves that something
// switched them off.
void setAll(const QWidget &panel)
{
    for (int n : AllLamps)
        findLed(&panel, n)->setValue(1);
    for (int n : AllToggles)
        findToggle(&panel, n)->setValue(WordTrue);
}

// The control a user sees at `point` of `control`.
const QWidget *seenAt(const QWidget &panel, const QWidget *control, QPoint point)
{
    // The point is given in the control's own coordinates. mapTo carries it up through the parents
    // to the panel, which matters because some controls sit in a group box and others directly on
    // the window; childAt then finds the visible child on top there.
    return panel.childAt(control->mapTo(&panel, point));
}

const QWidget *seenAtCentre(const QWidget &panel, const QWidget *control)
{
    return seenAt(panel, control, control->rect().center());
}

} // namespace

// Both windows exist in every test and share one recording card. A test runs once per data row,
// and the row's tag tells window() which of the two it is about, so each row has to be tagged with
// a window name, alone or before a slash.
class TestMixedPanels : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs init and cleanup around each data row, so rows share no lamps, toggles, choices
    // or recorded calls.
    void init();
    void cleanup();

    void initialize_data();
    void initialize();
    void failedOpenDeviceStillWritesZeros_data();
    void failedOpenDeviceStillWritesZeros();
    void tick_data();
    void tick();
    void changingTheChoiceWhilePolling_data();
    void changingTheChoiceWhilePolling();
    void closeSteps_data();
    void closeSteps();
    void closeAndShowAgain_data();
    void closeAndShowAgain();
    void bothWindowsMakeTheSameCalls();
    void typedChoiceStaysAsTyped_data();
    void typedChoiceStaysAsTyped();
    void initializeAgainKeepsTheBeat_data();
    void initializeAgainKeepsTheBeat();

    void frame_data();
    void frame();
    void layout_data();
    void layout();
    void setSeenBeforeTheFirstInitialize_data();
    void setSeenBeforeTheFirstInitialize();
    void tabOrder_data();
    void tabOrder();
    void firstFocusAndTabCycle_data();
    void firstFocusAndTabCycle();

    void endToEndWithTheBench_data();
    void endToEndWithTheBench();

private:
    MixedWindow &window();
    void pressInitializeWith(const QString &text);

    std::unique_ptr<RecordingCard> m_card;
    // Keyed by the names in WindowNames. Declared after the card, so the windows are also
    // destroyed before it.
    std::map<QString, MixedWindow> m_windows;
};

void TestMixedPanels::init()
{
    m_card = std::make_unique<RecordingCard>();
    for (const QString &name : WindowNames) {
        MixedWindow made = makeWindow(name);
        // The controls get the card before the window is first shown, so that any call made from
        // then on is recorded.
        m_card->serveControlsOf(*made.panel);
        made.panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(made.panel.get()));
        // The move hands over the unique_ptr but leaves the panel where it is, so the raw pointers
        // beside it remain valid in the map.
        m_windows.emplace(name, std::move(made));
    }
}

void TestMixedPanels::cleanup()
{
    // The windows go first, since their controls were given the card in init and must not outlive
    // it.
    m_windows.clear();
    m_card.reset();
}

// The window that the current data row names in its "window" column.
MixedWindow &TestMixedPanels::window()
{
    // The tag "frm8SSR8pho/Port A" gives "frm8SSR8pho"; a tag without a slash is taken whole, as
    // in the frame and tab order rows. A test without data rows gets the first window. A tag that
    // starts with anything else makes at() throw.
    return m_windows.at(QTest::currentDataTag() ? QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char('/'), 0, 0)
                                                : WindowNames.first());
}

void TestMixedPanels::pressInitializeWith(const QString &text)
{
    // Sets the edit text rather than picking a list entry, so that texts which match no entry,
    // such as "port a", can be tried as well.
    window().portChoice->setEditText(text);
    window().panel->btnIniClick();
}

// Adds one row per window for each of the `rows`, tagged "<window>/<row>".
template <typename AddColumns>
void forBothWindows(const QStringList &rows, AddColumns addRow)
{
    // The callback receives the bare row name without the window, so it can choose the same
    // expected values for both windows. Five rows become ten here.
    for (const QString &name : WindowNames) {
        for (const QString &row : rows)
            addRow(QTest::newRow(qPrintable(name + QLatin1Char('/') + row)), row);
    }
}

void TestMixedPanels::initialize_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("lamps");
    QTest::addColumn<QList<int>>("toggles");
    const QMap<QString, QString> texts{{"empty", ""}, {"Port A", "Port A"}, {"Port B", "Port B"},
                                       {"lower case", "port a"}, {"trailing blank", "Port B "}};
    // The choice is compared exactly. "port a" and "Port B " differ from the entries by case or a
    // blank, so they select neither set, and both sets stay visible just as with an empty choice.
    forBothWindows(texts.keys(), [&texts](QTestData &row, const QString &tag) {
        const QString text = texts[tag];
        if (text == QLatin1String("Port A"))
            row << text << range(1, 8) << range(8, 15);
        else if (text == QLatin1String("Port B"))
            row << text << range(24, 31) << range(32, 39);
        else
            row << text << AllLamps << AllToggles;
    });
}

void TestMixedPanels::initialize()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, lamps);
    QFETCH(QList<int>, toggles);
    // Checked before the text is set: a new window starts with no port chosen.
    QCOMPARE(window().portChoice->currentText(), QString());

    pressInitializeWith(text);
    // The expected calls do not depend on the text. Initialize opens and configures the card and
    // starts the timer even when the choice names no port; the choice affects which lamps and
    // toggles are seen.
    QCOMPARE(callsOf(*m_card, window().panel->objectName()), initializeCalls());
    QVERIFY(window().timer->isActive());
    QCOMPARE(window().timer->interval(), 300);
    QCOMPARE(visibleLamps(*window().panel), lamps);
    QCOMPARE(visibleToggles(*window().panel), toggles);
}

void TestMixedPanels::failedOpenDeviceStillWritesZeros_data()
{
    // The rows are needed for their tags, which select the window. QtTest wants a column before it
    // accepts a row, so this one is a filler that the test does not fetch.
    QTest::addColumn<int>("unused");
    forBothWindows({QStringLiteral("OpenDevice fails")},
                   [](QTestData &row, const QString &) { row << 0; });
}

// The closing that follows a failed OpenDevice writes the six zeros, on a control that
// did not open its card, so every one of them fails.
void TestMixedPanels::failedOpenDeviceStillWritesZeros()
{
    m_card->openResult = false;
    // Everything is on beforehand, so the checks for dark lamps and toggles below show that the
    // failed opening switched them off.
    setAll(*window().panel);
    pressInitializeWith(QStringLiteral("Port A"));
    // No ConfigureDigitalPorts line appears between the failed opening and the zeros: Initialize
    // must stop at the failure.
    QCOMPARE(callsOf(*m_card, window().panel->objectName()),
             QStringList{QStringLiteral("OpenDevice,,,0,")} + zeroWrites(0));
    QVERIFY(!window().panel->isVisible());
    QVERIFY(!window().timer->isActive());
    QCOMPARE(togglesOn(*window().panel), QList<int>());
    QCOMPARE(litLamps(*window().panel), QList<int>());
    // Although "Port A" was chosen, both sets are still visible, so the failure comes before the
    // lamps and toggles are narrowed to the choice.
    QCOMPARE(visibleLamps(*window().panel), AllLamps);
}

void TestMixedPanels::tick_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QList<int>>("lit");

    // Inputs on: channels 0 and 7 (CN1), 25 (CN2). Toggles on: 10, 15, 32, 39. Lamps all lit
    // before the tick.
    forBothWindows({"Port A", "Port B", "empty", "lower case", "trailing blank"},
                   [](QTestData &row, const QString &tag) {
        // With "Port A", lamps 1 and 8 stay lit, 2 to 7 go dark, and 24 to 31 remain lit from
        // before because the tick leaves the other set alone. Toggles 32 and 39 are on too but
        // belong to "Port B", so no write for them is expected.
        if (tag == QLatin1String("Port A"))
            row << tag << tickCalls(0, {0, 7}, 8, {10, 15}) << QList<int>{1, 8} + range(24, 31);
        else if (tag == QLatin1String("Port B"))
            row << tag << tickCalls(24, {25}, 32, {32, 39}) << range(1, 8) + QList<int>{25};
        else if (tag == QLatin1String("empty"))
            row << QString() << QStringList() << AllLamps;
        else if (tag == QLatin1String("lower case"))
            row << QStringLiteral("port b") << QStringList() << AllLamps;
        else
            row << QStringLiteral("Port A ") << QStringList() << AllLamps;
    });
}

void TestMixedPanels::tick()
{
    QFETCH(QString, text);
    QFETCH(QStringList, calls);
    QFETCH(QList<int>, lit);
    // Each port holds eight channels, so bit b of port p is channel 8 * p + b. 0x81 on port 0 sets
    // channels 0 and 7, and 0x02 on port 3 sets channel 3 * 8 + 1 = 25.
    m_card->portLevels = [](int port) { return port == 0 ? 0x81 : port == 3 ? 0x02 : 0; };
    pressInitializeWith(text);
    for (int n : AllLamps)
        findLed(window().panel.get(), n)->setValue(1);
    for (int n : {10, 15, 32, 39})
        findToggle(window().panel.get(), n)->setValue(WordTrue);
    // Drops the calls made by Initialize, so that the comparison sees the tick alone.
    m_card->clear();

    window().tick();
    QCOMPARE(callsOf(*m_card, window().panel->objectName()), calls);
    QCOMPARE(litLamps(*window().panel), lit);
    // A tick reads the toggles but does not change them, not even those of the set that was not
    // chosen.
    QCOMPARE(togglesOn(*window().panel), (QList<int>{10, 15, 32, 39}));
}

void TestMixedPanels::changingTheChoiceWhilePolling_data()
{
    QTest::addColumn<int>("unused");
    forBothWindows({QStringLiteral("Port A to Port B")},
                   [](QTestData &row, const QString &) { row << 0; });
}

// The other connector is read and written from the next tick on, while the lamps and toggles
// seen stay those chosen at the last Initialize.
void TestMixedPanels::changingTheChoiceWhilePolling()
{
    // Bit 7 of port 3 is channel 31, the one input that reads as on after the change to "Port B".
    m_card->portLevels = [](int port) { return port == 3 ? 0x80 : 0; };
    pressInitializeWith(QStringLiteral("Port A"));
    window().tick();
    // Toggle 33 is hidden at this point, since Initialize showed the "Port A" set. It is set in
    // code because a user could not click it, and it shows that the tick writes hidden toggles
    // once their port is chosen.
    findToggle(window().panel.get(), 33)->setValue(WordTrue);
    window().portChoice->setEditText(QStringLiteral("Port B"));
    m_card->clear();

    window().tick();
    QCOMPARE(callsOf(*m_card, window().panel->objectName()), tickCalls(24, {31}, 32, {33}));
    QCOMPARE(litLamps(*window().panel), QList<int>{31});
    // Only Initialize applies the choice to what is seen; editing the text and ticking do not.
    QCOMPARE(visibleLamps(*window().panel), range(1, 8));
    QCOMPARE(visibleToggles(*window().panel), range(8, 15));
}

void TestMixedPanels::closeSteps_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("zeroWriteRounds");
    // The Close button, its mnemonic and Esc are expected to write the six zeros twice, twelve
    // calls, while closing from the title bar writes them once.
    const QMap<QString, int> rounds{{"Close button", 2}, {"Alt+C", 2}, {"Esc", 2}, {"title bar", 1}};
    forBothWindows(rounds.keys(), [&rounds](QTestData &row, const QString &tag) {
        row << tag << rounds[tag];
    });
}

void TestMixedPanels::closeSteps()
{
    QFETCH(QString, how);
    QFETCH(int, zeroWriteRounds);
    QWidget *panel = window().panel.get();
    panel->activateWindow();
    // Shortcuts act in the active window, so Alt+C would do nothing if the panel were not active
    // yet.
    QVERIFY(QTest::qWaitForWindowActive(panel));
    pressInitializeWith(QStringLiteral("Port B"));
    window().tick();
    // Set after the tick and before closing, so that the dark lamps and toggles at the end can be
    // put down to the close.
    setAll(*panel);
    m_card->clear();

    if (how == QLatin1String("Close button"))
        QTest::mouseClick(window().btnClose, Qt::LeftButton);
    else if (how == QLatin1String("Alt+C"))
        QTest::keyClick(panel, Qt::Key_C, Qt::AltModifier);
    else if (how == QLatin1String("Esc"))
        QTest::keyClick(panel, Qt::Key_Escape);
    else
        panel->close();

    QTRY_VERIFY(!panel->isVisible()); // a mnemonic presses the button after a short flash
    QStringList expected;
    for (int round = 0; round < zeroWriteRounds; ++round)
        expected += zeroWrites(1);
    QCOMPARE(callsOf(*m_card, panel->objectName()), expected);
    QVERIFY(!window().timer->isActive());
    QCOMPARE(togglesOn(*panel), QList<int>());
    QCOMPARE(litLamps(*panel), QList<int>());
    // Closing resets the lamps and toggles but keeps the chosen port.
    QCOMPARE(window().portChoice->currentText(), QStringLiteral("Port B"));
}

void TestMixedPanels::closeAndShowAgain_data()
{
    QTest::addColumn<int>("unused");
    forBothWindows({QStringLiteral("after Port A")},
                   [](QTestData &row, const QString &) { row << 0; });
}

// Shown again, nothing is driven until Initialize; the first tick writes the toggles, all off.
void TestMixedPanels::closeAndShowAgain()
{
    QWidget *panel = window().panel.get();
    pressInitializeWith(QStringLiteral("Port A"));
    // Toggle 12 is on when the panel closes, so a toggle that survived closing would show up in
    // the checks and in the writes below.
    findToggle(panel, 12)->setValue(WordTrue);
    window().tick();
    panel->close();
    panel->show();
    QVERIFY(!window().timer->isActive());
    QCOMPARE(visibleToggles(*panel), range(8, 15));
    QCOMPARE(togglesOn(*panel), QList<int>());

    m_card->clear();
    // Presses the button without setting the choice again. The expected reads from channel 0
    // therefore also prove that "Port A" outlived the close.
    panel->findChild<QPushButton *>(QStringLiteral("btnIni"))->click();
    window().tick();
    QCOMPARE(callsOf(*m_card, panel->objectName()), initializeCalls() + tickCalls(0, {}, 8, {}));
}

// The two windows share their behaviour: a long session on each makes the same calls and
// leaves the same lamps and toggles.
void TestMixedPanels::bothWindowsMakeTheSameCalls()
{
    // 0x5A sets bits 1, 3, 4 and 6, which are lamps 2, 4, 5 and 7; 0xC3 sets bits 0, 1, 6 and 7 of
    // port 3, which are lamps 24, 25, 30 and 31. Mixed patterns reveal a swapped or shifted
    // channel that all-on or all-off would hide.
    m_card->portLevels = [](int port) { return port == 0 ? 0x5A : port == 3 ? 0xC3 : 0; };
    QMap<QString, QStringList> calls;
    QMap<QString, QList<int>> lamps;
    for (const QString &name : WindowNames) {
        MixedWindow &w = m_windows.at(name);
        QWidget *panel = w.panel.get();
        // The card is shared, so the first window's calls must be gone before the second runs, or
        // callsOf would report them as coming from another window.
        m_card->clear();
        w.tick(); // before Initialize: the empty choice makes no call
        w.portChoice->setEditText(QStringLiteral("Port A"));
        w.tick(); // before Initialize: calls on a control that did not open fail
        w.panel->btnIniClick();
        QTest::mouseClick(findToggle(panel, 10), Qt::LeftButton);
        w.tick();
        w.portChoice->setEditText(QStringLiteral("Port B"));
        w.tick();
        w.panel->btnIniClick();
        findToggle(panel, 36)->setValue(WordTrue);
        w.tick();
        w.portChoice->setEditText(QStringLiteral("nothing"));
        w.tick();
        w.panel->btnIniClick();
        // The -1 separates the lamps from the toggles. Numbers such as 8 occur in both sets, and
        // without a divider a lamp could pass for a toggle.
        lamps[name] = litLamps(*panel) + QList<int>{-1} + togglesOn(*panel);
        QTest::mouseClick(w.btnClose, Qt::LeftButton);
        m_card->openResult = false;
        panel->show();
        w.panel->btnIniClick();
        // Restored for the second window, which has to open the same card successfully.
        m_card->openResult = true;
        calls[name] = callsOf(*m_card, name);
    }
    // Three successful Initializes make 3 calls each, and four ticks make 16 each: one before
    // opening, one on "Port A" and two on "Port B". The ticks with an empty or unknown choice add
    // none. The Close button adds 12, and the failed opening adds 1 plus 6 zeros: 9 + 64 + 12 + 7
    // = 92. This fixed total keeps two empty or equally shortened lists from passing as equal.
    QCOMPARE(calls.first().size(), 3 * 3 + 4 * 16 + 12 + 7);
    QCOMPARE(calls.first(), calls.last());
    QCOMPARE(lamps.first(), lamps.last());
}

void TestMixedPanels::typedChoiceStaysAsTyped_data()
{
    addTypedChoiceRows(WindowNames);
}

void TestMixedPanels::typedChoiceStaysAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(bool, namesPortB);
    window().panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window().panel.get()));
    // Initialize runs with the choice still empty; the typed text alone then decides what the tick
    // does.
    window().panel->btnIniClick();
    typeThenTab(window().portChoice, typed);
    // Leaving the field must not complete or correct the text, since a changed case or a dropped
    // blank could turn an unknown choice into a port.
    QCOMPARE(window().portChoice->currentText(), typed);

    m_card->clear();
    window().tick();
    // Text that does not name "Port B" exactly must leave the tick without any call. No port
    // levels are set in this test, so every input is expected to read 0.
    QCOMPARE(callsOf(*m_card, window().panel->objectName()),
             namesPortB ? tickCalls(24, {}, 32, {}) : QStringList());
}

void TestMixedPanels::initializeAgainKeepsTheBeat_data()
{
    QTest::addColumn<int>("unused");
    forBothWindows({QStringLiteral("Initialize pressed twice")},
                   [](QTestData &row, const QString &) { row << 0; });
}

void TestMixedPanels::initializeAgainKeepsTheBeat()
{
    const int lag = lagAfterSecondPress(window().timer, window().btnIni);
    // A quarter of the interval is allowed, 75 ms for the 300 ms timer. Restarting the timer at
    // the second press would shift the beat by the time since the last tick, which this limit is
    // there to catch.
    QVERIFY2(lag < window().timer->interval() / 4, qPrintable(QStringLiteral("%1 ms off the beat").arg(lag)));
}

void TestMixedPanels::frame_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QPoint>("position");
    // The size inside the window frame, which is what QWidget::size reports. For frm8SSR8pho that
    // is 434 - 2 * 4 = 426 wide and 344 - 2 * 4 - 19 = 317 high.
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("resizable");
    QTest::newRow("frm8Relay8Photo") << QStringLiteral("8 Output Relay / 8 Photo Isolator")
                                     << QPoint(215, 128) << QSize(428, 335) << false;
    // Given with its frame as 434 x 344: a sizing border of 4 px and a 19 px caption.
    QTest::newRow("frm8SSR8pho") << QStringLiteral("8 Photo Input / 8 SSR Output Board")
                                 << QPoint(192, 107) << QSize(426, 317) << true;
}

void TestMixedPanels::frame()
{
    QFETCH(QString, caption);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);
    QFETCH(bool, resizable);
    QWidget *panel = window().panel.get();
    QCOMPARE(panel->windowTitle(), caption);
    QCOMPARE(panel->pos(), position);
    QCOMPARE(panel->size(), size);
    // A window whose minimum and maximum sizes are equal cannot be resized, so unequal limits
    // stand for a resizable one.
    QCOMPARE(panel->minimumSize() != panel->maximumSize(), resizable);
    QVERIFY(panel->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(panel->windowFlags() & Qt::WindowMaximizeButtonHint));

    const QList<QWidget *> children = panel->findChildren<QWidget *>();
    QList<QRect> places;
    // findChildren goes down through the group boxes as well, so the places of nested controls are
    // recorded too, each relative to its own parent.
    for (const QWidget *child : children)
        places << child->geometry();
    panel->resize(size + QSize(120, 90));
    // The fixed window clamps the resize and keeps its size, while the other one grows. In both,
    // the controls have to stay exactly where they were.
    QCOMPARE(panel->size(), resizable ? size + QSize(120, 90) : size);
    for (int i = 0; i < children.size(); ++i)
        QCOMPARE(children[i]->geometry(), places[i]);
}

void TestMixedPanels::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<int>("cursor");

    const int arrow = Qt::ArrowCursor;
    const int noDrop = Qt::ForbiddenCursor;
    const int hand = Qt::PointingHandCursor;
    const QString monitoring = QStringLiteral("Monitoring...");
    const auto add = [](const char *window, const char *name, const char *parent, QRect geometry,
                        const QString &text, const QString &toolTip, int cursor) {
        QTest::newRow(qPrintable(QStringLiteral("%1/%2").arg(QLatin1String(window), QLatin1String(name))))
            << QString::fromLatin1(name) << QString::fromLatin1(parent) << geometry << text
            << toolTip << cursor;
    };

    const char *relay = "frm8Relay8Photo";
    const QString relayTip = QStringLiteral("Click on LED to ON/OFF");
    add(relay, "cbo8re8Pho", relay, {32, 16, 73, 21}, "", "Set Port Here", arrow);
    add(relay, "btnIni", relay, {120, 16, 75, 25}, "Initialize...", "Click to Initialize", arrow);
    add(relay, "btnClose", relay, {336, 304, 75, 25}, "&Close", "", arrow);
    add(relay, "KivOcx1", relay, {336, 16, 32, 32}, "", "", arrow);
    add(relay, "GroupBox1", relay, {8, 56, 401, 97}, "TB2 (8 Output Relay)", "", arrow);
    add(relay, "grpPortB", relay, {8, 176, 401, 97}, "TB1 (Input Photo Isolator)", "", arrow);
    add(relay, "LED1", "grpPortB", {8, 16, 41, 50}, "", monitoring, noDrop);
    add(relay, "LED8", "grpPortB", {344, 16, 41, 50}, "", monitoring, noDrop);
    add(relay, "LED24", "grpPortB", {8, 16, 41, 49}, "", monitoring, arrow);
    add(relay, "LED31", "grpPortB", {344, 16, 41, 49}, "", monitoring, arrow);
    add(relay, "Label9", "grpPortB", {16, 72, 0, 0}, "LED9", "", arrow);
    add(relay, "Label16", "grpPortB", {352, 72, 0, 0}, "LED16", "", arrow);
    add(relay, "Toggle8", "GroupBox1", {16, 24, 33, 41}, "", relayTip, hand);
    add(relay, "Toggle15", "GroupBox1", {352, 24, 33, 41}, "", relayTip, hand);
    add(relay, "Toggle32", "GroupBox1", {16, 24, 33, 41}, "", relayTip, hand);
    add(relay, "Toggle35", "GroupBox1", {160, 24, 33, 41}, "", relayTip, hand);
    // Toggles 36 to 39 are children of the window, not of GroupBox1, so their places are in window
    // coordinates. The box starts at (8, 56), so (216, 80) is (208, 24) inside it, one step of 48
    // to the right of Toggle35. Their parent also changes the tab order tested below.
    add(relay, "Toggle36", relay, {216, 80, 33, 41}, "", relayTip, hand);
    add(relay, "Toggle39", relay, {360, 80, 33, 41}, "", relayTip, hand);
    add(relay, "Label1", "GroupBox1", {24, 72, 0, 0}, "LED1", "", arrow);
    add(relay, "Label8", "GroupBox1", {360, 72, 0, 0}, "LED8", "", arrow);

    const char *ssr = "frm8SSR8pho";
    const QString ssrTip = QStringLiteral("Click LED to  ON/OFF");
    add(ssr, "cbo8SSR8pho", ssr, {16, 24, 81, 21}, "", "", arrow);
    add(ssr, "btnIni", ssr, {120, 24, 75, 25}, "Initialize...", "Click to Initialize", arrow);
    add(ssr, "btnClose", ssr, {336, 280, 75, 25}, "&Close", "", arrow);
    add(ssr, "KivOcx1", ssr, {296, 24, 32, 32}, "", "", arrow);
    add(ssr, "GroupBox1", ssr, {16, 64, 393, 89}, "TB1 (8 Photo Input)", "", arrow);
    add(ssr, "GroupBox2", ssr, {16, 176, 393, 89}, "TB2 (8 SSR Output)", "", arrow);
    add(ssr, "LED1", "GroupBox1", {8, 16, 41, 49}, "", monitoring, arrow);
    add(ssr, "LED8", "GroupBox1", {344, 16, 41, 49}, "", monitoring, arrow);
    // The lamps stand 48 pixels apart, so LED26 is at 8 + 48 * 2 = 104. Four of the eight carry
    // the tool tip and the others have none, which is why these are listed one by one.
    for (int n = 24; n <= 31; ++n) {
        const bool tipped = QList<int>{24, 28, 29, 31}.contains(n);
        add(ssr, qPrintable(QStringLiteral("LED%1").arg(n)), "GroupBox1",
            {8 + 48 * (n - 24), 16, 41, 50}, "", tipped ? monitoring : QString(), noDrop);
    }
    add(ssr, "Label1", "GroupBox1", {16, 64, 0, 0}, "LED1", "", arrow);
    add(ssr, "Label8", "GroupBox1", {352, 64, 0, 0}, "LED8", "", arrow);
    add(ssr, "Toggle8", "GroupBox2", {8, 16, 33, 41}, "", "", hand);
    add(ssr, "Toggle9", "GroupBox2", {56, 16, 33, 41}, "", ssrTip, hand);
    add(ssr, "Toggle15", "GroupBox2", {344, 16, 33, 41}, "", ssrTip, hand);
    // The "Port B" toggles sit 16 pixels higher than the "Port A" ones, which start at 16. They
    // cover 0 to 40, so 41 to 56 of the lower toggles remains uncovered.
    add(ssr, "Toggle32", "GroupBox2", {8, 0, 33, 41}, "", "", hand);
    add(ssr, "Toggle39", "GroupBox2", {344, 0, 33, 41}, "", "", hand);
    add(ssr, "Label9", "GroupBox2", {8, 64, 0, 0}, "LED9", "", arrow);
    add(ssr, "Label16", "GroupBox2", {344, 64, 0, 0}, "LED16", "", arrow);
}

// Geometry with a zero size checks the place alone, for the auto-sized labels.
void TestMixedPanels::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(int, cursor);
    const auto *widget = window().panel->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    if (geometry.isEmpty())
        QCOMPARE(widget->pos(), geometry.topLeft());
    else
        QCOMPARE(widget->geometry(), geometry);
    QCOMPARE(widget->toolTip(), toolTip);
    QCOMPARE(int(widget->cursor().shape()), cursor);
    // The text is compared for labels, buttons and group boxes. For other controls, such as lamps,
    // toggles and the choice, the text column is not checked.
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        QCOMPARE(label->text(), text);
    else if (const auto *button = qobject_cast<const QPushButton *>(widget))
        QCOMPARE(button->text(), text);
    else if (const auto *box = qobject_cast<const QGroupBox *>(widget))
        QCOMPARE(box->title(), text);
}

void TestMixedPanels::setSeenBeforeTheFirstInitialize_data()
{
    QTest::addColumn<QList<int>>("seenLamps");
    QTest::addColumn<bool>("portBTogglesRaised");
    QTest::newRow("frm8Relay8Photo") << range(1, 8) << false;
    QTest::newRow("frm8SSR8pho") << range(24, 31) << true;
}

// Created later lies on top: the lamps created last are seen, and in both windows the
// "Port B" toggles. In frm8SSR8pho the lower 16 pixels of the "Port A" toggles show below them.
void TestMixedPanels::setSeenBeforeTheFirstInitialize()
{
    QFETCH(QList<int>, seenLamps);
    QFETCH(bool, portBTogglesRaised);
    const QWidget &panel = *window().panel;
    QCOMPARE(visibleLamps(panel), AllLamps);
    QCOMPARE(visibleToggles(panel), AllToggles);
    for (int i = 0; i < 8; ++i) {
        // Lamps of the two sets share their places. The centre of LED1 shows LED1 itself in
        // frm8Relay8Photo but LED24 in frm8SSR8pho.
        QCOMPARE(seenAtCentre(panel, findLed(&panel, i + 1)), findLed(&panel, seenLamps[i]));
        const TToggle *portA = findToggle(&panel, i + 8);
        QCOMPARE(seenAtCentre(panel, portA), findToggle(&panel, i + 32));
        const QWidget *seenNearBottom = portBTogglesRaised ? portA : findToggle(&panel, i + 32);
        // Row 36 of a "Port A" toggle lies below the raised toggle: in frm8SSR8pho it is 16 + 36 =
        // 52 in the group box, past the other's last row 40. The centre, row 20, falls at 36 and
        // is still covered.
        QCOMPARE(seenAt(panel, portA, {16, 36}), seenNearBottom);
    }
}

void TestMixedPanels::tabOrder_data()
{
    QTest::addColumn<QStringList>("order");
    // Toggles 36 to 39 appear here because they are direct children of this window; those inside
    // the group box are left to the full cycle below.
    QTest::newRow("frm8Relay8Photo")
        << QStringList{"btnIni", "cbo8re8Pho", "btnClose", "Toggle36", "Toggle37", "Toggle38", "Toggle39"};
    QTest::newRow("frm8SSR8pho") << QStringList{"btnClose", "btnIni", "cbo8SSR8pho"};
}

void TestMixedPanels::tabOrder()
{
    QFETCH(QStringList, order);
    QWidget *first = window().panel->findChild<QWidget *>(order.first());
    QCOMPARE(focusOrder(first, order), order);
}

void TestMixedPanels::firstFocusAndTabCycle_data()
{
    QTest::addColumn<QStringList>("cycle");
    // The cycle has 19 stops: sixteen toggles, two buttons and the choice. The twelve toggles in
    // the group box come first, and the last four follow btnClose because they hang on the window
    // itself.
    QStringList relayBoard;
    for (int n : range(8, 15) + range(32, 35))
        relayBoard << QStringLiteral("Toggle%1").arg(n);
    relayBoard << QStringLiteral("btnIni") << QStringLiteral("cbo8re8Pho") << QStringLiteral("btnClose");
    for (int n : range(36, 39))
        relayBoard << QStringLiteral("Toggle%1").arg(n);
    QTest::newRow("frm8Relay8Photo") << relayBoard;

    // Here all sixteen toggles are in one group box, so they form a single run between btnClose
    // and btnIni.
    QStringList ssrBoard{QStringLiteral("btnClose")};
    for (int n : AllToggles)
        ssrBoard << QStringLiteral("Toggle%1").arg(n);
    ssrBoard << QStringLiteral("btnIni") << QStringLiteral("cbo8SSR8pho");
    QTest::newRow("frm8SSR8pho") << ssrBoard;
}

// The focus when the window first shows, then Tab after Tab, from the tab order of the
// window's direct children and, inside a group box, the order its controls were made in.
void TestMixedPanels::firstFocusAndTabCycle()
{
    QFETCH(QStringList, cycle);
    window().panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window().panel.get()));
    QCOMPARE(tabCycle(), cycle);
}

void TestMixedPanels::endToEndWithTheBench_data()
{
    QTest::addColumn<int>("outputs");
    QTest::newRow("frm8Relay8Photo") << int(dio::sim::MixedBoard8::Outputs::Relays);
    QTest::newRow("frm8SSR8pho") << int(dio::sim::MixedBoard8::Outputs::SolidState);
}

// Showing the panel plugs its board into both connectors; an input switched on the bench
// lights its lamp at the next tick, a toggle drives its output at the next tick, and closing
// leaves every output of the card off.
void TestMixedPanels::endToEndWithTheBench()
{
    QFETCH(int, outputs);
    m_card.reset();
    dio::sim::SimCard card;
    // The panel's controls switch from the recording card to the simulated one, so that the bench
    // and the panel work on the same card.
    handCardToControls(*window().panel, &card);
    BenchWindow bench(card);
    bench.show();
    QWidget *panel = window().panel.get();
    bench.followPanels({panel});
    // init has already shown the panel, before the bench followed it. Hiding and showing it again
    // gives the bench the showing that plugs in the board.
    panel->hide();
    panel->show();
    const auto board = [&card](int connector) {
        // Gives null when the connector holds no board or one of another kind, which the QVERIFY
        // below turns into a failure.
        return dynamic_cast<dio::sim::MixedBoard8 *>(card.board(connector));
    };
    for (int connector = 0; connector < 2; ++connector) {
        QVERIFY(board(connector));
        QCOMPARE(int(board(connector)->kind()), outputs);
    }
    const auto flip = [&bench](int connector, int input) {
        // Inputs are counted from 1 as on the lamps, cells from 0, so flip(0, 3) clicks cell 2.
        QTest::mouseClick(bench.view(connector), Qt::LeftButton, {},
                          boardparts::cellRect(0, input - 1).center());
    };

    pressInitializeWith(QStringLiteral("Port A"));
    flip(0, 3);
    QTest::mouseClick(findToggle(panel, 10), Qt::LeftButton);
    // Neither click reaches the other side by itself: the lamp waits for the tick to read, and the
    // output for the tick to write.
    QCOMPARE(litLamps(*panel), QList<int>());
    QCOMPARE(board(0)->state().outputs, 0);
    window().tick();
    QCOMPARE(litLamps(*panel), QList<int>{3});
    QVERIFY(board(0)->isOutputOn(3)); // channel 10 is port 1, bit 2

    pressInitializeWith(QStringLiteral("Port B"));
    QCOMPARE(board(0)->state().outputs, 0); // the new control word clears every latch
    flip(1, 8);
    QTest::mouseClick(findToggle(panel, 39), Qt::LeftButton);
    window().tick();
    // Input 8 of the second connector is bit 7 of port 3, channel 31. Lamp 3 is still lit because
    // a tick on "Port B" does not update the lamps of "Port A".
    QCOMPARE(litLamps(*panel), (QList<int>{3, 31}));
    // Input 8 and toggle 39, which is channel 32 + 7, are both bit 7 of their port, hence 0x80
    // twice.
    QCOMPARE(board(1)->state(), (dio::sim::MixedBoard8::State{0x80, 0x80}));

    QTest::mouseClick(window().btnClose, Qt::LeftButton);
    for (int connector = 0; connector < 2; ++connector) {
        QCOMPARE(board(connector)->state().outputs, 0);
        // The mask keeps just the lines the chip drives as outputs. Input 8 is still switched on
        // at the bench and would otherwise show up in the levels.
        QCOMPARE(card.lineLevels(connector) & card.chip(connector).outputMask(), 0u);
    }
    // The simulated card is local and ends with this function, while the panel lives on until
    // cleanup, so its controls must let go of the card here.
    handCardToControls(*window().panel, nullptr);
}

// The class with Q_OBJECT is defined in this source file rather than in a header, so the code moc
// generates for it has to be included after it.
QTEST_MAIN(TestMixedPanels)
#include "tst_mixedpanels.moc"

// The stepper panel: its exact calls and waits on a recording card, its run state, closing
// while the motor runs, and end to end on the simulated card with the stepper board on CN1.

#include "tests/support/focusorder.h"
#include "tests/support/recordingcard.h"

#include "bench/benchwindow.h"
#include "bench/boardview.h"
#include "devices/kivocx.h"
#include "timing/precisewait.h"
#include "cards/sim/simcard.h"
#include "panels/peripheral/stepper.h"
#include "cards/sim/boards/stepperboard.h"
#include "devices/toggle.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

namespace {

const QList<int> Clockwise{0x37, 0x36, 0x2E, 0x26, 0x25, 0x24, 0x3C};
const QList<int> CounterClockwise{0x3C, 0x24, 0x25, 0x26, 0x2E, 0x36, 0x37};

QString write(int pattern, int result = 1)
{
    return QStringLiteral("frmStepper,WriteDigitalPort,0,%1,%2,").arg(pattern).arg(result);
}

QString delay(int milliseconds)
{
    return QStringLiteral("delay %1").arg(milliseconds);
}

const QString Await = QStringLiteral("await");

// One tick as the panel makes it: each pattern written once the one before it is due, then
// its delay started.
QStringList tick(const QList<int> &patterns, const QList<int> &delays, int result = 1)
{
    QStringList events;
    for (qsizetype i = 0; i < patterns.size(); ++i)
        events << Await << write(patterns[i], result) << delay(delays[i]);
    return events;
}

// A pace that never blocks.
const TfrmStepper::StepPace NoWait{[](int) {}, [] {}};

QList<int> sevenTimes(int delay)
{
    return QList<int>(7, delay);
}

// The panel's run state as one comparable row.
struct RunState {
    QString caption;
    bool timerActive;
    bool initializeEnabled;
    bool closeEnabled;
    int toggle;
    bool operator==(const RunState &) const = default;
};

char *toString(const RunState &s)
{
    return QTest::toString(QStringLiteral("%1 timer=%2 ini=%3 close=%4 toggle=%5")
                               .arg(s.caption).arg(s.timerActive).arg(s.initializeEnabled)
                               .arg(s.closeEnabled).arg(s.toggle));
}

// Stopped is also the state at load: the panel sets no toggle before the first start.
const RunState Stopped{QStringLiteral("&ON"), false, true, true, 0};
const RunState Running{QStringLiteral("O&FF"), true, false, false, -1};

} // namespace

Q_DECLARE_METATYPE(RunState)

class TestStepperPanel : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowAndSettings();
    void componentsAtTheirPlaces_data();
    void componentsAtTheirPlaces();
    void tabOrder();
    void firstFocusAndTabCycle();
    void initialize_data();
    void initialize();
    void runStateFollowsTheStartButton_data();
    void runStateFollowsTheStartButton();
    void tickWritesThePhaseTable_data();
    void tickWritesThePhaseTable();
    void delayFieldGivesTheWait_data();
    void delayFieldGivesTheWait();
    void delayIsReadBeforeEveryWait();
    void typedDelayCountsAndBecomesTheBoundOnLeaving_data();
    void typedDelayCountsAndBecomesTheBoundOnLeaving();
    void timeBetweenTicksRunsWithinTheDelay_data();
    void timeBetweenTicksRunsWithinTheDelay();
    void directionIsReadOncePerTick();
    void stopLeavesTheLastPatternOnThePort();

    void closingFromTheFrameWhileRunningStopsTheMotorFirst();
    void closeAndEscAreOffWhileRunning();
    void closingWhileStoppedKeepsEverythingForTheNextShowing();
    void clickingTheToggleChangesOnlyTheToggle();

    void benchPlugsTheStepperBoardIntoCN1();
    void endToEndTheMotorTurnsWithNoMissedStep();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    RunState runState() const;
    void setDelayText(const QString &text);
    // The card calls and the pace's calls since the last look, in the order they happened.
    QStringList events();

    std::unique_ptr<RecordingCard> m_card;
    std::unique_ptr<TfrmStepper> m_panel;
    QStringList m_events;
    std::function<void()> m_duringDelay;
    std::optional<RunState> m_stateWhenHidden;
};

void TestStepperPanel::init()
{
    m_card = std::make_unique<RecordingCard>();
    m_panel = std::make_unique<TfrmStepper>(nullptr);
    m_card->serveControlsOf(*m_panel);
    m_events.clear();
    m_duringDelay = nullptr;
    m_stateWhenHidden.reset();
    m_panel->setStepPace({[this](int milliseconds) {
                              m_events += m_card->calls();
                              m_card->clear();
                              m_events << delay(milliseconds);
                              if (m_duringDelay)
                                  m_duringDelay();
                          },
                          [this] {
                              m_events += m_card->calls();
                              m_card->clear();
                              m_events << Await;
                          }});
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_panel.get()));
}

void TestStepperPanel::cleanup()
{
    m_panel.reset();
    m_card.reset();
}

bool TestStepperPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_panel.get() && event->type() == QEvent::Hide)
        m_stateWhenHidden = runState();
    return false;
}

RunState TestStepperPanel::runState() const
{
    return {m_panel->btnStart->text(), m_panel->Timer1->isActive(), m_panel->btnINI->isEnabled(),
            m_panel->btnClose->isEnabled(), m_panel->Toggle1->Value()};
}

void TestStepperPanel::setDelayText(const QString &text)
{
    m_panel->SpinEdit1->findChild<QLineEdit *>()->setText(text);
}

QStringList TestStepperPanel::events()
{
    m_events += m_card->calls();
    m_card->clear();
    return std::exchange(m_events, {});
}

void TestStepperPanel::windowAndSettings()
{
    QCOMPARE(m_panel->objectName(), QStringLiteral("frmStepper"));
    QCOMPARE(m_panel->windowTitle(), QStringLiteral("Stepper Motor Control"));
    QCOMPARE(m_panel->size(), QSize(262, 188));
    QCOMPARE(m_panel->Label2->text(), QStringLiteral("Speed delay"));
    QCOMPARE(m_panel->Label2->pos(), QPoint(144, 24));
    QCOMPARE(m_panel->SpinEdit1->minimum(), 1);
    QCOMPARE(m_panel->SpinEdit1->maximum(), 99);
    QCOMPARE(m_panel->SpinEdit1->value(), 5);
    QVERIFY(m_panel->rbtnCW->isChecked());
    QVERIFY(!m_panel->rbtnCCW->isChecked());
    QCOMPARE(m_panel->Toggle1->toolTip(), QStringLiteral("Motor Status"));
    QCOMPARE(m_panel->KivOcx1->DeviceName(), QString());
    QCOMPARE(m_panel->Timer1->interval(), 5);
    QCOMPARE(runState(), Stopped);
}

void TestStepperPanel::componentsAtTheirPlaces_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");

    QTest::newRow("GroupBox1") << "GroupBox1" << "frmStepper" << QRect(16, 56, 89, 121) << "Status";
    QTest::newRow("KivOcx1") << "KivOcx1" << "frmStepper" << QRect(104, 16, 32, 32) << "";
    QTest::newRow("btnINI") << "btnINI" << "frmStepper" << QRect(24, 24, 75, 25) << "Initialize";
    QTest::newRow("btnStart") << "btnStart" << "frmStepper" << QRect(32, 136, 57, 25) << "&ON";
    QTest::newRow("SpinEdit1") << "SpinEdit1" << "frmStepper" << QRect(208, 24, 41, 22) << "5";
    QTest::newRow("btnClose") << "btnClose" << "frmStepper" << QRect(176, 152, 75, 25) << "Close";
    QTest::newRow("Direction") << "Direction" << "frmStepper" << QRect(120, 56, 129, 81) << "Direction";
    QTest::newRow("rbtnCW") << "rbtnCW" << "Direction" << QRect(16, 24, 73, 17) << "Clockwise";
    QTest::newRow("rbtnCCW") << "rbtnCCW" << "Direction" << QRect(16, 48, 105, 17) << "CounterClockwise";
    QTest::newRow("Toggle1") << "Toggle1" << "frmStepper" << QRect(32, 80, 57, 33) << "";
}

void TestStepperPanel::componentsAtTheirPlaces()
{
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);

    const auto *component = m_panel->findChild<QWidget *>(name);
    QVERIFY(component);
    QCOMPARE(component->parentWidget()->objectName(), parent);
    if (qobject_cast<const QRadioButton *>(component)) {
        // as wide as given, or as its caption needs in this style
        QCOMPARE(component->pos(), geometry.topLeft());
        QCOMPARE(component->height(), geometry.height());
        QCOMPARE(component->width(), std::max(geometry.width(), component->sizeHint().width()));
        QVERIFY(component->geometry().right() <= m_panel->Direction->width());
    } else {
        QCOMPARE(component->geometry(), geometry);
    }
    if (const auto *button = qobject_cast<const QAbstractButton *>(component); button && !text.isEmpty())
        QCOMPARE(button->text(), text);
    else if (const auto *box = qobject_cast<const QGroupBox *>(component))
        QCOMPARE(box->title(), text);
    else if (const auto *spin = qobject_cast<const QSpinBox *>(component))
        QCOMPARE(spin->text(), text);
    // What lies inside the status box is on top of it, so it can be clicked.
    if (parent == QLatin1String("frmStepper") && name != QLatin1String("GroupBox1")
        && m_panel->GroupBox1->geometry().contains(geometry))
        QCOMPARE(m_panel->childAt(geometry.center()), component);
}

void TestStepperPanel::tabOrder()
{
    const QStringList expected{QStringLiteral("btnINI"), QStringLiteral("btnStart"), QStringLiteral("SpinEdit1"),
                               QStringLiteral("btnClose"), QStringLiteral("rbtnCW"), QStringLiteral("rbtnCCW"),
                               QStringLiteral("Toggle1")};
    QCOMPARE(focusOrder(m_panel->btnINI, expected), expected);
}

void TestStepperPanel::firstFocusAndTabCycle()
{
    m_panel->show();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    QCOMPARE(tabCycle(), (QStringList{"btnINI", "btnStart", "SpinEdit1", "btnClose", "rbtnCW", "Toggle1"}));
}

void TestStepperPanel::initialize_data()
{
    QTest::addColumn<bool>("opens");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<bool>("visible");

    QTest::newRow("OpenDevice true")
        << true
        << QStringList{QStringLiteral("frmStepper,OpenDevice,,,1,"),
                       QStringLiteral("frmStepper,ConfigureDigitalPorts,0,137,1,"),
                       QStringLiteral("frmStepper,ConfigureDigitalPorts,1,137,1,")}
        << true;
    QTest::newRow("OpenDevice false")
        << false << QStringList{QStringLiteral("frmStepper,OpenDevice,,,0,")} << false;
}

void TestStepperPanel::initialize()
{
    QFETCH(bool, opens);
    QFETCH(QStringList, calls);
    QFETCH(bool, visible);

    m_card->openResult = opens;
    QTest::mouseClick(m_panel->btnINI, Qt::LeftButton);
    QCOMPARE(events(), calls);
    QCOMPARE(m_panel->isVisible(), visible);
    QCOMPARE(runState(), Stopped);

    m_panel->show();
    m_panel->btnINIClick();
    QCOMPARE(events(), calls);
}

void TestStepperPanel::runStateFollowsTheStartButton_data()
{
    QTest::addColumn<int>("presses");
    QTest::addColumn<RunState>("state");

    QTest::newRow("at load") << 0 << Stopped;
    QTest::newRow("ON") << 1 << Running;
    QTest::newRow("ON, OFF") << 2 << Stopped;
    QTest::newRow("ON, OFF, ON") << 3 << Running;
    QTest::newRow("ON, OFF, ON, OFF") << 4 << Stopped;
}

void TestStepperPanel::runStateFollowsTheStartButton()
{
    QFETCH(int, presses);
    QFETCH(RunState, state);

    for (int press = 0; press < presses; ++press)
        QTest::mouseClick(m_panel->btnStart, Qt::LeftButton);
    QCOMPARE(runState(), state);
    QCOMPARE(m_panel->Timer1->interval(), 5);
    QCOMPARE(events(), QStringList()); // neither start nor stop writes anything
}

void TestStepperPanel::tickWritesThePhaseTable_data()
{
    QTest::addColumn<bool>("initialized");
    QTest::addColumn<bool>("clockwise");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("clockwise") << true << true << tick(Clockwise, sevenTimes(5));
    QTest::newRow("counter-clockwise") << true << false << tick(CounterClockwise, sevenTimes(5));
    // The control refuses the writes but the ticks run as usual.
    QTest::newRow("before Initialize") << false << true << tick(Clockwise, sevenTimes(5), 0);
}

void TestStepperPanel::tickWritesThePhaseTable()
{
    QFETCH(bool, initialized);
    QFETCH(bool, clockwise);
    QFETCH(QStringList, expected);

    if (initialized)
        m_panel->btnINIClick();
    (clockwise ? m_panel->rbtnCW : m_panel->rbtnCCW)->click();
    m_panel->btnStartClick();
    events();

    m_panel->Timer1Timer();
    QCOMPARE(events(), expected);
    m_panel->Timer1Timer();
    QCOMPARE(events(), expected);
}

void TestStepperPanel::delayFieldGivesTheWait_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("delay");

    QTest::newRow("5") << "5" << 5;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("42") << "42" << 42;
    QTest::newRow("99") << "99" << 99;
    QTest::newRow("0 is below the range") << "0" << 1;
    QTest::newRow("-7 is below the range") << "-7" << 1;
    QTest::newRow("150 is above the range") << "150" << 99;
    QTest::newRow("abc") << "abc" << 1;
    QTest::newRow("4.5") << "4.5" << 1;
    QTest::newRow("empty") << "" << 1;
}

void TestStepperPanel::delayFieldGivesTheWait()
{
    QFETCH(QString, text);
    QFETCH(int, delay);

    m_panel->btnINIClick();
    m_panel->btnStartClick();
    setDelayText(text);
    events();
    m_panel->Timer1Timer();
    QCOMPARE(events(), tick(Clockwise, sevenTimes(delay)));
}

void TestStepperPanel::delayIsReadBeforeEveryWait()
{
    m_panel->btnINIClick();
    m_panel->btnStartClick();
    QStringList texts{QStringLiteral("0"), QStringLiteral("150"), QStringLiteral("abc"),
                      QStringLiteral("42"), QStringLiteral("7"), QStringLiteral("20")};
    m_duringDelay = [&] {
        if (!texts.isEmpty())
            setDelayText(texts.takeFirst());
    };
    events();
    m_panel->Timer1Timer();
    QCOMPARE(events(), tick(Clockwise, {5, 1, 99, 1, 42, 7, 20}));
}

void TestStepperPanel::typedDelayCountsAndBecomesTheBoundOnLeaving_data()
{
    QTest::addColumn<QString>("typed"); // after Ctrl+A; empty: Delete instead
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("shownAfterTab");

    QTest::newRow("42") << "42" << 42 << "42";
    QTest::newRow("150") << "150" << 99 << "99";
    QTest::newRow("0") << "0" << 1 << "1";
    QTest::newRow("erased") << "" << 1 << "1";
    QTest::newRow("ten digits, the last refused") << "1234567890" << 99 << "99";
}

// Typed as the operator types it, into the field with the focus, while the motor runs.
void TestStepperPanel::typedDelayCountsAndBecomesTheBoundOnLeaving()
{
    QFETCH(QString, typed);
    QFETCH(int, delay);
    QFETCH(QString, shownAfterTab);

    m_panel->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_panel.get()));
    m_panel->btnINIClick();
    m_panel->btnStartClick();
    m_panel->SpinEdit1->setFocus();
    QTest::keyClick(m_panel->SpinEdit1, Qt::Key_A, Qt::ControlModifier);
    if (typed.isEmpty())
        QTest::keyClick(m_panel->SpinEdit1, Qt::Key_Delete);
    QTest::keyClicks(m_panel->SpinEdit1, typed);
    events();
    m_panel->Timer1Timer();
    QCOMPARE(events(), tick(Clockwise, sevenTimes(delay)));

    QTest::keyClick(m_panel->SpinEdit1, Qt::Key_Tab);
    QVERIFY(!m_panel->SpinEdit1->hasFocus());
    QCOMPARE(m_panel->SpinEdit1->text(), shownAfterTab);
}

// The panel's own pace on a clock that moves only by its reads (a microsecond each), by the
// sleeps (which wake 60 us late), by the time the program spends between two ticks, as a
// repaint of the bench would, and by what follows each write, as its line in a trace: that
// time is taken from the delay, so no interval is longer than the delay unless the program was
// busy for longer than it, and none is ever shorter than the delay less 10 us.
void TestStepperPanel::timeBetweenTicksRunsWithinTheDelay_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<int>("betweenTicksUs");
    QTest::addColumn<int>("afterWriteUs"); // what follows each write before its delay starts

    QTest::newRow("nothing between ticks") << 1 << 0 << 0;
    QTest::newRow("a repaint shorter than the delay") << 1 << 600 << 0;
    QTest::newRow("a repaint at 5 ms") << 5 << 3000 << 0;
    QTest::newRow("busy for longer than the delay") << 1 << 1500 << 0;
    QTest::newRow("a trace line after each write") << 5 << 0 << 60;
}

void TestStepperPanel::timeBetweenTicksRunsWithinTheDelay()
{
    using namespace std::chrono_literals;
    using dio::timing::PreciseWait;
    QFETCH(int, delayMs);
    QFETCH(int, betweenTicksUs);
    QFETCH(int, afterWriteUs);

    PreciseWait::Nanoseconds now = 1s;
    QList<PreciseWait::Nanoseconds> writes;
    auto wait = std::make_shared<PreciseWait>([&now] { return std::exchange(now, now + 1us); },
                                              [&now](PreciseWait::Nanoseconds until) { now = std::max(now, until) + 60us; });
    m_panel->setStepPace({[&](int milliseconds) {
                              writes << now;
                              now += std::chrono::microseconds(afterWriteUs);
                              wait->startDelay(milliseconds);
                          },
                          [wait] { wait->awaitDue(); }});
    m_panel->SpinEdit1->setValue(delayMs);
    m_panel->btnINIClick();
    m_panel->btnStartClick();
    for (int tick = 0; tick < 4; ++tick) {
        m_panel->Timer1Timer();
        now += std::chrono::microseconds(betweenTicksUs);
    }
    m_panel->btnStartClick();

    QCOMPARE(writes.size(), 4 * 7);
    const auto delay = std::chrono::milliseconds(delayMs);
    const auto longest = std::max<PreciseWait::Nanoseconds>(delay, std::chrono::microseconds(betweenTicksUs)) + 5us;
    for (qsizetype i = 1; i < writes.size(); ++i) {
        const PreciseWait::Nanoseconds interval = writes[i] - writes[i - 1];
        QVERIFY2(interval >= delay - PreciseWait::WriteAllowance && interval <= longest,
                 qPrintable(QStringLiteral("interval %1 is %2 us").arg(i).arg(interval.count() / 1000.0)));
    }
}

void TestStepperPanel::directionIsReadOncePerTick()
{
    m_panel->btnINIClick();
    m_panel->btnStartClick();
    m_duringDelay = [this] { m_panel->rbtnCCW->click(); };
    events();
    m_panel->Timer1Timer();
    QCOMPARE(events(), tick(Clockwise, sevenTimes(5)));
    QVERIFY(m_panel->rbtnCCW->isChecked());
    QVERIFY(!m_panel->rbtnCW->isChecked());

    m_duringDelay = [this] { m_panel->rbtnCW->click(); };
    m_panel->Timer1Timer();
    QCOMPARE(events(), tick(CounterClockwise, sevenTimes(5)));
}

void TestStepperPanel::stopLeavesTheLastPatternOnThePort()
{
    m_card.reset();
    dio::sim::SimCard card;
    handCardToControls(*m_panel, &card);
    m_panel->setStepPace(NoWait);
    m_panel->btnINIClick();
    m_panel->btnStartClick();
    m_panel->Timer1Timer();
    m_panel->btnStartClick();
    QCOMPARE(card.lineLevels(0) & 0xFF, 0x3Cu);

    m_panel->rbtnCCW->click();
    m_panel->btnStartClick();
    m_panel->Timer1Timer();
    m_panel->btnStartClick();
    m_panel->close();
    QCOMPARE(card.lineLevels(0) & 0xFF, 0x37u);
    handCardToControls(*m_panel, nullptr);
}

void TestStepperPanel::closingFromTheFrameWhileRunningStopsTheMotorFirst()
{
    m_panel->btnINIClick();
    m_panel->btnStartClick();
    m_panel->Timer1Timer();
    events();

    m_panel->installEventFilter(this);
    m_panel->close(); // as the close box, the system menu and Alt+F4 do
    QVERIFY(!m_panel->isVisible());
    QCOMPARE(m_stateWhenHidden, std::optional(Stopped));
    QCOMPARE(runState(), Stopped);
    QCOMPARE(events(), QStringList());

    m_panel->show();
    QCOMPARE(runState(), Stopped);
}

void TestStepperPanel::closeAndEscAreOffWhileRunning()
{
    m_panel->btnStartClick();
    QTest::mouseClick(m_panel->btnClose, Qt::LeftButton);
    QTest::keyClick(m_panel.get(), Qt::Key_Escape);
    QTest::mouseClick(m_panel->btnINI, Qt::LeftButton);
    QVERIFY(m_panel->isVisible());
    QCOMPARE(runState(), Running);
    QCOMPARE(events(), QStringList());

    m_panel->btnStartClick();
    QTest::keyClick(m_panel.get(), Qt::Key_Escape);
    QVERIFY(!m_panel->isVisible());
}

void TestStepperPanel::closingWhileStoppedKeepsEverythingForTheNextShowing()
{
    m_panel->btnINIClick();
    m_panel->rbtnCCW->click();
    m_panel->SpinEdit1->setValue(42);
    m_panel->btnStartClick();
    m_panel->btnStartClick();
    QTest::mouseClick(m_panel->Toggle1, Qt::LeftButton);
    events();

    QTest::mouseClick(m_panel->btnClose, Qt::LeftButton);
    QVERIFY(!m_panel->isVisible());
    QCOMPARE(events(), QStringList());

    m_panel->show();
    QVERIFY(m_panel->rbtnCCW->isChecked());
    QCOMPARE(m_panel->SpinEdit1->value(), 42);
    QCOMPARE(runState(), (RunState{QStringLiteral("&ON"), false, true, true, -1}));
}

void TestStepperPanel::clickingTheToggleChangesOnlyTheToggle()
{
    QTest::mouseClick(m_panel->Toggle1, Qt::LeftButton);
    QCOMPARE(runState(), (RunState{QStringLiteral("&ON"), false, true, true, -1}));
    m_panel->btnStartClick();
    QTest::mouseClick(m_panel->Toggle1, Qt::LeftButton);
    QCOMPARE(runState(), (RunState{QStringLiteral("O&FF"), true, false, false, 0}));
    m_panel->btnStartClick();
    QCOMPARE(runState(), Stopped);
    QCOMPARE(events(), QStringList());
}

void TestStepperPanel::benchPlugsTheStepperBoardIntoCN1()
{
    dio::sim::SimCard card;
    BenchWindow bench(card);
    bench.plugBoardsFor(QStringLiteral("frm16Relay"));
    dio::sim::Board *relaysOnCN2 = card.board(1);
    bench.plugBoardsFor(QStringLiteral("frmStepper"));
    QVERIFY(dynamic_cast<dio::sim::StepperBoard *>(card.board(0)));
    QCOMPARE(boardKinds()[bench.pluggedKind(0)].title.toStdString(), card.board(0)->name());
    QCOMPARE(card.board(1), relaysOnCN2);
    QVERIFY(bench.view(0));
    QVERIFY(!bench.view(0)->grab().isNull());
}

void TestStepperPanel::endToEndTheMotorTurnsWithNoMissedStep()
{
    using namespace std::chrono_literals;
    m_card.reset();
    dio::sim::Nanoseconds now = 1s;
    dio::sim::SimCard card([&now] { return now; });
    card.plug(0, std::make_unique<dio::sim::StepperBoard>());
    const auto &stepper = *static_cast<const dio::sim::StepperBoard *>(card.board(0));
    handCardToControls(*m_panel, &card);
    m_panel->setStepPace({[&now](int milliseconds) { now += std::chrono::milliseconds(milliseconds); }, [] {}});

    m_panel->btnINIClick();
    m_panel->btnStartClick();
    m_panel->Timer1Timer(); // the first pattern pulls the rotor into its phase
    QCOMPARE(stepper.position(), 6);
    m_panel->Timer1Timer();
    QCOMPARE(stepper.position(), 6 + 7);
    for (int tick = 0; tick < 10; ++tick)
        m_panel->Timer1Timer();
    QCOMPARE(stepper.state().forwards, 83);
    QCOMPARE(stepper.state().missed, 0);
    QCOMPARE(stepper.stepsPerSecond(card.now()), 200.0);

    // Initialize again releases the motor, which keeps its place: the next tick goes on from it.
    m_panel->btnStartClick();
    m_panel->btnINIClick();
    QVERIFY(stepper.released());
    m_panel->btnStartClick();
    m_panel->Timer1Timer();
    QCOMPARE(stepper.position(), 90);

    // Reversing repeats step 7 once, then the motor turns back 7 steps a tick.
    m_panel->rbtnCCW->click();
    m_panel->Timer1Timer();
    QCOMPARE(stepper.position(), 90 - 6);
    for (int tick = 0; tick < 20; ++tick)
        m_panel->Timer1Timer();
    QCOMPARE(stepper.position(), 84 - 140);
    QCOMPARE(stepper.state().lastStep, dio::sim::StepperBoard::Direction::Backwards);
    QCOMPARE(stepper.state().missed, 0);
    QCOMPARE(stepper.stepsPerSecond(card.now()), 200.0);
    m_panel->btnStartClick();
    handCardToControls(*m_panel, nullptr);
}

QTEST_MAIN(TestStepperPanel)
#include "tst_stepperpanel.moc"

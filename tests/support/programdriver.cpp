// Loaded into the real program by tst_program and startup_memcheck (through LD_PRELOAD), this
// drives its windows with mouse clicks once the event loop runs, as an operator would. The
// program's own code is not changed by it. ZOBLET_DRIVE names what it does:
//   relay (or unset)   opens the 16-relay panel, presses "&INITIALIZE..." and switches relays
//                      K1, K3, K8, K9 and K16 on;
//   stepper-running    opens the stepper panel, presses Initialize and "&ON";
//   stepper-stopped    ... then "O&FF" a little later: the windings keep the last pattern;
//   lcd, keypad        answers Yes to the launcher's question and presses the panel's
//                      initialize button;
//   lines              (with --lines) in the Lines window: makes CN1's port A and PC4-PC7 and
//                      CN2's port B outputs, toggles CN1 PA0, PA3, PA5 and PC6 high and types A5
//                      into CN2's port B.
//   quit               (on the simulated card) opens nothing: once the launcher is drawn and the
//                      bench shows after it, presses the launcher's Close. The start-up and the
//                      end alone, for a run under a memory checker.
// ZOBLET_DRIVE_THEN names what follows, once the panel has run for a while:
//   close              the operator's way out: the stepper stopped, the panel closed with its
//                      close button, then the launcher's Close (the Lines window's Close);
//   hold               the user-interface thread stops for good, as on a stuck library call.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <unistd.h>

namespace {

constexpr int RunFor = 600; // milliseconds of the panel at work before what follows

constexpr int StopAfter = 300; // milliseconds that a stepper stopped in the end runs

struct Scenario {
    QString panel;
    QString image;         // the launcher's picture that opens it
    QString initialize;    // its initialize button
    QString closeButton;
    QStringList afterInit; // buttons pressed after initialize, in order
    bool stopLater = false; // the stepper's "O&FF" a little later
};

Scenario scenario()
{
    const QString drive = qEnvironmentVariable("ZOBLET_DRIVE", QStringLiteral("relay"));
    if (drive == QLatin1String("stepper-running"))
        return {QStringLiteral("frmStepper"), QStringLiteral("Image8"), QStringLiteral("btnINI"),
                QStringLiteral("btnClose"), {QStringLiteral("btnStart")}};
    if (drive == QLatin1String("stepper-stopped"))
        return {QStringLiteral("frmStepper"), QStringLiteral("Image8"), QStringLiteral("btnINI"),
                QStringLiteral("btnClose"), {QStringLiteral("btnStart")}, true};
    if (drive == QLatin1String("lcd"))
        return {QStringLiteral("frmLCD"), QStringLiteral("Image7"), QStringLiteral("btnIni"),
                QStringLiteral("btnClose"), {}};
    if (drive == QLatin1String("keypad"))
        return {QStringLiteral("frmKeyboard"), QStringLiteral("Image6"), QStringLiteral("BitBtn1"),
                QStringLiteral("BitBtn3"), {}};
    QStringList toggles;
    for (int relay : {1, 3, 8, 9, 16})
        toggles << QStringLiteral("Toggle%1").arg(relay);
    return {QStringLiteral("frm16Relay"), QStringLiteral("Image1"), QStringLiteral("btnINI"),
            QStringLiteral("btnClose16"), toggles};
}

QWidget *window(const QString &name)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == name)
            return window;
    }
    return nullptr;
}

QWidget *panel()
{
    return window(scenario().panel);
}

void click(QWidget *window, const QString &name)
{
    if (auto *widget = window ? window->findChild<QWidget *>(name) : nullptr)
        QTest::mouseClick(widget, Qt::LeftButton);
}

void answerYes()
{
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Yes)->click();
}

// The stepper, if it runs, stops first: its close button is disabled while it runs.
void closeThePanelThenTheLauncher()
{
    if (auto *start = panel()->findChild<QAbstractButton *>(QStringLiteral("btnStart"));
        start && start->text() == QLatin1String("O&FF"))
        start->click();
    click(panel(), scenario().closeButton);
    QTimer::singleShot(100, [] { click(window(QStringLiteral("frmMain")), QStringLiteral("btnQuit")); });
}

bool drivesTheLinesWindow()
{
    return qEnvironmentVariable("ZOBLET_DRIVE") == QLatin1String("lines");
}

void holdForGood()
{
    for (;;)
        ::pause();
}

void followUp()
{
    const QString then = qEnvironmentVariable("ZOBLET_DRIVE_THEN");
    if (then == QLatin1String("close") && drivesTheLinesWindow())
        click(window(QStringLiteral("frmLines")), QStringLiteral("btnClose"));
    else if (then == QLatin1String("close"))
        closeThePanelThenTheLauncher();
    else if (then == QLatin1String("hold"))
        holdForGood();
}

void runThePanel()
{
    const Scenario drive = scenario();
    click(panel(), drive.initialize);
    for (const QString &button : drive.afterInit)
        click(panel(), button);
    if (drive.stopLater)
        QTimer::singleShot(StopAfter, [] { click(panel(), QStringLiteral("btnStart")); });
    QTimer::singleShot(RunFor, followUp);
}

// A modal panel shows in an event loop of its own, in which the timers then run; a modeless
// one is asked for first, in the question's loop.
void openThePanel()
{
    QTimer::singleShot(0, answerYes);
    QTimer::singleShot(50, runThePanel);
    click(window(QStringLiteral("frmMain")), scenario().image);
}

// The window's controls as the operator works them: a group's direction with an arrow key in
// its box, a line with a click on its lamp, a port's value typed and entered.
void runTheLinesWindow()
{
    QWidget *lines = window(QStringLiteral("frmLines"));
    if (!lines)
        return;
    for (const QString &group : {QStringLiteral("dirCN1PA"), QStringLiteral("dirCN1PCH"), QStringLiteral("dirCN2PB")}) {
        if (auto *box = lines->findChild<QComboBox *>(group))
            QTest::keyClick(box, Qt::Key_Down);
    }
    for (int channel : {0, 3, 5, 22})
        click(lines, QStringLiteral("line%1").arg(channel));
    if (auto *value = lines->findChild<QLineEdit *>(QStringLiteral("value4"))) {
        value->setFocus();
        value->selectAll();
        QTest::keyClicks(value, QStringLiteral("A5"));
        QTest::keyClick(value, Qt::Key_Return);
    }
    QTimer::singleShot(RunFor, followUp);
}

// Looked for again until the bench shows: it shows only after the launcher's first paint.
void quitOnceEveryWindowShows()
{
    constexpr int LookAgainAfter = 50; // milliseconds
    QWidget *bench = window(QStringLiteral("bench"));
    if (bench && bench->isVisible())
        click(window(QStringLiteral("frmMain")), QStringLiteral("btnQuit"));
    else
        QTimer::singleShot(LookAgainAfter, quitOnceEveryWindowShows);
}

void startDriving()
{
    if (qEnvironmentVariable("ZOBLET_DRIVE") == QLatin1String("quit"))
        QTimer::singleShot(0, quitOnceEveryWindowShows);
    else
        QTimer::singleShot(drivesTheLinesWindow() ? 200 : 0, drivesTheLinesWindow() ? runTheLinesWindow : openThePanel);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriving)

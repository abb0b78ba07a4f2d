// Loaded into the real program by tst_program (through LD_PRELOAD), this drives its windows
// with mouse clicks once the event loop runs, as an operator would: it opens the 16-relay
// panel from the launcher, presses "&INITIALIZE..." and switches relays K1, K3, K8, K9 and
// K16 on. The program's own code is not changed by it.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

namespace {

QWidget *launcher()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->objectName() == QLatin1String("frmMain"))
            return window;
    }
    return nullptr;
}

void click(QWidget *window, const QString &name)
{
    if (auto *widget = window ? window->findChild<QWidget *>(name) : nullptr)
        QTest::mouseClick(widget, Qt::LeftButton);
}

void switchRelaysOn()
{
    QWidget *panel = launcher()->findChild<QWidget *>(QStringLiteral("frm16Relay"));
    click(panel, QStringLiteral("btnINI"));
    for (int relay : {1, 3, 8, 9, 16})
        click(panel, QStringLiteral("Toggle%1").arg(relay));
}

// The panel shows modally, in an event loop of its own, in which the switching then runs.
void openRelayPanel()
{
    QTimer::singleShot(0, switchRelaysOn);
    click(launcher(), QStringLiteral("Image1"));
}

void startDriving()
{
    QTimer::singleShot(0, openRelayPanel);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startDriving)

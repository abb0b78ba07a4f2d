#include "panels/io/relay16.h"

#include "devices/kivocx.h"
#include "devices/numbered.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int PlaceSpacing = 48;
constexpr int SetSize = 16;
constexpr int PortASet = 1;  // Toggle1-Toggle16
constexpr int PortBSet = 24; // Toggle24-Toggle39

// K1-K16: a toggle's place in its set, counted from 1.
int relayNumber(int toggle)
{
    return toggle - (toggle < PortBSet ? PortASet : PortBSet) + 1;
}

} // namespace

Tfrm16Relay::Tfrm16Relay(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frm16Relay"), QStringLiteral("ZOBLET 16 RELAY OUTPUT"),
                  {QPoint(202, 114), QSize(422, 288)})
{
    GroupBox2 = addGroupBox(QStringLiteral("GroupBox2"), QStringLiteral("TB2"), {8, 160, 401, 81});
    addPlaceLabels(GroupBox2, 9, {16, 56});
    GroupBox1 = addGroupBox(QStringLiteral("GroupBox1"), QStringLiteral("TB1"), {8, 64, 401, 81});
    addPlaceLabels(GroupBox1, 1, {16, 56});

    btnClose16 = addCloseButton(QStringLiteral("btnClose16"), QStringLiteral("&Close"), {336, 256, 75, 25});

    addToggles(9, 16, 24, 176);

    cbo16Port = addPortChoice(QStringLiteral("cbo16Port"), {16, 24, 73, 21}, QStringLiteral("Port A"));
    cbo16Port->setToolTip(QStringLiteral("Set Port here"));

    KivOcx1 = addDeviceControl({344, 24});
    KivOcx1->setDeviceName(QStringLiteral("Device0"));

    btnINI = addButton(QStringLiteral("btnINI"), QStringLiteral("&INITIALIZE..."), {104, 24, 75, 25});
    btnINI->setToolTip(QStringLiteral("Click here to initialize"));

    addToggles(1, 8, 24, 80);
    addToggles(24, 31, 24, 80);
    addToggles(32, 39, 24, 176);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(200);

    QList<QWidget *> tabOrder{btnClose16};
    for (int n = 1; n <= 16; ++n)
        tabOrder << findToggle(this, n);
    tabOrder << cbo16Port << btnINI << GroupBox1 << GroupBox2;
    for (int n = 24; n <= 39; ++n)
        tabOrder << findToggle(this, n);
    setTabOrderOf(tabOrder);

    connect(btnINI, &QPushButton::clicked, this, &Tfrm16Relay::btnINIClick);
    connect(Timer1, &QTimer::timeout, this, &Tfrm16Relay::Timer1Timer);
    connect(btnClose16, &QPushButton::clicked, this, &Tfrm16Relay::btnClose16Click);
}

// Toggles `first` to `last` in a row from `left`, each with the hand pointer and the tooltip.
void Tfrm16Relay::addToggles(int first, int last, int left, int top)
{
    for (int n = first; n <= last; ++n) {
        auto *toggle = new TToggle(this);
        toggle->setObjectName(QStringLiteral("Toggle%1").arg(n));
        toggle->setGeometry(left + PlaceSpacing * (n - first), top, 33, 41);
        toggle->setCursor(Qt::PointingHandCursor);
        toggle->setToolTip(QStringLiteral("Click LED to ON/OFF"));
        const int channel = n < PortBSet ? n - 1 : n;
        // Relays K1-K16 follow port A, then port B, of either connector.
        nameAfterLine(toggle, QStringLiteral("Relay %1").arg(relayNumber(n)), channel);
    }
}

void Tfrm16Relay::btnINIClick()
{
    if (!KivOcx1->OpenDevice()) {
        close();
        return;
    }
    writeZeroToEveryPort(KivOcx1);
    // Pressed again while running, the timer keeps its beat.
    if (!Timer1->isActive())
        Timer1->start();
}

void Tfrm16Relay::Timer1Timer()
{
    switch (chosenConnector(cbo16Port)) {
    case Connector::PortA:
        showTogglesInsteadOf(this, PortASet, PortBSet, SetSize);
        writeToggles(PortASet, 0);
        break;
    case Connector::PortB:
        showTogglesInsteadOf(this, PortBSet, PortASet, SetSize);
        writeToggles(PortBSet, 24);
        break;
    case Connector::None:
        break;
    }
}

void Tfrm16Relay::writeToggles(int firstToggle, int firstChannel)
{
    for (int i = 0; i < SetSize; ++i) {
        const bool on = findToggle(this, firstToggle + i)->Value() != 0;
        KivOcx1->WriteDigitalChannel(firstChannel + i, on ? WordTrue : WordFalse);
    }
}

void Tfrm16Relay::btnClose16Click()
{
    closeSteps();
}

void Tfrm16Relay::FormClose()
{
    closeSteps();
}

// Every toggle off, every port of both 8255s written 0, the timer stopped, the window closed.
// Run from the close event, the window is already closing and close() changes nothing.
void Tfrm16Relay::closeSteps()
{
    for (int n = PortASet; n < PortASet + SetSize; ++n)
        findToggle(this, n)->setValue(WordFalse);
    for (int n = PortBSet; n < PortBSet + SetSize; ++n)
        findToggle(this, n)->setValue(WordFalse);
    writeZeroToEveryPort(KivOcx1);
    Timer1->stop();
    close();
}

#include "relay16.h"

#include "kivocx.h"
#include "numbered.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace {

constexpr int TogglesPerRow = 8;
constexpr int PlaceSpacing = 48;
constexpr int SetSize = 16;
constexpr int PortASet = 1;  // Toggle1-Toggle16
constexpr int PortBSet = 24; // Toggle24-Toggle39

} // namespace

Tfrm16Relay::Tfrm16Relay(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frm16Relay"), QStringLiteral("ZOBLET 16 RELAY OUTPUT"),
                  {QPoint(202, 114), QSize(422, 288)})
{
    GroupBox2 = addLabelledBox(QStringLiteral("GroupBox2"), QStringLiteral("TB2"), 160, 9);
    GroupBox1 = addLabelledBox(QStringLiteral("GroupBox1"), QStringLiteral("TB1"), 64, 1);

    btnClose16 = addButton(QStringLiteral("btnClose16"), QStringLiteral("&Close"), {336, 256, 75, 25});
    btnClose16->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    setCancelButton(btnClose16);

    addToggles(9, 16, 24, 176);

    cbo16Port = new QComboBox(this);
    cbo16Port->setObjectName(QStringLiteral("cbo16Port"));
    cbo16Port->setGeometry(16, 24, 73, 21);
    cbo16Port->setEditable(true);
    cbo16Port->setInsertPolicy(QComboBox::NoInsert);
    cbo16Port->addItems({QStringLiteral("Port A"), QStringLiteral("Port B")});
    cbo16Port->setEditText(QStringLiteral("Port A"));
    cbo16Port->setToolTip(QStringLiteral("Set Port here"));

    KivOcx1 = new TKivOcx(this);
    KivOcx1->setObjectName(QStringLiteral("KivOcx1"));
    KivOcx1->setGeometry(344, 24, 32, 32);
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

// A group box with the labels "LED<k>" of one row; the labels name the places of the toggles
// above them whichever connector is chosen.
QGroupBox *Tfrm16Relay::addLabelledBox(const QString &name, const QString &caption, int top,
                                       int firstLabel)
{
    auto *box = new QGroupBox(caption, this);
    box->setObjectName(name);
    box->setGeometry(8, top, 401, 81);
    for (int k = firstLabel; k < firstLabel + TogglesPerRow; ++k) {
        auto *label = new QLabel(QStringLiteral("LED%1").arg(k), box);
        label->setObjectName(QStringLiteral("Label%1").arg(k));
        label->move(16 + PlaceSpacing * (k - firstLabel), 56);
        label->adjustSize();
    }
    return box;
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
    }
}

void Tfrm16Relay::btnINIClick()
{
    if (!KivOcx1->OpenDevice()) {
        close();
        return;
    }
    for (int port = 0; port < 6; ++port)
        KivOcx1->WriteDigitalPort(port, 0);
    Timer1->start();
}

void Tfrm16Relay::Timer1Timer()
{
    if (cbo16Port->currentText() == QLatin1String("Port A")) {
        showConnectorSet(PortBSet, PortASet);
        writeToggles(PortASet, 0);
    } else if (cbo16Port->currentText() == QLatin1String("Port B")) {
        showConnectorSet(PortASet, PortBSet);
        writeToggles(PortBSet, 24);
    }
}

// Hides the 16 toggles from `hideFirst` on, then shows the 16 from `showFirst` on.
void Tfrm16Relay::showConnectorSet(int hideFirst, int showFirst)
{
    for (int n = hideFirst; n < hideFirst + SetSize; ++n)
        findToggle(this, n)->hide();
    for (int n = showFirst; n < showFirst + SetSize; ++n)
        findToggle(this, n)->show();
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
    for (int port = 0; port < 6; ++port)
        KivOcx1->WriteDigitalPort(port, 0);
    Timer1->stop();
    close();
}

#include "panels/io/photo16.h"

#include "devices/kivocx.h"
#include "devices/numbered.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int PlaceSpacing = 48;
constexpr int SetSize = 16;
constexpr int PortASet = 0;  // LED0-LED15, channels 0-15
constexpr int PortBSet = 24; // LED24-LED39, channels 24-39
constexpr Smallint AllInputsWord = 0x9B;

// IN1-IN16: a lamp's place in its set, counted from 1.
int inputNumber(int lamp)
{
    return lamp - (lamp < PortBSet ? PortASet : PortBSet) + 1;
}

} // namespace

Tfrm16Photo::Tfrm16Photo(QWidget *parent)
    : PanelWindow(parent, QStringLiteral("frm16Photo"), QStringLiteral("16 Photo Isolator"),
                  {QPoint(201, 144), insideOf(QSize(416, 332)), true})
{
    cbo16Photo = addPortChoice(QStringLiteral("cbo16Photo"), {16, 16, 73, 21}, QString());

    btnIni = addButton(QStringLiteral("btnIni"), QStringLiteral("Initialize..."), {96, 16, 75, 25});

    KivOcx1 = addDeviceControl({320, 8});

    tmr16Photo = new QTimer(this);
    tmr16Photo->setObjectName(QStringLiteral("tmr16Photo"));
    tmr16Photo->setInterval(300);

    GroupBox1 = addGroupBox(QStringLiteral("GroupBox1"), QStringLiteral("TB1"), {8, 56, 393, 89});
    addPlaceLabels(GroupBox1, 1, {16, 72});
    GroupBox2 = addGroupBox(QStringLiteral("GroupBox2"), QStringLiteral("TB2"), {8, 168, 393, 89});
    addPlaceLabels(GroupBox2, 9, {16, 72});

    btnClose = addCloseButton(QStringLiteral("btnClose"), QStringLiteral("&Close"), {328, 272, 75, 25});

    // Created in this order so that the "Port A" lamps lie over the "Port B" ones.
    addLamps(GroupBox1, 24, 31, 50, true);
    addLamps(GroupBox1, 0, 7, 50, true);
    addLamps(GroupBox2, 32, 39, 50, true);
    addLamps(GroupBox2, 8, 15, 49, false);

    // The group boxes come first in the order, but they and their lamps take no focus: the
    // window opens with it on Initialize.
    setTabOrderOf({btnIni, btnClose, cbo16Photo});
    btnIni->setFocus();

    connect(btnIni, &QPushButton::clicked, this, &Tfrm16Photo::btnIniClick);
    connect(tmr16Photo, &QTimer::timeout, this, &Tfrm16Photo::tmr16PhotoTimer);
    connect(btnClose, &QPushButton::clicked, this, &Tfrm16Photo::btnCloseClick);
}

// Lamps `first` to `last` in a row of the box, each with the no-drop pointer: they only show.
void Tfrm16Photo::addLamps(QGroupBox *box, int first, int last, int height, bool withTooltip)
{
    for (int n = first; n <= last; ++n) {
        auto *lamp = new TLED(box);
        lamp->setObjectName(QStringLiteral("LED%1").arg(n));
        lamp->setGeometry(8 + PlaceSpacing * (n - first), 16, 41, height);
        lamp->setCursor(Qt::ForbiddenCursor);
        if (withTooltip)
            lamp->setToolTip(QStringLiteral("Monitoring..."));
        // Inputs IN1-IN16 drive port A, then port B, of either connector.
        nameAfterLine(lamp, QStringLiteral("Input %1").arg(inputNumber(n)), n);
    }
}

void Tfrm16Photo::btnIniClick()
{
    if (!KivOcx1->OpenDevice()) {
        close();
        return;
    }
    for (int device = 0; device < 2; ++device) {
        KivOcx1->ConfigureDigitalPorts(device, AllInputsWord);
        // Pressed again while polling, the timer keeps its beat.
        if (!tmr16Photo->isActive())
            tmr16Photo->start();
    }

    switch (chosenConnector(cbo16Photo)) {
    case Connector::PortA:
        showLedsInsteadOf(this, PortASet, PortBSet, SetSize);
        break;
    case Connector::PortB:
        showLedsInsteadOf(this, PortBSet, PortASet, SetSize);
        break;
    case Connector::None:
        break;
    }
}

// The combo box is read afresh on every tick: a change takes effect at the next one, even
// though the lamps seen stay those chosen at the last Initialize.
void Tfrm16Photo::tmr16PhotoTimer()
{
    switch (chosenConnector(cbo16Photo)) {
    case Connector::PortA:
        readInputs(PortASet);
        break;
    case Connector::PortB:
        readInputs(PortBSet);
        break;
    case Connector::None:
        break;
    }
}

// Lamp LED<n> shows channel n.
void Tfrm16Photo::readInputs(int firstChannel)
{
    for (int channel = firstChannel; channel < firstChannel + SetSize; ++channel) {
        WordBool value = WordFalse;
        KivOcx1->ReadDigitalChannel(channel, value);
        findLed(this, channel)->setValue(value != 0 ? 1 : 0);
    }
}

void Tfrm16Photo::btnCloseClick()
{
    closeSteps();
}

void Tfrm16Photo::FormClose()
{
    closeSteps();
}

// The "Port A" lamps go dark and polling stops; nothing is written to the card. The "Port B"
// lamps keep what they showed. Run from the close event, the window is already closing and
// close() changes nothing.
void Tfrm16Photo::closeSteps()
{
    for (int n = PortASet; n < PortASet + SetSize; ++n)
        findLed(this, n)->setValue(0);
    tmr16Photo->stop();
    close();
}

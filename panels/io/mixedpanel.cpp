#include "panels/io/mixedpanel.h"

#include "devices/kivocx.h"
#include "devices/numbered.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

namespace {

constexpr int RowSize = 8;
constexpr int PlaceSpacing = 48;
constexpr Smallint InputOutputWord = 0x90; // port A input, ports B and C output, mode 0

} // namespace

MixedPanel::MixedPanel(QWidget *parent, const QString &name, const QString &caption,
                       const Frame &frame, const QString &outputPart)
    : PanelWindow(parent, name, caption, frame),
      m_outputPart(outputPart)
{
}

QComboBox *MixedPanel::addPortChoice(const QString &name, const QRect &geometry)
{
    m_portChoice = PanelWindow::addPortChoice(name, geometry, QString());
    return m_portChoice;
}

QPushButton *MixedPanel::addIniButton(const QPoint &topLeft)
{
    QPushButton *button = addButton(QStringLiteral("btnIni"), QStringLiteral("Initialize..."),
                                    {topLeft, QSize(75, 25)});
    button->setToolTip(QStringLiteral("Click to Initialize"));
    connect(button, &QPushButton::clicked, this, &MixedPanel::btnIniClick);
    return button;
}

QPushButton *MixedPanel::addCloseButton(const QPoint &topLeft)
{
    QPushButton *button = PanelWindow::addCloseButton(QStringLiteral("btnClose"), QStringLiteral("&Close"),
                                                      {topLeft, QSize(75, 25)});
    connect(button, &QPushButton::clicked, this, &MixedPanel::btnCloseClick);
    return button;
}

TKivOcx *MixedPanel::addDevice(const QPoint &topLeft)
{
    m_device = addDeviceControl(topLeft);
    return m_device;
}

QTimer *MixedPanel::addTimer(const QString &name)
{
    m_timer = new QTimer(this);
    m_timer->setObjectName(name);
    m_timer->setInterval(300);
    return m_timer;
}

void MixedPanel::addLamps(QWidget *parent, int first, int last, QPoint firstPlace,
                          const Look &look)
{
    for (int n = first; n <= last; ++n) {
        auto *lamp = new TLED(parent);
        lamp->setObjectName(QStringLiteral("LED%1").arg(n));
        lamp->setGeometry({firstPlace + QPoint(PlaceSpacing * (n - first), 0), look.size});
        lamp->setCursor(look.cursor);
        lamp->setToolTip(look.toolTip);
        const ConnectorSet &set = setOfLamp(n);
        const int input = n - set.firstLamp;
        nameAfterLine(lamp, QStringLiteral("Input %1").arg(input + 1), set.firstInputChannel + input);
    }
}

void MixedPanel::addToggles(QWidget *parent, int first, int last, QPoint firstPlace,
                            const Look &look)
{
    for (int n = first; n <= last; ++n) {
        auto *toggle = new TToggle(parent);
        toggle->setObjectName(QStringLiteral("Toggle%1").arg(n));
        toggle->setGeometry({firstPlace + QPoint(PlaceSpacing * (n - first), 0), look.size});
        toggle->setCursor(look.cursor);
        toggle->setToolTip(look.toolTip);
        const ConnectorSet &set = setOfToggle(n);
        const int output = n - set.firstToggle;
        nameAfterLine(toggle, QStringLiteral("%1 %2").arg(m_outputPart).arg(output + 1),
                      set.firstOutputChannel + output);
    }
}

const MixedPanel::ConnectorSet &MixedPanel::setOfLamp(int lamp)
{
    return lamp >= PortBSet.firstLamp ? PortBSet : PortASet;
}

const MixedPanel::ConnectorSet &MixedPanel::setOfToggle(int toggle)
{
    return toggle >= PortBSet.firstToggle ? PortBSet : PortASet;
}

const MixedPanel::ConnectorSet *MixedPanel::chosenSet() const
{
    switch (chosenConnector(m_portChoice)) {
    case Connector::PortA:
        return &PortASet;
    case Connector::PortB:
        return &PortBSet;
    case Connector::None:
        break;
    }
    return nullptr;
}

void MixedPanel::btnIniClick()
{
    if (!m_device->OpenDevice()) {
        close();
        return;
    }
    for (int device = 0; device < 2; ++device) {
        m_device->ConfigureDigitalPorts(device, InputOutputWord);
        // Pressed again while polling, the timer keeps its beat.
        if (!m_timer->isActive())
            m_timer->start();
    }

    if (const ConnectorSet *chosen = chosenSet())
        showConnectorSet(chosen == &PortASet ? PortBSet : PortASet, *chosen);
}

void MixedPanel::showConnectorSet(const ConnectorSet &hidden, const ConnectorSet &shown)
{
    showLedsInsteadOf(this, shown.firstLamp, hidden.firstLamp, RowSize);
    showTogglesInsteadOf(this, shown.firstToggle, hidden.firstToggle, RowSize);
}

// The combo box is read afresh on every tick: a change takes effect at the next one, even
// though the lamps and toggles seen stay those chosen at the last Initialize.
void MixedPanel::pollChosenConnector()
{
    if (const ConnectorSet *chosen = chosenSet()) {
        readInputs(*chosen);
        writeOutputs(*chosen);
    }
}

void MixedPanel::readInputs(const ConnectorSet &set)
{
    for (int i = 0; i < RowSize; ++i) {
        WordBool value = WordFalse;
        m_device->ReadDigitalChannel(set.firstInputChannel + i, value);
        findLed(this, set.firstLamp + i)->setValue(value != 0 ? 1 : 0);
    }
}

// Every output of the connector is written on every tick, changed or not.
void MixedPanel::writeOutputs(const ConnectorSet &set)
{
    for (int i = 0; i < RowSize; ++i) {
        const bool on = findToggle(this, set.firstToggle + i)->Value() != 0;
        m_device->WriteDigitalChannel(set.firstOutputChannel + i, on ? WordTrue : WordFalse);
    }
}

void MixedPanel::btnCloseClick()
{
    closeSteps();
}

void MixedPanel::FormClose()
{
    closeSteps();
}

// Every toggle off and every lamp dark, every port of both 8255s written 0 (the input ports
// too), the timer stopped, the window closed. Run from the close event, the window is already
// closing and close() changes nothing.
void MixedPanel::closeSteps()
{
    for (const ConnectorSet &set : {PortASet, PortBSet}) {
        for (int i = 0; i < RowSize; ++i)
            findToggle(this, set.firstToggle + i)->setValue(WordFalse);
    }
    for (const ConnectorSet &set : {PortASet, PortBSet}) {
        for (int i = 0; i < RowSize; ++i)
            findLed(this, set.firstLamp + i)->setValue(0);
    }
    writeZeroToEveryPort(m_device);
    m_timer->stop();
    close();
}

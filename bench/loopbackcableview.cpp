#include "bench/loopbackcableview.h"

#include "bench/boardparts.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"

#include "cards/i8255.h"
#include "cards/lines/linenames.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using dio::sim::LoopbackCable;
using Fault = LoopbackCable::Fault;
using dio::BitsPerPort;

namespace {

constexpr int WireSpacing = 17;
constexpr int PortGap = 8;
constexpr int Left = boardparts::Margin + 30;
constexpr int PinRowHeight = 30;
constexpr int WireLength = 96;
constexpr int DrawingHeight = boardparts::Margin + 2 * PinRowHeight + WireLength + boardparts::Margin;
constexpr int Cn1PinY = boardparts::Margin + PinRowHeight - 6;
constexpr int Cn2PinY = Cn1PinY + WireLength + 12;

const QColor HighWire(255, 140, 30);
const QColor LowWire(70, 70, 80);

int wireX(int wire)
{
    return Left + wire * WireSpacing + (wire / BitsPerPort) * PortGap;
}

// "PA", "PB", "PC".
QString portName(int portOfChip)
{
    return QStringLiteral("P") + QLatin1Char(dio::portLetter(portOfChip));
}

// The faults in the order a click steps through them, with the words that name them.
struct FaultName {
    Fault fault;
    const char *name;
};
constexpr FaultName FaultNames[] = {
    {Fault::None, "sound"}, {Fault::StuckAt0, "stuck at 0"}, {Fault::StuckAt1, "stuck at 1"},
    {Fault::Open, "open"}, {Fault::ShortedToNext, "shorted to the next wire"},
};

QString nameOf(Fault fault)
{
    for (const FaultName &named : FaultNames) {
        if (named.fault == fault)
            return QLatin1String(named.name);
    }
    return {};
}

// The faults that a wire can have, in the order a click steps through them.
QList<Fault> faultsOf(int wire)
{
    QList<Fault> faults;
    for (const FaultName &named : FaultNames) {
        if (named.fault == Fault::None || LoopbackCable::canHave(wire, named.fault))
            faults << named.fault;
    }
    return faults;
}

Fault nextFault(int wire, Fault fault)
{
    const QList<Fault> faults = faultsOf(wire);
    return faults[(faults.indexOf(fault) + 1) % faults.size()];
}

QString summaryOf(const dio::CardCheckReport &report)
{
    QStringList failures;
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        if (!report.lines[channel].passes())
            failures << QStringLiteral("channel %1 %2").arg(channel).arg(QString::fromStdString(describe(report.lines[channel])));
    }
    if (failures.isEmpty())
        return QStringLiteral("All 48 lines pass.");
    return QStringLiteral("%1 of 48 lines fail: %2.").arg(failures.size()).arg(failures.join(QStringLiteral("; ")));
}

} // namespace

LoopbackCableView::LoopbackCableView(dio::sim::SimCard &card, int connector)
    : BoardView(card, connector), m_card(card), m_summary(new QLabel)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(boardparts::Margin, 0, boardparts::Margin, boardparts::Margin);
    layout->addSpacing(DrawingHeight);
    auto *run = new QPushButton(QStringLiteral("&Run the loopback check"));
    run->setObjectName(QStringLiteral("btnRunCheck"));
    layout->addWidget(run, 0, Qt::AlignLeft);
    m_summary->setObjectName(QStringLiteral("lblCheckSummary"));
    m_summary->setWordWrap(true);
    m_summary->setText(QStringLiteral("Click a wire to break it; run the check to find what is broken."));
    layout->addWidget(m_summary);
    connect(run, &QPushButton::clicked, this, &LoopbackCableView::runCheck);

    setMouseTracking(true);
    setMinimumWidth(sizeHint().width());
    setToolTip(QStringLiteral("Click a wire to break it: stuck at 0, stuck at 1, open, "
                              "shorted to the next wire, then sound again"));
    takeKeyboard();
}

QSize LoopbackCableView::sizeHint() const
{
    return {wireX(LoopbackCable::WireCount - 1) + Left, QWidget::sizeHint().height()};
}

QRect LoopbackCableView::wireArea(int wire)
{
    return {wireX(wire) - WireSpacing / 2, Cn1PinY, WireSpacing, Cn2PinY - Cn1PinY};
}

int LoopbackCableView::wireAt(QPoint point)
{
    for (int wire = 0; wire < LoopbackCable::WireCount; ++wire) {
        if (wireArea(wire).contains(point))
            return wire;
    }
    return -1;
}

LoopbackCable *LoopbackCableView::cable() const
{
    return dynamic_cast<LoopbackCable *>(board());
}

void LoopbackCableView::runCheck()
{
    m_lastCheck = dio::checkCard(m_card);
    m_summary->setText(summaryOf(*m_lastCheck));
    update();
}

QList<BoardPart> LoopbackCableView::parts() const
{
    QList<BoardPart> wires;
    const LoopbackCable *model = cable();
    if (!model)
        return wires;
    for (int wire = 0; wire < LoopbackCable::WireCount; ++wire) {
        const QString fault = nameOf(model->fault(wire));
        QStringList choices;
        for (Fault possible : faultsOf(wire)) {
            QString choice = nameOf(possible);
            choice[0] = choice[0].toUpper();
            choices << choice;
        }
        const QString line = portName(wire / BitsPerPort) + QString::number(wire % BitsPerPort);
        wires << BoardPart{QStringLiteral("Wire %1: %2").arg(line, fault), QAccessible::Button, wireArea(wire),
                           false, true, false, fault, choices};
    }
    return wires;
}

void LoopbackCableView::pressPart(int wire)
{
    if (const LoopbackCable *model = cable())
        breakWire(wire, nextFault(wire, model->fault(wire)));
}

void LoopbackCableView::choosePart(int wire, int choice)
{
    const QList<Fault> faults = faultsOf(wire);
    if (choice >= 0 && choice < faults.size())
        breakWire(wire, faults[choice]);
}

void LoopbackCableView::breakWire(int wire, Fault fault)
{
    LoopbackCable *model = cable();
    if (!model)
        return;
    model->setFault(wire, fault);
    m_lastCheck.reset();
    m_summary->setText(QStringLiteral("The cable changed: run the check again."));
    boardInputsChanged();
}

void LoopbackCableView::mousePressEvent(QMouseEvent *event)
{
    const LoopbackCable *model = cable();
    const int wire = wireAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || !model || wire < 0)
        return;
    breakWire(wire, nextFault(wire, model->fault(wire)));
}

void LoopbackCableView::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(wireAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LoopbackCableView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(QRect(0, 0, width(), DrawingHeight), QColor(215, 215, 205));
    if (!cable())
        return;
    for (int wire = 0; wire < LoopbackCable::WireCount; ++wire)
        drawWire(painter, wire);
    drawConnector(painter, 0);
    drawConnector(painter, 1);
}

// A connector's pins with their port names, each pin coloured by its line's last result.
void LoopbackCableView::drawConnector(QPainter &painter, int connector) const
{
    const int pinY = connector == 0 ? Cn1PinY : Cn2PinY;
    const int labelY = connector == 0 ? pinY - 22 : pinY + 8;
    QFont small = font();
    small.setPixelSize(10);
    painter.setFont(small);
    painter.setPen(Qt::black);
    painter.drawText(QRect(boardparts::Margin, pinY - 8, Left - boardparts::Margin - 8, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(dio::lines::connectorName(connector)));
    for (int port = 0; port < dio::PortsPerChip; ++port) {
        const QRect label(wireX(dio::firstLineOfPort(port)) - WireSpacing / 2, labelY, BitsPerPort * WireSpacing, 14);
        painter.drawText(label, Qt::AlignCenter,
                         QStringLiteral("%1  (port %2)").arg(portName(port)).arg(dio::portOf(connector, port)));
    }
    for (int wire = 0; wire < LoopbackCable::WireCount; ++wire) {
        QColor pin(190, 170, 90);
        if (m_lastCheck)
            pin = m_lastCheck->lines[dio::channelOf(connector, wire)].passes() ? QColor(40, 190, 60)
                                                                               : QColor(225, 30, 30);
        painter.setPen(QPen(QColor(40, 40, 40), 1));
        painter.setBrush(pin);
        painter.drawRect(QRect(wireX(wire) - 5, pinY - 5, 10, 10));
    }
}

void LoopbackCableView::drawWire(QPainter &painter, int wire) const
{
    const LoopbackCable &model = *cable();
    const int x = wireX(wire);
    const int middle = (Cn1PinY + Cn2PinY) / 2;
    const auto levelColour = [&](int end) {
        return (model.endLevels(end) >> wire) & 1 ? HighWire : LowWire;
    };
    const Fault fault = model.fault(wire);
    painter.setBrush(Qt::NoBrush);
    if (fault == Fault::Open) {
        painter.setPen(QPen(levelColour(0), 3));
        painter.drawLine(x, Cn1PinY, x, middle - 8);
        painter.setPen(QPen(levelColour(1), 3));
        painter.drawLine(x, middle + 8, x, Cn2PinY);
        painter.setPen(QPen(QColor(200, 0, 0), 2));
        painter.drawLine(x - 4, middle - 4, x + 4, middle + 4);
        painter.drawLine(x - 4, middle + 4, x + 4, middle - 4);
        return;
    }
    painter.setPen(QPen(levelColour(0), 3));
    painter.drawLine(x, Cn1PinY, x, Cn2PinY);
    if (fault == Fault::ShortedToNext) {
        painter.setPen(QPen(QColor(120, 120, 130), 4));
        painter.drawLine(x, middle - 20, wireX(wire + 1), middle - 20);
        painter.setBrush(QColor(200, 200, 210));
        painter.setPen(QPen(QColor(60, 60, 60), 1));
        painter.drawEllipse(QPoint((x + wireX(wire + 1)) / 2, middle - 20), 4, 4);
    } else if (fault == Fault::StuckAt0 || fault == Fault::StuckAt1) {
        const QRect tag(x - 6, middle - 7, 12, 14);
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(fault == Fault::StuckAt1 ? QColor(230, 40, 40) : QColor(40, 80, 220));
        painter.drawRect(tag);
        painter.setPen(Qt::white);
        painter.drawText(tag, Qt::AlignCenter, fault == Fault::StuckAt1 ? QStringLiteral("1") : QStringLiteral("0"));
    }
}

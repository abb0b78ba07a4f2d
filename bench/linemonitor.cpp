#include "bench/linemonitor.h"

#include "bench/boardaccessible.h"
#include "cards/sim/simcard.h"

#include "cards/i8255.h"
#include "cards/lines/linenames.h"

#include <QHelpEvent>
#include <QPaintEvent>
#include <QToolTip>

using dio::BitsPerPort;
using dio::LinesPerChip;
using dio::PortsPerChip;

namespace {

constexpr int NameWidth = 28;
constexpr int CellWidth = 34;
constexpr int RowHeight = 20;
constexpr int HeaderHeight = 14;

QFont smallFont(const QFont &base)
{
    QFont small = base;
    small.setPixelSize(9);
    return small;
}

} // namespace

LineMonitor::LineMonitor(const dio::sim::SimCard &card, int connector, QWidget *parent)
    : QWidget(parent), m_card(card), m_connector(connector)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(sizeHint());
    setToolTip(QStringLiteral("Lines of the connector: OUT is driven by the 8255, IN by the board; "
                              "a lit dot is a high level; an OUT in red is driven by the board too: "
                              "the 8255 and the board fight over it"));
    PartedWidgetAccessible::installFactory();
    setAccessibleName(QStringLiteral("Lines of ") + QString::fromStdString(dio::lines::connectorName(connector)));
}

QSize LineMonitor::sizeHint() const
{
    return {NameWidth + BitsPerPort * CellWidth + 4, HeaderHeight + PortsPerChip * RowHeight + 2};
}

QRect LineMonitor::cellRect(int line)
{
    return {NameWidth + (line % BitsPerPort) * CellWidth + 1, HeaderHeight + (line / BitsPerPort) * RowHeight + 1,
            CellWidth - 2, RowHeight - 2};
}

QList<BoardPart> LineMonitor::parts() const
{
    QList<BoardPart> cells;
    for (int line = 0; line < LinesPerChip; ++line) {
        const QString state = lineState(line);
        const QString name = QStringLiteral("%1: %2").arg(
            QString::fromStdString(dio::lines::spokenName({m_connector, line, 1})), state);
        cells << BoardPart{name, QAccessible::StaticText, cellRect(line), false, false, false,
                           state};
    }
    return cells;
}

QString LineMonitor::lineState(int line) const
{
    QString state = QStringLiteral("%1, %2").arg(m_outputs & (1u << line) ? "output" : "input",
                                                  m_levels & (1u << line) ? "high" : "low");
    if (m_contended & (1u << line))
        state += QStringLiteral(", driven by the board too");
    return state;
}

QString LineMonitor::toolTipAt(QPoint position) const
{
    for (int line = 0; line < LinesPerChip; ++line) {
        if (!cellRect(line).contains(position))
            continue;
        const std::string name = dio::lines::namedLine(dio::channelOf(m_connector, line), m_labels);
        return QStringLiteral("%1: %2").arg(QString::fromStdString(name), lineState(line));
    }
    return toolTip();
}

bool LineMonitor::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto *help = static_cast<QHelpEvent *>(event);
    QToolTip::showText(help->globalPos(), toolTipAt(help->pos()), this);
    return true;
}

void LineMonitor::refreshIfChanged()
{
    const QList<BoardPart> before = QAccessible::isActive() ? parts() : QList<BoardPart>();
    const std::uint32_t outputs = m_card.chip(m_connector).outputMask();
    const std::uint32_t levels = m_card.lineLevels(m_connector);
    const std::uint32_t contended = m_card.contendedLines(m_connector);
    const std::uint32_t changed = (outputs ^ m_outputs) | (levels ^ m_levels) | (contended ^ m_contended);
    m_outputs = outputs;
    m_levels = levels;
    m_contended = contended;
    for (int line = 0; line < LinesPerChip; ++line) {
        if (changed & (1u << line))
            update(cellRect(line));
    }
    if (changed)
        announcePartChanges(this, before, parts());
}

void LineMonitor::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        m_names.clear();
        m_cells = {};
    }
}

const QPixmap &LineMonitor::cellPicture(bool output, bool high, bool contended)
{
    QPixmap &picture = m_cells[4 * contended + 2 * output + high];
    const qreal ratio = devicePixelRatioF();
    if (!picture.isNull() && picture.devicePixelRatio() == ratio)
        return picture;
    const QRect cell(QPoint(0, 0), cellRect(0).size());
    picture = QPixmap(cell.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(palette().color(QPalette::Window));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(smallFont(font()));
    painter.setPen(Qt::NoPen);
    if (contended)
        painter.setBrush(QColor(235, 60, 50));
    else
        painter.setBrush(output ? QColor(225, 235, 250) : QColor(250, 238, 215));
    painter.drawRoundedRect(cell, 3, 3);
    painter.setBrush(high ? QColor(40, 200, 60) : QColor(60, 70, 60));
    painter.drawEllipse(QPoint(cell.left() + 8, cell.center().y() + 1), 4, 4);
    painter.setPen(contended ? QColor(Qt::white) : QColor(60, 60, 60));
    painter.drawText(cell.adjusted(14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     output ? QStringLiteral("OUT") : QStringLiteral("IN"));
    return picture;
}

void LineMonitor::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const auto drawNames = [this](QPainter &names) {
        names.setFont(smallFont(font()));
        names.setPen(palette().color(QPalette::WindowText));
        for (int bit = 0; bit < BitsPerPort; ++bit)
            names.drawText(QRect(NameWidth + bit * CellWidth, 0, CellWidth, HeaderHeight), Qt::AlignCenter,
                           QString::number(bit));
        for (int port = 0; port < PortsPerChip; ++port)
            names.drawText(QRect(0, HeaderHeight + port * RowHeight, NameWidth, RowHeight),
                           Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("P") + QLatin1Char(dio::portLetter(port)));
    };
    // A cell covers its rectangle, so the names are copied only around the cells drawn.
    QRegion cells;
    for (int line = 0; line < LinesPerChip; ++line) {
        const QRect cell = cellRect(line);
        if (event->region().intersects(cell)) {
            const std::uint32_t bit = 1u << line;
            copyArea(painter, cell, cellPicture(m_outputs & bit, m_levels & bit, m_contended & bit), cell.topLeft());
            cells += cell;
        }
    }
    for (const QRect &area : event->region() - cells)
        m_names.paint(painter, *this, area, drawNames);
}

#include "linemonitor.h"

#include "simcard.h"

#include <QPainter>

namespace {

constexpr int NameWidth = 28;
constexpr int CellWidth = 34;
constexpr int RowHeight = 20;
constexpr int HeaderHeight = 14;

} // namespace

LineMonitor::LineMonitor(const dio::sim::SimCard &card, int connector, QWidget *parent)
    : QWidget(parent), m_card(card), m_connector(connector)
{
    setMinimumSize(sizeHint());
    setToolTip(QStringLiteral("Lines of the connector: OUT is driven by the 8255, IN by the board; "
                              "a lit dot is a high level"));
}

QSize LineMonitor::sizeHint() const
{
    return {NameWidth + 8 * CellWidth + 4, HeaderHeight + 3 * RowHeight + 2};
}

void LineMonitor::refreshIfChanged()
{
    const std::uint32_t outputs = m_card.chip(m_connector).outputMask();
    const std::uint32_t levels = m_card.lineLevels(m_connector);
    if (outputs == m_outputs && levels == m_levels)
        return;
    m_outputs = outputs;
    m_levels = levels;
    update();
}

void LineMonitor::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPixelSize(9);
    painter.setFont(small);

    painter.setPen(palette().color(QPalette::WindowText));
    for (int bit = 0; bit < 8; ++bit)
        painter.drawText(QRect(NameWidth + bit * CellWidth, 0, CellWidth, HeaderHeight),
                         Qt::AlignCenter, QString::number(bit));

    static const char *const portNames[] = {"PA", "PB", "PC"};
    for (int port = 0; port < 3; ++port) {
        const int top = HeaderHeight + port * RowHeight;
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(0, top, NameWidth, RowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                         QLatin1String(portNames[port]));
        for (int bit = 0; bit < 8; ++bit) {
            const int line = 8 * port + bit;
            const bool output = m_outputs & (1u << line);
            const bool high = m_levels & (1u << line);
            const QRect cell(NameWidth + bit * CellWidth + 1, top + 1, CellWidth - 2, RowHeight - 2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(output ? QColor(225, 235, 250) : QColor(250, 238, 215));
            painter.drawRoundedRect(cell, 3, 3);
            painter.setBrush(high ? QColor(40, 200, 60) : QColor(60, 70, 60));
            painter.drawEllipse(QPoint(cell.left() + 8, cell.center().y() + 1), 4, 4);
            painter.setPen(QColor(60, 60, 60));
            painter.drawText(cell.adjusted(14, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             output ? QStringLiteral("OUT") : QStringLiteral("IN"));
        }
    }
}

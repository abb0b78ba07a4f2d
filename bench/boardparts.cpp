/*
 * Lays out the cells of a board view, finds the part under a point, and paints relays, solid-state
 * relays and input switches. Painting and hit testing both start from cellRect() and bodyOf(), so
 * a click finds the part where it was drawn. The functions that draw parts keep nothing between
 * calls and leave their last pen and brush set in the painter, so a caller sets its own again
 * afterwards.
 */
#include "bench/boardparts.h"

#include <QPainter>

namespace boardparts {

namespace {

// Each part sits in its cell below an indicator lamp, with the same body rectangle.
QRect bodyOf(const QRect &cell)
{
    // A cell of 56 by 74 leaves a body of 44 by 52. The 16 pixels on top make room for the lamp,
    // which ends about 13 below the cell's top.
    return cell.adjusted(6, 16, -6, -6);
}

void drawIndicator(QPainter &painter, const QRect &cell, const QColor &lit, bool on)
{
    painter.setPen(QPen(QColor(60, 60, 60), 1));
    painter.setBrush(on ? lit : lit.darker(350));
    painter.drawEllipse(QPoint(cell.center().x(), cell.top() + 8), 5, 5);
}

} // namespace

QRect cellRect(int row, int column)
{
    return {Margin + column * CellWidth, Margin + row * CellHeight, CellWidth, CellHeight};
}

QSize boardSize(int rows)
{
    return {CellsPerRow * CellWidth + 2 * Margin, rows * CellHeight + 2 * Margin};
}

int columnAt(QPoint point, int row)
{
    for (int column = 0; column < CellsPerRow; ++column) {
        // Only the body counts, so a point on the lamp or in the gap between two parts finds
        // nothing.
        if (bodyOf(cellRect(row, column)).contains(point))
            return column;
    }
    return -1;
}

int switchAt(QPoint point, int rows)
{
    for (int row = 0; row < rows; ++row) {
        // Numbers run on from row to row: column 2 of row 1 gives 1 * 8 + 2 + 1 = 11. Counting
        // from 1 leaves 0 free to mean none.
        if (const int column = columnAt(point, row); column >= 0)
            return row * CellsPerRow + column + 1;
    }
    return 0;
}

void drawBoard(QPainter &painter, const QRect &area)
{
    painter.fillRect(area, QColor(25, 110, 60));
}

void drawRelay(QPainter &painter, const QRect &cell, int number, bool energised)
{
    const QRect body = bodyOf(cell);
    painter.setPen(QPen(QColor(20, 40, 90), 1));
    painter.setBrush(QColor(40, 90, 190));
    painter.drawRoundedRect(body, 3, 3);

    painter.setPen(Qt::white);
    painter.drawText(body.adjusted(0, 2, 0, -body.height() / 2), Qt::AlignCenter,
                     QStringLiteral("K%1").arg(number));

    const int contactY = body.top() + body.height() * 3 / 4;
    const QPoint fixed(body.right() - 8, contactY);
    const QPoint pivot(body.left() + 8, contactY);
    painter.setPen(QPen(QColor(230, 230, 230), 2));
    // Open, the arm ends 8 pixels above the fixed contact; closed, it lies level on it.
    painter.drawLine(pivot, energised ? fixed : fixed - QPoint(0, 8));
    painter.setBrush(QColor(230, 230, 230));
    painter.drawEllipse(fixed, 2, 2);
    painter.drawEllipse(pivot, 2, 2);

    drawIndicator(painter, cell, QColor(255, 40, 30), energised);
}

void drawSolidStateRelay(QPainter &painter, const QRect &cell, int number, bool on)
{
    const QRect body = bodyOf(cell);
    painter.setPen(QPen(QColor(10, 10, 10), 1));
    painter.setBrush(QColor(35, 35, 38));
    painter.drawRect(body);

    painter.setPen(QColor(235, 235, 235));
    painter.drawText(body.adjusted(0, 2, 0, -body.height() / 2), Qt::AlignCenter,
                     QStringLiteral("SSR%1").arg(number));
    painter.setPen(QPen(QColor(200, 200, 200), 1));
    for (int terminal = 0; terminal < 2; ++terminal) {
        const QPoint centre(body.left() + 10 + terminal * (body.width() - 20), body.bottom() - 9);
        painter.setBrush(QColor(170, 150, 90));
        painter.drawEllipse(centre, 4, 4);
    }

    drawIndicator(painter, cell, QColor(255, 40, 30), on);
}

void drawInputSwitch(QPainter &painter, const QRect &cell, int number, bool on)
{
    const QRect body = bodyOf(cell);
    painter.setPen(QPen(QColor(20, 20, 20), 1));
    painter.setBrush(QColor(200, 60, 40));
    painter.drawRoundedRect(body, 3, 3);

    painter.setPen(Qt::white);
    const QRect nameArea(body.left(), body.bottom() - 15, body.width(), 14);
    painter.drawText(nameArea, Qt::AlignCenter, QStringLiteral("IN%1").arg(number));

    // In a body 52 high the slot is 28 high and ends 3 pixels above the name.
    const QRect slot(body.center().x() - 7, body.top() + 5, 14, body.height() - 24);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(40, 15, 10));
    painter.drawRoundedRect(slot, 2, 2);
    const int knobHeight = slot.height() / 2;
    // bottom() is the last row inside a rectangle, so the knob, 14 high in a slot of 28, stops one
    // pixel short of the slot's end in both positions.
    const QRect knob(slot.left() + 1, on ? slot.top() + 1 : slot.bottom() - knobHeight,
                     slot.width() - 2, knobHeight);
    painter.setBrush(QColor(240, 240, 240));
    painter.drawRoundedRect(knob, 2, 2);

    drawIndicator(painter, cell, QColor(60, 230, 70), on);
}

} // namespace boardparts

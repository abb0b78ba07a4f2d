/*
 * Packs the on or off state of every cell into one 32-bit mask and finds what to repaint by
 * comparing it with the mask shown last. modelChanged() stores the new mask before it asks for
 * updates, and paintEvent() reads that stored mask instead of asking the model. Derived views
 * supply the states and the drawing.
 */
#include "bench/cellboardview.h"

#include "bench/boardparts.h"

#include <QPaintEvent>

CellBoardView::CellBoardView(dio::sim::SimCard &card, int connector, int rows)
    : BoardView(card, connector), m_rows(rows)
{
    setMinimumSize(sizeHint());
}

QSize CellBoardView::sizeHint() const
{
    return boardparts::boardSize(m_rows);
}

int CellBoardView::cellCount() const
{
    return m_rows * boardparts::CellsPerRow;
}

std::uint32_t CellBoardView::cellsOn() const
{
    // Bit n stands for cell n, so the mask holds at most 32 cells, four rows of eight.
    std::uint32_t on = 0;
    for (int cell = 0; cell < cellCount(); ++cell) {
        if (isOn(cell))
            on |= 1u << cell;
    }
    return on;
}

QList<BoardPart> CellBoardView::parts() const
{
    QList<BoardPart> all;
    for (int cell = 0; cell < cellCount(); ++cell)
        all << BoardPart{partName(cell), QAccessible::CheckBox, cellArea(cell), isOn(cell), isOperable(cell)};
    return all;
}

QRect CellBoardView::cellArea(int cell) const
{
    return boardparts::cellRect(cell / boardparts::CellsPerRow, cell % boardparts::CellsPerRow);
}

void CellBoardView::modelChanged()
{
    const std::uint32_t on = cellsOn();
    // Shown 0101 and now 0110 gives 0011: cells 0 and 1 repaint.
    const std::uint32_t changed = on ^ m_shownOn;
    m_shownOn = on;
    for (int cell = 0; cell < cellCount(); ++cell) {
        if (changed & (1u << cell))
            update(cellArea(cell));
    }
}

void CellBoardView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const auto drawOff = [this](QPainter &picture) { drawParts(picture, false); };
    const auto drawOn = [this](QPainter &picture) { drawParts(picture, true); };
    for (const QRect &area : event->region())
        m_allOff.paint(painter, *this, area, drawOff);
    for (int cell = 0; cell < cellCount(); ++cell) {
        if (!(m_shownOn & (1u << cell)))
            continue;
        // Cutting the region to the cell keeps the all-on picture off its neighbours.
        for (const QRect &area : event->region() & cellArea(cell))
            m_allOn.paint(painter, *this, area, drawOn);
    }
}

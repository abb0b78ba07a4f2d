#pragma once

// CellBoardView: a board whose parts sit in cells of rows of eight (relays, solid-state
// relays, input switches), each part either on or off. The board is drawn once with every
// part off and once with every part on; a paint copies each cell from the picture of its
// part's state, and a change repaints the cells whose part changed, nothing else.

#include "bench/boardview.h"
#include "bench/cachedpicture.h"

#include <cstdint>

class CellBoardView : public BoardView {
public:
    QSize sizeHint() const override;

    // Each cell's part, named as the board labels it.
    QList<BoardPart> parts() const override;

protected:
    CellBoardView(dio::sim::SimCard &card, int connector, int rows);

    // Draws the board with every part on or every part off.
    virtual void drawParts(QPainter &painter, bool on) const = 0;
    // Whether the part in cell `row * CellsPerRow + column` is on now.
    virtual bool isOn(int cell) const = 0;
    // What assistive technology calls the part in that cell, and whether the user works it.
    virtual QString partName(int cell) const = 0;
    virtual bool isOperable(int) const { return false; }

    void modelChanged() override;
    void paintEvent(QPaintEvent *event) override;

private:
    int cellCount() const;
    std::uint32_t cellsOn() const;
    QRect cellArea(int cell) const;

    int m_rows;
    std::uint32_t m_shownOn = 0; // a bit per cell, as last taken from the model
    CachedPicture m_allOff;
    CachedPicture m_allOn;
};

#pragma once

// The LCD module on the bench: its 16 x 2 glass drawn dot by dot, 5 x 8 dots a character, as
// the controller shows it (cursor and blink included), and the count of instructions the
// controller lost because they came while it was busy. Assistive technology reads each line
// as text, in the characters of the controller's ROM (code A00).
//
// The board, the bezel and the empty glass are drawn once; a change repaints the cells whose
// dots changed and the count when it changed.

#include "bench/boardview.h"
#include "bench/cachedpicture.h"
#include "cards/sim/boards/hd44780.h"
#include "cards/sim/boards/lcdboard.h"

#include <QTimer>

#include <array>

class LcdBoardView : public BoardView {
public:
    LcdBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {464, 150}; }

    // The glass's two lines as text, as they show now (blank while the display is off), and
    // the count of lost instructions.
    QList<BoardPart> parts() const override;

protected:
    void modelChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    using Cells = std::array<std::array<dio::sim::CellRows, dio::sim::LcdBoard::Columns>, dio::sim::LcdBoard::Lines>;

    Cells cellsNow() const;
    QRect glassRect() const;
    QRect cellRect(int line, int column) const;
    QRect lostCountRect() const;
    // A blinking character changes with time, not with the model: looks again when the blink
    // turns, and only while something blinks.
    void followBlink();

    Cells m_shownCells{};
    std::uint64_t m_shownLost = 0;
    CachedPicture m_background;
    QTimer m_blinkTurn;
};

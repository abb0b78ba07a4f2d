#pragma once

// A view of a board whose inputs the user switches: its first rows hold the input switches,
// IN1 at the left of the top row, and a click on one flips that input.

#include "boardview.h"

namespace dio::sim {
class InputSwitchBoard;
}

class InputSwitchView : public BoardView {
public:
    QSize sizeHint() const override;

protected:
    // `switchRows` of the view's `rows` rows hold switches.
    InputSwitchView(dio::sim::SimCard &card, int connector, int switchRows, int rows);

    dio::sim::InputSwitchBoard *switchBoard() const;
    // Draws the board's switches into their rows.
    void drawSwitches(QPainter &painter) const;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_switchRows;
    int m_rows;
};

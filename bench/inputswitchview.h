#pragma once

// A view of a board whose inputs the user switches: its first rows hold the input switches,
// IN1 at the left of the top row, and a click on one flips that input.

#include "bench/cellboardview.h"

namespace dio::sim {
class InputSwitchBoard;
}

class InputSwitchView : public CellBoardView {
protected:
    // `switchRows` of the view's `rows` rows hold switches.
    InputSwitchView(dio::sim::SimCard &card, int connector, int switchRows, int rows);

    dio::sim::InputSwitchBoard *switchBoard() const;
    int switchCount() const { return m_switchRows * 8; }
    // Draws every switch, all on or all off, into its rows.
    void drawSwitches(QPainter &painter, bool on) const;
    // Whether the switch in that cell is on.
    bool isSwitchOn(int cell) const;

    // The switches are "Input 1" and on; the other cells are named by `outputName`, from 1.
    QString partName(int cell) const override;
    virtual QString outputName(int) const { return {}; }
    bool isOperable(int cell) const override { return cell < switchCount(); }
    void pressPart(int part) override;

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_switchRows;
};

/*
 * Lets the user flip a board's inputs: a left click or a press of the part changes one input on
 * the model, and boardInputsChanged() follows. Cells and parts count from 0 but inputs from 1, so
 * the code adds one wherever it goes from one to the other. Switching and reading look the board
 * up each time; if it is not an input switch board, nothing is switched and every switch reads as
 * off.
 */
#include "bench/inputswitchview.h"

#include "bench/boardparts.h"
#include "cards/sim/boards/inputswitchboard.h"

#include <QMouseEvent>

InputSwitchView::InputSwitchView(dio::sim::SimCard &card, int connector, int switchRows, int rows)
    : CellBoardView(card, connector, rows), m_switchRows(switchRows)
{
    // Without tracking, Qt sends move events only while a button is down, and the cursor would not
    // change for a hovering pointer.
    setMouseTracking(true);
    setToolTip(QStringLiteral("Click an input switch to turn that input on or off"));
    takeKeyboard();
}

QString InputSwitchView::partName(int cell) const
{
    // With one switch row, cell 7 is Input 8 and cell 8 asks for outputName(1).
    return cell < switchCount() ? QStringLiteral("Input %1").arg(cell + 1) : outputName(cell - switchCount() + 1);
}

// Space on a switch, or assistive technology's toggle, switches it as a click does.
void InputSwitchView::pressPart(int part)
{
    dio::sim::InputSwitchBoard *inputs = switchBoard();
    if (!inputs || !isOperable(part))
        return;
    inputs->setInput(part + 1, !inputs->isInputOn(part + 1));
    boardInputsChanged();
}

dio::sim::InputSwitchBoard *InputSwitchView::switchBoard() const
{
    return dynamic_cast<dio::sim::InputSwitchBoard *>(board());
}

void InputSwitchView::drawSwitches(QPainter &painter, bool on) const
{
    for (int n = 1; n <= switchCount(); ++n) {
        const QRect cell = boardparts::cellRect((n - 1) / boardparts::CellsPerRow,
                                                (n - 1) % boardparts::CellsPerRow);
        boardparts::drawInputSwitch(painter, cell, n, on);
    }
}

bool InputSwitchView::isSwitchOn(int cell) const
{
    const dio::sim::InputSwitchBoard *inputs = switchBoard();
    return inputs && inputs->isInputOn(cell + 1);
}

void InputSwitchView::mousePressEvent(QMouseEvent *event)
{
    dio::sim::InputSwitchBoard *inputs = switchBoard();
    // A number of 0 means that no switch lies under the pointer.
    const int number = boardparts::switchAt(event->position().toPoint(), m_switchRows);
    if (event->button() != Qt::LeftButton || !inputs || number == 0)
        return;
    inputs->setInput(number, !inputs->isInputOn(number));
    boardInputsChanged();
}

void InputSwitchView::mouseMoveEvent(QMouseEvent *event)
{
    const bool overSwitch = boardparts::switchAt(event->position().toPoint(), m_switchRows) != 0;
    setCursor(overSwitch ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

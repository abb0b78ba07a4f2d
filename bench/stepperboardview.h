#pragma once

// The stepper motor board on the bench: the motor seen from its shaft end, the rotor turned
// to the model's angle, and what the board counted: net steps, the direction of the last
// step, the measured steps per second and the missed steps.

#include "boardview.h"

#include <QTimer>

class StepperBoardView : public BoardView {
public:
    StepperBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {440, 148}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The rate shown falls to 0 when the motor stands, which changes nothing in the model;
    // this repaints once the shown rate may have gone stale.
    QTimer m_rateExpiry;
};

#pragma once

// The LCD module on the bench: its 16 x 2 glass drawn dot by dot, 5 x 8 dots a character, as
// the controller shows it (cursor and blink included), and the count of instructions the
// controller lost because they came while it was busy.

#include "boardview.h"

#include <QTimer>

class LcdBoardView : public BoardView {
public:
    LcdBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {464, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // A blinking character changes with time, not with the model: repaint when its phase turns.
    void repaintIfBlinkTurned();
    qint64 blinkPhase() const;

    QTimer m_blinkCheck;
    qint64 m_paintedBlinkPhase = -1;
};

#pragma once

// The 24-key keypad on the bench, drawn as the keypad looks: four keys across, six down,
// each with its legend and, above it, its second legend. A key is held while the left mouse
// button is down on it; a right click latches it down until the next right click, so that
// several keys can be held at once (shift with a function key).

#include "boardview.h"

namespace dio::sim {
class KeypadBoard;
}

class KeypadBoardView : public BoardView {
public:
    KeypadBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Where the key of that index (in the model's table) is drawn.
    QRect keyRect(int key) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    dio::sim::KeypadBoard *keypad() const;
    int keyAt(QPoint point) const;

    int m_mouseKey = -1; // the key that the left button holds down
};

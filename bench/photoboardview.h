#pragma once

// The 16 photo-isolator board on the bench: input switches IN1-IN8 (port A) above IN9-IN16
// (port B). A click on a switch flips that input.

#include "boardview.h"

class PhotoBoardView : public BoardView {
public:
    PhotoBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
};

#pragma once

// The 16 photo-isolator board on the bench: input switches IN1-IN8 (port A) above IN9-IN16
// (port B). A click on a switch flips that input.

#include "bench/inputswitchview.h"

class PhotoBoardView : public InputSwitchView {
public:
    PhotoBoardView(dio::sim::SimCard &card, int connector);

protected:
    void drawParts(QPainter &painter, bool on) const override;
    bool isOn(int cell) const override { return isSwitchOn(cell); }
};

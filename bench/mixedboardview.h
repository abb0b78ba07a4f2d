#pragma once

// A mixed board on the bench: input switches IN1-IN8 (port A) above the outputs (port B),
// relays K1-K8 or solid-state relays SSR1-SSR8 as the model says. A click on a switch flips
// that input; the outputs only show their state.

#include "bench/inputswitchview.h"

class MixedBoardView : public InputSwitchView {
public:
    MixedBoardView(dio::sim::SimCard &card, int connector);

protected:
    void drawParts(QPainter &painter, bool on) const override;
    bool isOn(int cell) const override;
    QString outputName(int number) const override;
};

#pragma once

// The 16-relay board on the bench: relays K1-K8 (port A) above K9-K16 (port B), each drawn
// as a relay with its coil indicator lit while energised.

#include "boardview.h"

class RelayBoardView : public BoardView {
public:
    RelayBoardView(dio::sim::SimCard &card, int connector);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

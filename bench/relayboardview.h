#pragma once

// The 16-relay board on the bench: relays K1-K8 (port A) above K9-K16 (port B), each drawn
// as a relay with its coil indicator lit while energised.

#include "boardview.h"

class RelayBoardView : public BoardView {
public:
    RelayBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override { return {8 * RelayPitch + 16, 2 * RowPitch + 16}; }

    static constexpr int RelayPitch = 56;
    static constexpr int RowPitch = 74;

protected:
    void paintEvent(QPaintEvent *event) override;
};

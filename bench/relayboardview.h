#pragma once

// The 16-relay board on the bench: relays K1-K8 (port A) above K9-K16 (port B), each drawn
// as a relay with its coil indicator lit while energised.

#include "bench/cellboardview.h"

class RelayBoardView : public CellBoardView {
public:
    RelayBoardView(dio::sim::SimCard &card, int connector);

protected:
    void drawParts(QPainter &painter, bool on) const override;
    bool isOn(int cell) const override;
    QString partName(int cell) const override { return QStringLiteral("Relay K%1").arg(cell + 1); }
};

#pragma once

// The loopback cable on the bench, in CN1's place: CN1's 24 pins at the top, CN2's at the
// bottom, and the 24 wires between them, each lit while it carries a high level. A click on a
// wire breaks it a step further: stuck at 0, stuck at 1, open, shorted to the next wire, sound
// again; from the keyboard, the arrows move to a wire and Space breaks it a step further, and
// assistive technology sets any fault at once. "Run the loopback check" runs the check on the card and marks each pin with its line's
// result, green for a pass and red for a failure, with the summary below.

#include "bench/boardview.h"
#include "cards/cardcheck.h"
#include "cards/sim/boards/loopbackcable.h"

#include <optional>

class QLabel;

class LoopbackCableView : public BoardView {
public:
    LoopbackCableView(dio::sim::SimCard &card, int connector);

    QSize sizeHint() const override;

    // The area of a wire, where a click breaks it, and the wire under a point, or -1.
    static QRect wireArea(int wire);
    static int wireAt(QPoint point);

    // Runs the loopback check on the card and shows its results.
    void runCheck();

    // The wires, "Wire PA3: stuck at 1", each with the faults it can have as its choices.
    QList<BoardPart> parts() const override;
    void pressPart(int wire) override;
    void choosePart(int wire, int choice) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    dio::sim::LoopbackCable *cable() const;
    void breakWire(int wire, dio::sim::LoopbackCable::Fault fault);
    void drawConnector(QPainter &painter, int connector) const;
    void drawWire(QPainter &painter, int wire) const;

    dio::sim::SimCard &m_card;
    QLabel *m_summary;
    std::optional<dio::CardCheckReport> m_lastCheck;
};

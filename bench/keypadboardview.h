#pragma once

// The 24-key keypad on the bench, drawn as the keypad looks: four keys across, six down,
// each with its legend and, above it, its second legend. A key is held while the left mouse
// button is down on it; a right click latches it down until the next right click, so that
// several keys can be held at once (shift with a function key).
//
// The keypad's body and title are drawn once; a key held, let go or latched repaints that key.

#include "bench/boardview.h"
#include "bench/cachedpicture.h"

#include <cstdint>

namespace dio::sim {
class KeypadBoard;
}

class KeypadBoardView : public BoardView {
public:
    KeypadBoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // Where the key of that index (in the model's table) is drawn.
    QRect keyRect(int key) const;

    // The keys as they sit, left to right and top to bottom: "F1, shifted MENU".
    QList<BoardPart> parts() const override;
    void pressPart(int part) override;
    void releasePart(int part) override;
    void latchPart(int part) override;

protected:
    void modelChanged() override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    dio::sim::KeypadBoard *keypad() const;
    int keyAt(QPoint point) const;
    static int keyOfPart(int part);
    // A bit per key: held, and latched above them.
    std::uint64_t keyStates() const;
    // Where a key's drawing reaches: its face, sunk while held, and its shadow.
    QRect keyArea(int key) const;

    int m_mouseKey = -1; // the key that the left button holds down
    std::uint64_t m_shownStates = 0;
    CachedPicture m_background;
};

#pragma once

// BoardView: how a simulated board is drawn on the bench. A view only reads its model; the
// user's actions on it (an input switched, a key held) go to the model, after which the view
// asks the card to take the board's lines again.
//
// Views paint every pixel of their rectangle, so that Qt paints nothing behind them, and
// after a change of the model repaint only the parts that show it.

#include "bench/partedwidget.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace dio::sim {
class Board;
class SimCard;
} // namespace dio::sim

// The keyboard on a board whose parts take actions: the board takes the focus, the arrow keys
// move among its parts (a ring marks the one in hand), Space presses it and holds it while
// Space is held, and Enter latches it, as the right mouse button does.
class BoardView : public QWidget, public PartedWidget {
public:
    BoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    // Repaints what changed when the model changed since the last look.
    void refreshIfChanged();

    // The board's parts as they are now; a board without any has none.
    QList<BoardPart> parts() const override { return {}; }
    int partInHand() const override { return m_focusMark ? m_partInHand : -1; }

protected:
    // The model changed: takes what the view shows of it and updates the parts that show what
    // changed. By default, the whole view. Views paint what they took here.
    virtual void modelChanged() { update(); }
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

    // For views whose parts take actions: the board takes the keyboard focus.
    void takeKeyboard();

    dio::sim::Board *board() const;
    const dio::sim::SimCard &card() const { return m_card; }
    // For views that take input: hands the board's new inputs to the chip and shows them.
    void boardInputsChanged();

private:
    void moveHand(int key);
    void announcePartInHand();
    void placeFocusMark();

    dio::sim::SimCard &m_card;
    int m_partInHand = 0;
    int m_heldBySpace = -1;
    QWidget *m_focusMark = nullptr;
    int m_connector;
    std::uint64_t m_seenRevision = ~std::uint64_t(0);
    QList<BoardPart> m_announcedParts; // as assistive technology last heard of them
};

// One kind of board that the bench can plug in: its model and its view.
struct BoardKind {
    QString title; // the model's name
    // The panel window that plugs this board in when it opens, and whether into both
    // connectors (the digital I/O boards) or into CN1 alone.
    QString panel;
    bool bothConnectors;
    std::function<std::unique_ptr<dio::sim::Board>()> makeModel;
    std::function<BoardView *(dio::sim::SimCard &card, int connector)> makeView;
    // Set instead of makeModel for a board that spans both connectors (the loopback cable):
    // plugs it into both; its view takes CN1's place.
    std::function<void(dio::sim::SimCard &card)> plugAcross = {};
};

// Every kind of board the bench offers, in the order of its board lists.
const std::vector<BoardKind> &boardKinds();
// The index in boardKinds() of the board of that title; -1 for none.
int boardKindTitled(const QString &title);

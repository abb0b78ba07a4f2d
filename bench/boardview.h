#pragma once

// BoardView: how a simulated board is drawn on the bench. A view only reads its model; the
// user's actions on it (an input switched, a key held) go to the model, after which the view
// asks the card to take the board's lines again.
//
// Views paint every pixel of their rectangle, so that Qt paints nothing behind them, and
// after a change of the model repaint only the parts that show it.

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace dio::sim {
class Board;
class SimCard;
} // namespace dio::sim

class BoardView : public QWidget {
public:
    BoardView(dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    // Repaints what changed when the model changed since the last look.
    void refreshIfChanged();

protected:
    // The model changed: takes what the view shows of it and updates the parts that show what
    // changed. By default, the whole view. Views paint what they took here.
    virtual void modelChanged() { update(); }
    void showEvent(QShowEvent *event) override;

    dio::sim::Board *board() const;
    const dio::sim::SimCard &card() const { return m_card; }
    // For views that take input: hands the board's new inputs to the chip and shows them.
    void boardInputsChanged();

private:
    dio::sim::SimCard &m_card;
    int m_connector;
    std::uint64_t m_seenRevision = ~std::uint64_t(0);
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

#include "mixedboardview.h"

#include "boardparts.h"
#include "mixedboard.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int SwitchRows = 1;
constexpr int OutputRow = 1;

} // namespace

MixedBoardView::MixedBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    setMouseTracking(true);
    setToolTip(QStringLiteral("Click an input switch to turn that input on or off"));
}

QSize MixedBoardView::sizeHint() const
{
    return boardparts::boardSize(SwitchRows + 1);
}

void MixedBoardView::paintEvent(QPaintEvent *)
{
    using dio::sim::MixedBoard8;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    boardparts::drawBoard(painter, rect());
    const auto *mixed = dynamic_cast<const MixedBoard8 *>(board());
    if (!mixed)
        return;
    for (int n = 1; n <= MixedBoard8::InputCount; ++n)
        boardparts::drawInputSwitch(painter, boardparts::cellRect(0, n - 1), n, mixed->isInputOn(n));
    for (int n = 1; n <= MixedBoard8::OutputCount; ++n) {
        const QRect cell = boardparts::cellRect(OutputRow, n - 1);
        if (mixed->kind() == MixedBoard8::Outputs::Relays)
            boardparts::drawRelay(painter, cell, n, mixed->isOutputOn(n));
        else
            boardparts::drawSolidStateRelay(painter, cell, n, mixed->isOutputOn(n));
    }
}

void MixedBoardView::mousePressEvent(QMouseEvent *event)
{
    auto *mixed = dynamic_cast<dio::sim::MixedBoard8 *>(board());
    const int number = boardparts::switchAt(event->position().toPoint(), SwitchRows);
    if (event->button() != Qt::LeftButton || !mixed || number == 0)
        return;
    mixed->setInput(number, !mixed->isInputOn(number));
    boardInputsChanged();
}

void MixedBoardView::mouseMoveEvent(QMouseEvent *event)
{
    const bool overSwitch = boardparts::switchAt(event->position().toPoint(), SwitchRows) != 0;
    setCursor(overSwitch ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

#include "photoboardview.h"

#include "boardparts.h"
#include "photoboard.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int SwitchRows = 2;

} // namespace

PhotoBoardView::PhotoBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    setMouseTracking(true);
    setToolTip(QStringLiteral("Click an input switch to turn that input on or off"));
}

QSize PhotoBoardView::sizeHint() const
{
    return boardparts::boardSize(SwitchRows);
}

void PhotoBoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    boardparts::drawBoard(painter, rect());
    const auto *photo = dynamic_cast<const dio::sim::PhotoBoard16 *>(board());
    for (int n = 1; n <= dio::sim::PhotoBoard16::InputCount; ++n) {
        const QRect cell = boardparts::cellRect((n - 1) / boardparts::CellsPerRow,
                                                (n - 1) % boardparts::CellsPerRow);
        boardparts::drawInputSwitch(painter, cell, n, photo && photo->isOn(n));
    }
}

void PhotoBoardView::mousePressEvent(QMouseEvent *event)
{
    auto *photo = dynamic_cast<dio::sim::PhotoBoard16 *>(board());
    const int number = boardparts::switchAt(event->position().toPoint(), SwitchRows);
    if (event->button() != Qt::LeftButton || !photo || number == 0)
        return;
    photo->setInput(number, !photo->isOn(number));
    boardInputsChanged();
}

void PhotoBoardView::mouseMoveEvent(QMouseEvent *event)
{
    const bool overSwitch = boardparts::switchAt(event->position().toPoint(), SwitchRows) != 0;
    setCursor(overSwitch ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

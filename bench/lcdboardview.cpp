#include "lcdboardview.h"

#include "simcard.h"

#include <QPaintEvent>
#include <QPainter>

#include <chrono>

namespace {

using dio::sim::LcdBoard;

constexpr int DotPitch = 4; // a 3 x 3 px dot and a 1 px gap
constexpr int DotSize = 3;
constexpr int DotsAcross = 5;
constexpr int DotsDown = 8;
constexpr int CellGap = 4;
constexpr int LineGap = 6;
constexpr int CellPitch = DotsAcross * DotPitch - 1 + CellGap;
constexpr int LinePitch = DotsDown * DotPitch - 1 + LineGap;
constexpr int GlassPadding = 10;

const QColor BoardColour(25, 110, 60);
const QColor BezelColour(30, 30, 30);
const QColor GlassColour(160, 196, 60);
const QColor DarkDotColour(146, 182, 52);
const QColor LitDotColour(28, 42, 24);
const QColor CaptionColour(230, 230, 230);
const QColor AlarmColour(255, 120, 100);

QSize glassSize()
{
    return {LcdBoard::Columns * CellPitch - CellGap + 2 * GlassPadding,
            LcdBoard::Lines * LinePitch - LineGap + 2 * GlassPadding};
}

void drawCell(QPainter &painter, QPoint topLeft, const dio::sim::CellRows &rows)
{
    for (int row = 0; row < DotsDown; ++row) {
        for (int column = 0; column < DotsAcross; ++column) {
            const bool lit = rows[row] & (0x10 >> column);
            painter.fillRect(topLeft.x() + column * DotPitch, topLeft.y() + row * DotPitch, DotSize,
                             DotSize, lit ? LitDotColour : DarkDotColour);
        }
    }
}

const LcdBoard *lcdOf(const dio::sim::Board *board)
{
    return dynamic_cast<const LcdBoard *>(board);
}

} // namespace

LcdBoardView::LcdBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    m_blinkTurn.setSingleShot(true);
    connect(&m_blinkTurn, &QTimer::timeout, this, &LcdBoardView::modelChanged);
}

LcdBoardView::Cells LcdBoardView::cellsNow() const
{
    Cells cells{};
    const LcdBoard *module = lcdOf(board());
    if (!module)
        return cells;
    const dio::sim::Nanoseconds now = dio::monotonicNow();
    for (int line = 0; line < LcdBoard::Lines; ++line) {
        for (int column = 0; column < LcdBoard::Columns; ++column)
            cells[line][column] = module->controller().cellDots(line, column, now);
    }
    return cells;
}

QRect LcdBoardView::glassRect() const
{
    return {QPoint((width() - glassSize().width()) / 2, 14), glassSize()};
}

QRect LcdBoardView::cellRect(int line, int column) const
{
    const QPoint topLeft = glassRect().topLeft()
                           + QPoint(GlassPadding + column * CellPitch, GlassPadding + line * LinePitch);
    return {topLeft, QSize(DotsAcross * DotPitch, DotsDown * DotPitch)};
}

QRect LcdBoardView::lostCountRect() const
{
    const QRect glass = glassRect();
    return {glass.center().x(), glass.bottom() + 14, glass.width() / 2 + 8, 18};
}

void LcdBoardView::modelChanged()
{
    const Cells cells = cellsNow();
    for (int line = 0; line < LcdBoard::Lines; ++line) {
        QRect changed;
        for (int column = 0; column < LcdBoard::Columns; ++column) {
            if (cells[line][column] != m_shownCells[line][column])
                changed |= cellRect(line, column);
        }
        if (!changed.isEmpty())
            update(changed);
    }
    m_shownCells = cells;

    const LcdBoard *module = lcdOf(board());
    const std::uint64_t lost = module ? module->controller().state().lostInstructions : 0;
    if (lost != m_shownLost)
        update(lostCountRect());
    m_shownLost = lost;
    followBlink();
}

void LcdBoardView::followBlink()
{
    const LcdBoard *module = lcdOf(board());
    if (!module || !module->controller().state().blinkOn || !module->controller().state().displayOn) {
        m_blinkTurn.stop();
        return;
    }
    using namespace std::chrono;
    const dio::sim::Nanoseconds interval = dio::sim::Hd44780::BlinkInterval;
    const dio::sim::Nanoseconds now = dio::monotonicNow();
    const dio::sim::Nanoseconds untilTurn = interval - now % interval;
    m_blinkTurn.start(ceil<milliseconds>(untilTurn) + milliseconds(1));
}

void LcdBoardView::changeEvent(QEvent *event)
{
    BoardView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_background.clear();
}

void LcdBoardView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const LcdBoard *module = lcdOf(board());
    const auto drawBackground = [this, module](QPainter &background) {
        background.fillRect(rect(), BoardColour);
        if (!module)
            return;
        const QRect glass = glassRect();
        background.setPen(Qt::NoPen);
        background.setBrush(BezelColour);
        background.drawRoundedRect(glass.adjusted(-8, -8, 8, 8), 4, 4);
        background.fillRect(glass, GlassColour);
        const QRect caption(glass.left() - 8, glass.bottom() + 14, glass.width() + 16, 18);
        background.setPen(CaptionColour);
        background.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("HD44780, 16 x 2"));
    };
    for (const QRect &area : event->region())
        m_background.paint(painter, *this, area, drawBackground);
    if (!module)
        return;

    for (int line = 0; line < LcdBoard::Lines; ++line) {
        for (int column = 0; column < LcdBoard::Columns; ++column) {
            const QRect cell = cellRect(line, column);
            if (event->region().intersects(cell))
                drawCell(painter, cell.topLeft(), m_shownCells[line][column]);
        }
    }
    if (event->region().intersects(lostCountRect())) {
        painter.setPen(m_shownLost ? AlarmColour : CaptionColour);
        painter.drawText(lostCountRect(), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Lost instructions: %1").arg(m_shownLost));
    }
}

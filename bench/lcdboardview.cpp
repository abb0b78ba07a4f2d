#include "lcdboardview.h"

#include "lcdboard.h"
#include "simcard.h"

#include <QPainter>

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

} // namespace

LcdBoardView::LcdBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    m_blinkCheck.setInterval(50);
    connect(&m_blinkCheck, &QTimer::timeout, this, &LcdBoardView::repaintIfBlinkTurned);
    m_blinkCheck.start();
}

qint64 LcdBoardView::blinkPhase() const
{
    return dio::sim::SimCard::steadyClock() / dio::sim::Hd44780::BlinkInterval;
}

void LcdBoardView::repaintIfBlinkTurned()
{
    const auto *module = dynamic_cast<const LcdBoard *>(board());
    if (module && module->controller().state().blinkOn && blinkPhase() != m_paintedBlinkPhase)
        update();
}

void LcdBoardView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), BoardColour);
    const auto *module = dynamic_cast<const LcdBoard *>(board());
    if (!module)
        return;

    const QRect glass(QPoint((width() - glassSize().width()) / 2, 14), glassSize());
    painter.setPen(Qt::NoPen);
    painter.setBrush(BezelColour);
    painter.drawRoundedRect(glass.adjusted(-8, -8, 8, 8), 4, 4);
    painter.fillRect(glass, GlassColour);

    const dio::sim::Nanoseconds now = dio::sim::SimCard::steadyClock();
    m_paintedBlinkPhase = blinkPhase();
    const dio::sim::Hd44780 &controller = module->controller();
    for (int line = 0; line < LcdBoard::Lines; ++line) {
        for (int column = 0; column < LcdBoard::Columns; ++column) {
            const QPoint cell = glass.topLeft()
                                + QPoint(GlassPadding + column * CellPitch, GlassPadding + line * LinePitch);
            drawCell(painter, cell, controller.cellDots(line, column, now));
        }
    }

    const std::uint64_t lost = controller.state().lostInstructions;
    const QRect caption(glass.left() - 8, glass.bottom() + 14, glass.width() + 16, 18);
    painter.setPen(QColor(230, 230, 230));
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("HD44780, 16 x 2"));
    painter.setPen(lost ? QColor(255, 120, 100) : QColor(230, 230, 230));
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Lost instructions: %1").arg(lost));
}

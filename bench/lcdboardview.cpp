/*
 * Shows a character display dot by dot, along with its count of lost instructions. modelChanged()
 * takes the dots of every cell from the controller, updates what differs from the stored copy and
 * then replaces that copy, which paintEvent() draws over a cached background. Blinking needs
 * repaints with no change in the model, so modelChanged() ends by arming a one-shot timer that
 * calls it again at the next blink turn. parts() gives the same content as text, read straight
 * from the controller.
 */
#include "bench/lcdboardview.h"

#include "cards/sim/simcard.h"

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
// The gap after the last dot is dropped before the cell gap is added: 5 * 4 - 1 + 4 = 23 px from
// cell to cell, and 8 * 4 - 1 + 6 = 37 px from line to line.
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

// The gap after the last column and line is taken off again. For 16 columns and 2 lines this gives
// 16 * 23 - 4 + 20 = 384 by 2 * 37 - 6 + 20 = 88 px.
QSize glassSize()
{
    return {LcdBoard::Columns * CellPitch - CellGap + 2 * GlassPadding,
            LcdBoard::Lines * LinePitch - LineGap + 2 * GlassPadding};
}

void drawCell(QPainter &painter, QPoint topLeft, const dio::sim::CellRows &rows)
{
    for (int row = 0; row < DotsDown; ++row) {
        for (int column = 0; column < DotsAcross; ++column) {
            // Bit 4 is the leftmost dot and bit 0 the rightmost: 0x11 lights columns 0 and 4.
            // Unlit dots are painted too, which covers dots that were lit before.
            const bool lit = rows[row] & (0x10 >> column);
            painter.fillRect(topLeft.x() + column * DotPitch, topLeft.y() + row * DotPitch, DotSize,
                             DotSize, lit ? LitDotColour : DarkDotColour);
        }
    }
}

// The Unicode characters of ROM code A00's codes 0xE0-0xFF, as the datasheet draws them.
const std::array<const char16_t *, 32> UpperSymbols{
    u"α", u"ä", u"β", u"ε", u"μ", u"σ", u"ρ", u"g", u"√", u"⁻¹", u"j", u"ˣ", u"¢", u"£", u"ñ", u"ö",
    u"p", u"q", u"θ", u"∞", u"Ω", u"ü", u"Σ", u"π", u"x̄", u"y", u"千", u"万", u"円", u"÷", u" ", u"█"};

// What a character code shows, as text. A user-defined character (CGRAM) has no letter and
// reads as a white square; the codes the ROM leaves empty show nothing, a space.
QString textOfCode(std::uint8_t code)
{
    if (code < 0x10)
        return QStringLiteral("□");
    // Tested before the ASCII range below, which would turn this code into a backslash.
    if (code == 0x5C)
        return QStringLiteral("¥");
    if (code == 0x7E)
        return QStringLiteral("→");
    if (code == 0x7F)
        return QStringLiteral("←");
    if (code >= 0x20 && code < 0x7E)
        return QString(QChar(code));
    // JIS X 0201's katakana, which Unicode keeps as half-width forms from U+FF61.
    if (code >= 0xA1 && code <= 0xDF)
        return QString(QChar(0xFF61 + (code - 0xA1)));
    // The entries are strings because some take two characters, such as the one for 0xE9. Code
    // 0xF4 picks entry 20, Ω.
    if (code >= 0xE0)
        return QString::fromUtf16(UpperSymbols[code - 0xE0]);
    // What is left is 0x10 to 0x1F and 0x80 to 0xA0.
    return QStringLiteral(" ");
}

// Gives null both for no board and for a board of another type, so callers need only one test.
const LcdBoard *lcdOf(const dio::sim::Board *board)
{
    return dynamic_cast<const LcdBoard *>(board);
}

} // namespace

LcdBoardView::LcdBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    // Single shot, because the wait differs each time: followBlink() works it out afresh after
    // each timeout.
    m_blinkTurn.setSingleShot(true);
    connect(&m_blinkTurn, &QTimer::timeout, this, &LcdBoardView::modelChanged);
}

LcdBoardView::Cells LcdBoardView::cellsNow() const
{
    Cells cells{};
    const LcdBoard *module = lcdOf(board());
    if (!module)
        return cells;
    // The time is read once for all cells, so that a blink turn during the loop cannot leave them
    // in different phases.
    const dio::sim::Nanoseconds now = dio::monotonicNow();
    for (int line = 0; line < LcdBoard::Lines; ++line) {
        for (int column = 0; column < LcdBoard::Columns; ++column)
            cells[line][column] = module->controller().cellDots(line, column, now);
    }
    return cells;
}

QList<BoardPart> LcdBoardView::parts() const
{
    QList<BoardPart> shown;
    const LcdBoard *module = lcdOf(board());
    if (!module)
        return shown;
    const dio::sim::Hd44780 &controller = module->controller();
    for (int line = 0; line < LcdBoard::Lines; ++line) {
        QString text;
        // With the display off, each code becomes a space, so the text keeps its length. The cast
        // matters where char is signed: 0xE0 would otherwise be negative.
        for (const char code : controller.lineCodes(line, LcdBoard::Columns))
            text += controller.state().displayOn ? textOfCode(std::uint8_t(code)) : QStringLiteral(" ");
        // Joining the first and last cells gives the rectangle of the whole line.
        const QRect place = cellRect(line, 0) | cellRect(line, LcdBoard::Columns - 1);
        shown << BoardPart{QStringLiteral("Line %1").arg(line + 1), QAccessible::StaticText, place,
                           false, false, false, text};
    }
    shown << BoardPart{QStringLiteral("Lost instructions"), QAccessible::StaticText, lostCountRect(), false, false,
                       false, QString::number(controller.state().lostInstructions)};
    return shown;
}

QRect LcdBoardView::glassRect() const
{
    return {QPoint((width() - glassSize().width()) / 2, 14), glassSize()};
}

QRect LcdBoardView::cellRect(int line, int column) const
{
    const QPoint topLeft = glassRect().topLeft()
                           + QPoint(GlassPadding + column * CellPitch, GlassPadding + line * LinePitch);
    // At 20 x 32 px, this includes the 1 px gap after the last dot each way.
    return {topLeft, QSize(DotsAcross * DotPitch, DotsDown * DotPitch)};
}

QRect LcdBoardView::lostCountRect() const
{
    const QRect glass = glassRect();
    // Starts at the middle of the glass, so a new count repaints only the right part of the
    // caption's row.
    return {glass.center().x(), glass.bottom() + 14, glass.width() / 2 + 8, 18};
}

void LcdBoardView::modelChanged()
{
    const Cells cells = cellsNow();
    for (int line = 0; line < LcdBoard::Lines; ++line) {
        // Changes are joined into one rectangle per line, so cells between two changed ones are
        // repainted as well.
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
    // With no module the count reads as 0, and the stored one falls back to it.
    const std::uint64_t lost = module ? module->controller().state().lostInstructions : 0;
    if (lost != m_shownLost)
        update(lostCountRect());
    m_shownLost = lost;
    followBlink();
}

void LcdBoardView::followBlink()
{
    const LcdBoard *module = lcdOf(board());
    // The timer is needed only while the display is on and blinking; otherwise the view waits for
    // the next call of modelChanged().
    if (!module || !module->controller().state().blinkOn || !module->controller().state().displayOn) {
        m_blinkTurn.stop();
        return;
    }
    using namespace std::chrono;
    const dio::sim::Nanoseconds interval = dio::sim::Hd44780::BlinkInterval;
    const dio::sim::Nanoseconds now = dio::monotonicNow();
    // Turns fall on multiples of the interval. With an interval of 400 ms and a clock at 1050 ms,
    // 1050 % 400 = 250, so 150 ms remain.
    const dio::sim::Nanoseconds untilTurn = interval - now % interval;
    // Rounding up and adding 1 ms aims just past the turn, where the dots have changed. If the
    // timer fires early, modelChanged() finds the old dots and arms it again for the rest.
    m_blinkTurn.start(ceil<milliseconds>(untilTurn) + milliseconds(1));
}

void LcdBoardView::changeEvent(QEvent *event)
{
    BoardView::changeEvent(event);
    // The cached background holds the caption text, which a new font would leave out of date.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_background.clear();
}

void LcdBoardView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const LcdBoard *module = lcdOf(board());
    const auto drawBackground = [this, module](QPainter &background) {
        background.fillRect(rect(), BoardColour);
        // Without a module only the bare board colour is drawn, and the paint ends after this
        // background.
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
            // The dots come from the stored copy, not the controller, so a blink turn between the
            // update and the paint cannot show dots that modelChanged() has not recorded.
            if (event->region().intersects(cell))
                drawCell(painter, cell.topLeft(), m_shownCells[line][column]);
        }
    }
    if (event->region().intersects(lostCountRect())) {
        // Any count above 0 turns the text to the alarm colour.
        painter.setPen(m_shownLost ? AlarmColour : CaptionColour);
        painter.drawText(lostCountRect(), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Lost instructions: %1").arg(m_shownLost));
    }
}

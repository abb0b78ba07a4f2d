/*
 * Draws the keypad's model and passes presses, releases and latches back to it, from the mouse or
 * from calls on a part. Two numberings meet here: a part is a place in Layout, a key is an index
 * in the model's table, and the legends translate between them. Each input goes to the model
 * first, and boardInputsChanged() follows. modelChanged() packs the key states into 64 bits,
 * stores them and updates the keys that differ; paintEvent() draws from those stored bits over a
 * cached body.
 */
#include "bench/keypadboardview.h"

#include "cards/sim/boards/keypadboard.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <array>

namespace {

using dio::sim::KeypadBoard;

constexpr int Columns = 4;
constexpr int Rows = 6;
constexpr int KeyWidth = 58;
constexpr int KeyHeight = 38;
constexpr int Gap = 7;
constexpr int Margin = 14;
constexpr int TitleHeight = 24;

// The keys as they sit on the keypad, left to right and top to bottom.
constexpr std::array<const char *, Columns * Rows> Layout{
    "F1", "F2", "F3", "F4",
    "F5", "ESC", "[<-", "[->",
    "7", "8", "9", "BS",
    "4", "5", "6", "SP",
    "1", "2", "3", "*",
    "SHIFT", "0", ".", "ENTER",
};

struct KeyColours {
    QColor face;
    QColor legend;
    QColor shiftedLegend;
};

// Two-character legends that start with F, such as F1, take the function key colours. SHIFT, ESC
// and ENTER get an invalid shifted colour; drawKey() reads it only for a key with a shifted
// legend, so giving one of these keys such a legend needs a colour here too.
KeyColours coloursOf(std::string_view legend)
{
    if (legend.size() == 2 && legend[0] == 'F')
        return {QColor(45, 105, 200), Qt::white, QColor(255, 220, 120)};
    if (legend == "SHIFT")
        return {QColor(240, 190, 40), QColor(40, 30, 0), {}};
    if (legend == "ESC")
        return {QColor(205, 50, 45), Qt::white, {}};
    if (legend == "ENTER")
        return {QColor(40, 155, 75), Qt::white, {}};
    return {QColor(236, 236, 236), QColor(30, 30, 30), QColor(200, 90, 0)};
}

QFont fontOfSize(const QFont &base, int pixels, bool bold)
{
    QFont font(base);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// One key: its face, sunk and outlined while held, a lamp in the corner while latched.
void drawKey(QPainter &painter, QRect rect, const KeypadBoard::Key &key, bool held, bool latched)
{
    const KeyColours colours = coloursOf(key.legend);
    painter.setPen(Qt::NoPen);
    // The shadow is drawn before the rectangle moves, so it stays put while a held key's face
    // sinks 2 px towards it.
    painter.setBrush(QColor(10, 10, 10, 120));
    painter.drawRoundedRect(rect.translated(0, 3), 6, 6);
    if (held)
        rect.translate(0, 2);

    painter.setPen(held ? QPen(QColor(120, 255, 120), 2) : QPen(QColor(0, 0, 0, 90), 1));
    painter.setBrush(held ? colours.face.darker(135) : colours.face);
    painter.drawRoundedRect(rect, 6, 6);

    const QFont base = painter.font();
    const QString legend = QString::fromLatin1(key.legend.data(), qsizetype(key.legend.size()));
    painter.setPen(colours.legend);
    // Legends of more than two characters, such as ESC or [<-, get 11 px letters; F1 or 7 gets 15
    // px.
    painter.setFont(fontOfSize(base, legend.size() > 2 ? 11 : 15, true));
    painter.drawText(rect.adjusted(0, 10, 0, 0), Qt::AlignCenter, legend);
    if (!key.shiftedLegend.empty()) {
        painter.setPen(colours.shiftedLegend);
        painter.setFont(fontOfSize(base, 10, true));
        painter.drawText(rect.adjusted(0, 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         QString::fromLatin1(key.shiftedLegend.data(), qsizetype(key.shiftedLegend.size())));
    }
    painter.setFont(base);

    if (latched) {
        painter.setPen(QPen(QColor(60, 40, 0), 1));
        painter.setBrush(QColor(255, 170, 0));
        // Placed from the moved rectangle, so the lamp sinks with the face.
        painter.drawEllipse(QPoint(rect.right() - 7, rect.top() + 7), 3, 3);
    }
}

} // namespace

KeypadBoardView::KeypadBoardView(dio::sim::SimCard &card, int connector, QWidget *parent)
    : BoardView(card, connector, parent)
{
    setMinimumSize(sizeHint());
    // Tracking delivers moves with no button down, which the hover cursor in mouseMoveEvent()
    // needs.
    setMouseTracking(true);
    setToolTip(QStringLiteral("Hold a key down with the left mouse button; a right click "
                              "latches a key down until the next right click"));
    takeKeyboard();
}

// `part` has to be a place in Layout, 0 to 23, as it is used unchecked. Part 20 is SHIFT, whatever
// index the model's table gives that key.
int KeypadBoardView::keyOfPart(int part)
{
    return KeypadBoard::keyIndex(Layout[part]);
}

QList<BoardPart> KeypadBoardView::parts() const
{
    QList<BoardPart> keys;
    const KeypadBoard *model = keypad();
    for (int part = 0; part < KeypadBoard::KeyCount; ++part) {
        const int key = keyOfPart(part);
        const KeypadBoard::Key &legends = KeypadBoard::keys()[key];
        QString name = QString::fromLatin1(legends.legend.data(), qsizetype(legends.legend.size()));
        if (!legends.shiftedLegend.empty())
            name += QStringLiteral(", shifted ")
                    + QString::fromLatin1(legends.shiftedLegend.data(), qsizetype(legends.shiftedLegend.size()));
        // Without a keypad the keys are still listed, each as not held.
        keys << BoardPart{name, QAccessible::Button, keyRect(key), model && model->isHeld(key), true, true};
    }
    return keys;
}

void KeypadBoardView::pressPart(int part)
{
    if (KeypadBoard *model = keypad()) {
        model->press(keyOfPart(part));
        boardInputsChanged();
    }
}

void KeypadBoardView::releasePart(int part)
{
    if (KeypadBoard *model = keypad()) {
        model->release(keyOfPart(part));
        boardInputsChanged();
    }
}

void KeypadBoardView::latchPart(int part)
{
    if (KeypadBoard *model = keypad()) {
        model->toggleLatch(keyOfPart(part));
        boardInputsChanged();
    }
}

QSize KeypadBoardView::sizeHint() const
{
    // This comes to 281 x 304 px: across, 2 * 14 + 4 * 58 + 3 * 7. The last 3 px of the height
    // match the shadow's offset.
    return {2 * Margin + Columns * KeyWidth + (Columns - 1) * Gap,
            TitleHeight + Margin + Rows * KeyHeight + (Rows - 1) * Gap + 3};
}

// Goes the other way from keyOfPart(): finds the legend's place, then its column and row. SHIFT is
// at place 20, so column 0 and row 5, and starts at x = 14, y = 24 + 5 * 45 = 249. The search has
// no end test, so every legend in the model's table must stand in Layout, spelt the same.
QRect KeypadBoardView::keyRect(int key) const
{
    const std::string_view legend = KeypadBoard::keys()[key].legend;
    int place = 0;
    while (Layout[place] != legend)
        ++place;
    return {Margin + (place % Columns) * (KeyWidth + Gap),
            TitleHeight + (place / Columns) * (KeyHeight + Gap), KeyWidth, KeyHeight};
}

// Gives -1 for the title, the margins and the gaps between keys.
int KeypadBoardView::keyAt(QPoint point) const
{
    for (int key = 0; key < KeypadBoard::KeyCount; ++key) {
        if (keyRect(key).contains(point))
            return key;
    }
    return -1;
}

KeypadBoard *KeypadBoardView::keypad() const
{
    return dynamic_cast<KeypadBoard *>(board());
}

// Bits 0 to 23 tell which keys are held, bits 24 to 47 which are latched. Without a keypad the
// loop does not run and the result is 0, so all keys show as up.
std::uint64_t KeypadBoardView::keyStates() const
{
    const KeypadBoard *model = keypad();
    std::uint64_t states = 0;
    for (int key = 0; model && key < KeypadBoard::KeyCount; ++key) {
        if (model->isHeld(key))
            states |= std::uint64_t(1) << key;
        if (model->isLatched(key))
            states |= std::uint64_t(1) << (KeypadBoard::KeyCount + key);
    }
    return states;
}

// The 6 px below take in the shadow, 3 px down, and the sunk face with its outline. modelChanged()
// and paintEvent() both rely on this area, so a drawing that reaches further must widen it here,
// or old pixels stay behind.
QRect KeypadBoardView::keyArea(int key) const
{
    return keyRect(key).adjusted(-2, -2, 2, 6);
}

void KeypadBoardView::modelChanged()
{
    const std::uint64_t states = keyStates();
    const std::uint64_t changed = states ^ m_shownStates;
    m_shownStates = states;
    for (int key = 0; key < KeypadBoard::KeyCount; ++key) {
        // A change in either bit repaints the key: for key 2, bit 2 or bit 26.
        const std::uint64_t keyBits = (std::uint64_t(1) << key) | (std::uint64_t(1) << (KeypadBoard::KeyCount + key));
        if (changed & keyBits)
            update(keyArea(key));
    }
}

void KeypadBoardView::changeEvent(QEvent *event)
{
    BoardView::changeEvent(event);
    // The cached body holds the title, drawn in the widget's font, so a new font makes it stale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_background.clear();
}

void KeypadBoardView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const auto drawBody = [this](QPainter &body) {
        body.setPen(QPen(QColor(15, 15, 15), 1));
        body.setBrush(QColor(50, 52, 56));
        // The half-pixel inset keeps the whole 1 px outline inside the widget.
        body.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        body.setPen(QColor(225, 225, 225));
        body.setFont(fontOfSize(font(), 11, true));
        body.drawText(QRect(0, 4, width(), TitleHeight - 6), Qt::AlignCenter, QStringLiteral("KEYPAD"));
    };
    for (const QRect &area : event->region())
        m_background.paint(painter, *this, area, drawBody);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    // Held and latched come from the bits that modelChanged() compares against, so what is on
    // screen and what counts as changed stay in step.
    for (int key = 0; key < KeypadBoard::KeyCount; ++key) {
        if (event->region().intersects(keyArea(key)))
            drawKey(painter, keyRect(key), KeypadBoard::keys()[key], m_shownStates & (std::uint64_t(1) << key),
                    m_shownStates & (std::uint64_t(1) << (KeypadBoard::KeyCount + key)));
    }
}

void KeypadBoardView::mousePressEvent(QMouseEvent *event)
{
    KeypadBoard *model = keypad();
    const int key = keyAt(event->position().toPoint());
    if (!model || key < 0)
        return;
    if (event->button() == Qt::LeftButton) {
        // Only the left button sets this: a right click toggles the latch at once, and its release
        // has nothing to undo.
        m_mouseKey = key;
        model->press(key);
    } else if (event->button() == Qt::RightButton) {
        model->toggleLatch(key);
    } else {
        // Other buttons change nothing, so boardInputsChanged() is skipped.
        return;
    }
    boardInputsChanged();
}

// The key that the press held goes up, wherever the pointer was let go.
void KeypadBoardView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_mouseKey < 0)
        return;
    if (KeypadBoard *model = keypad())
        model->release(m_mouseKey);
    // Cleared even if the keypad has gone since the press, so that a later release does not act on
    // an old key.
    m_mouseKey = -1;
    boardInputsChanged();
}

void KeypadBoardView::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(keyAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

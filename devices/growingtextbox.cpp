#include "devices/growingtextbox.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace {

constexpr int WheelLines = 3;
// The gap between the frame and the text, as in a native edit box.
constexpr QMarginsF TextMargins(2, 1, 2, 1);

// Whether a key's text is one to type: it starts with a printable character (a character
// outside the Basic Multilingual Plane comes as a pair of surrogates).
bool isPrintable(const QString &text)
{
    return !text.isEmpty() && QChar::isPrint(text.toUcs4().constFirst());
}

// Alt or Meta with a key is a menu key or a mnemonic, which the window takes, not text.
bool isTypedText(const QKeyEvent &event)
{
    return isPrintable(event.text()) && !(event.modifiers() & (Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

// What a screen reader sees of the box: an editable multi-line text with its caret and its
// selection (the box has one at most), that it can also change.
class GrowingTextBoxAccessible final : public QAccessibleWidget,
                                       public QAccessibleTextInterface,
                                       public QAccessibleEditableTextInterface {
public:
    explicit GrowingTextBoxAccessible(GrowingTextBox *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    static QAccessibleInterface *create(const QString &className, QObject *object)
    {
        if (className == QLatin1String("GrowingTextBox") && object->isWidgetType())
            return new GrowingTextBoxAccessible(static_cast<GrowingTextBox *>(object));
        return nullptr;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = true;
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Value ? box()->text() : QAccessibleWidget::text(t);
    }

    // Text

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        const bool exists = selectionIndex == 0 && box()->hasSelection();
        *startOffset = exists ? box()->selectionStart() : 0;
        *endOffset = exists ? box()->selectionEnd() : 0;
    }
    int selectionCount() const override { return box()->hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            box()->select(box()->m_cursor, box()->m_cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex == 0)
            box()->select(bounded(startOffset), bounded(endOffset));
    }

    int cursorPosition() const override { return box()->m_cursor; }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }

    QString text(int startOffset, int endOffset) const override
    {
        const int start = bounded(startOffset);
        return box()->text().mid(start, qMax(0, bounded(endOffset) - start));
    }
    int characterCount() const override { return int(box()->text().size()); }

    QRect characterRect(int offset) const override
    {
        const GrowingTextBox *b = box();
        const int position = bounded(offset);
        const qreal advance = position < characterCount() ? b->advanceAt(position) : 1;
        const QRectF inBox(b->caretPoint(position), QSizeF(advance, b->lineSpacing()));
        return QRect(b->mapToGlobal(inBox.topLeft().toPoint()), inBox.size().toSize());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint inBox = box()->mapFromGlobal(point);
        return box()->rect().contains(inBox) ? box()->positionAt(inBox) : -1;
    }

    void scrollToSubstring(int startIndex, int endIndex) override
    {
        GrowingTextBox *b = box();
        const int line = b->lineOf(bounded(startIndex));
        const int lastLine = b->lineOf(bounded(endIndex));
        if (line < b->m_topLine || lastLine >= b->m_topLine + b->visibleLineCount())
            b->scrollTo(line);
    }

    // One run of one look: the box shows its whole text in one font.
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const bool inside = offset >= 0 && offset <= characterCount();
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? characterCount() : -1;
        return {};
    }

    // Editable text

    void deleteText(int startOffset, int endOffset) override { replaceText(startOffset, endOffset, {}); }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        const int start = bounded(startOffset);
        box()->replace(start, qMax(start, bounded(endOffset)), text);
        box()->update();
    }

private:
    GrowingTextBox *box() const { return static_cast<GrowingTextBox *>(widget()); }
    int bounded(int offset) const { return qBound(0, offset, characterCount()); }
};

GrowingTextBox::GrowingTextBox(QWidget *parent)
    : QFrame(parent)
{
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(GrowingTextBoxAccessible::create);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    m_textFont = font();
    m_textFont.setKerning(false);
    m_metrics = QFontMetricsF(m_textFont);
}

void GrowingTextBox::setText(const QString &text)
{
    if (QAccessible::isActive()) {
        QAccessibleTextUpdateEvent event(this, 0, m_text, text);
        QAccessible::updateAccessibility(&event);
    }
    m_text = text;
    m_cursor = m_anchor = 0;
    m_topLine = 0;
    m_caretX = -1;
    wrapAll();
    updateScrollBar();
    update();
}

void GrowingTextBox::append(const QString &text)
{
    const bool caretAtEnd = m_cursor == m_text.size() && !hasSelection();
    replace(int(m_text.size()), int(m_text.size()), text);
    if (caretAtEnd)
        ensureCaretVisible();
    update();
}

void GrowingTextBox::setCursorPosition(int position)
{
    placeCaret(qBound(0, position, int(m_text.size())), false);
}

QString GrowingTextBox::selectedText() const
{
    return m_text.mid(selectionStart(), selectionEnd() - selectionStart());
}

QString GrowingTextBox::lineText(int line) const
{
    const int start = m_wrapping.lineStart(line);
    return m_text.mid(start, lineEnd(line) - start);
}

int GrowingTextBox::visibleLineCount() const
{
    return qMax(1, int(textArea().height() / lineSpacing()));
}

// Positions after the replaced characters move with the text; positions inside them go to
// its start. Line starts before `from` stay as they were, and only the line before the one
// holding `from` can take in characters from it, so wrapping again starts there.
void GrowingTextBox::replace(int from, int to, const QString &with)
{
    const int firstChangedLine = qMax(0, lineOf(from) - 1);
    const int oldCursor = m_cursor;
    if (QAccessible::isActive())
        announceReplacement(from, m_text.mid(from, to - from), with);
    // Removing and inserting rather than replacing lets the text grow into spare room, instead
    // of being copied whole for every character added.
    m_text.remove(from, to - from);
    m_text.insert(from, with);
    const int delta = int(with.size()) - (to - from);
    const auto moved = [&](int position) { return position >= to ? position + delta : qMin(position, from); };
    m_cursor = moved(m_cursor);
    m_anchor = moved(m_anchor);
    m_caretX = -1;
    wrapFrom(firstChangedLine);
    m_topLine = qMin(m_topLine, lineCount() - 1);
    updateScrollBar();
    if (m_cursor != oldCursor)
        announceCaret();
}

// Told before the text changes: the removal names what goes, the insertion what comes.
void GrowingTextBox::announceReplacement(int from, const QString &removed, const QString &inserted) const
{
    auto *self = const_cast<GrowingTextBox *>(this);
    if (!removed.isEmpty()) {
        QAccessibleTextRemoveEvent event(self, from, removed);
        QAccessible::updateAccessibility(&event);
    }
    if (!inserted.isEmpty()) {
        QAccessibleTextInsertEvent event(self, from, inserted);
        QAccessible::updateAccessibility(&event);
    }
}

void GrowingTextBox::announceCaret() const
{
    if (!QAccessible::isActive())
        return;
    auto *self = const_cast<GrowingTextBox *>(this);
    if (hasSelection()) {
        QAccessibleTextSelectionEvent event(self, selectionStart(), selectionEnd());
        event.setCursorPosition(m_cursor);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextCursorEvent event(self, m_cursor);
        QAccessible::updateAccessibility(&event);
    }
}

void GrowingTextBox::insertAtCaret(const QString &with)
{
    const int start = selectionStart();
    replace(start, selectionEnd(), with);
    placeCaret(start + int(with.size()), false);
}

void GrowingTextBox::deleteSelection()
{
    const int start = selectionStart();
    replace(start, selectionEnd(), {});
    placeCaret(start, false);
}

void GrowingTextBox::wrapFrom(int line)
{
    m_wrapping.wrapFrom(line, m_text, textArea().width(), m_characterWidth);
}

qreal GrowingTextBox::characterWidth(QStringView character) const
{
    if (character.size() == 1)
        return m_metrics.horizontalAdvance(character.front());
    return m_metrics.horizontalAdvance(character.toString());
}

qreal GrowingTextBox::advanceAt(int position) const
{
    return characterWidth(QStringView(m_text).mid(position, dio::devices::characterLength(m_text, position)));
}

qreal GrowingTextBox::widthBetween(int from, int to) const
{
    return dio::devices::widthBetween(m_text, from, to, m_characterWidth);
}

QRectF GrowingTextBox::textArea() const
{
    QRectF area = QRectF(contentsRect()).marginsRemoved(TextMargins);
    if (m_scrollBar)
        area.setRight(area.right() - m_scrollBar->width());
    return area;
}

qreal GrowingTextBox::lineSpacing() const
{
    return m_metrics.lineSpacing();
}

int GrowingTextBox::positionAt(const QPointF &point) const
{
    const int line = m_topLine + int(std::floor((point.y() - textArea().top()) / lineSpacing()));
    return positionInLine(qBound(0, line, lineCount() - 1), point.x() - textArea().left());
}

// The caret position nearest to `x` pixels from the line's left edge.
int GrowingTextBox::positionInLine(int line, qreal x) const
{
    const int end = lineEnd(line);
    qreal left = 0;
    for (int i = m_wrapping.lineStart(line); i < end; i = nextCharacter(i)) {
        const qreal advance = advanceAt(i);
        if (x < left + advance / 2)
            return i;
        left += advance;
    }
    return end;
}

QPointF GrowingTextBox::caretPoint(int position) const
{
    const int line = lineOf(position);
    return textArea().topLeft()
           + QPointF(widthBetween(m_wrapping.lineStart(line), position), (line - m_topLine) * lineSpacing());
}

void GrowingTextBox::ensureCaretVisible()
{
    const int line = lineOf(m_cursor);
    if (line < m_topLine)
        m_topLine = line;
    else if (line >= m_topLine + visibleLineCount())
        m_topLine = line - visibleLineCount() + 1;
    updateScrollBar();
}

void GrowingTextBox::scrollTo(int topLine)
{
    m_topLine = qBound(0, topLine, qMax(0, lineCount() - visibleLineCount()));
    updateScrollBar();
    update();
}

void GrowingTextBox::setScrollBarShown(bool shown)
{
    if (shown == bool(m_scrollBar))
        return;
    if (shown) {
        m_scrollBar = new QScrollBar(Qt::Vertical, this);
        m_scrollBar->setFocusPolicy(Qt::NoFocus);
        m_scrollBar->setSingleStep(1);
        connect(m_scrollBar, &QScrollBar::valueChanged, this, &GrowingTextBox::scrollTo);
        placeScrollBar();
        m_scrollBar->show();
    } else {
        delete m_scrollBar;
        m_scrollBar = nullptr;
    }
    wrapAll();
    ensureCaretVisible();
    update();
}

void GrowingTextBox::placeScrollBar()
{
    if (!m_scrollBar)
        return;
    const QRect inside = contentsRect();
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scrollBar);
    m_scrollBar->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height());
}

// One step a line; a page is the lines in view, and the bar's end shows the last line at the
// bottom.
void GrowingTextBox::updateScrollBar()
{
    if (!m_scrollBar)
        return;
    const QSignalBlocker blocker(m_scrollBar);
    m_scrollBar->setRange(0, qMax(0, lineCount() - visibleLineCount()));
    m_scrollBar->setPageStep(visibleLineCount());
    m_scrollBar->setValue(m_topLine);
}

void GrowingTextBox::placeCaret(int position, bool extendSelection)
{
    select(extendSelection ? m_anchor : position, position);
}

void GrowingTextBox::select(int anchor, int cursor)
{
    m_anchor = anchor;
    m_cursor = cursor;
    ensureCaretVisible();
    restartBlink();
    announceCaret();
    update();
}

int GrowingTextBox::movedPosition(Move move) const
{
    const int line = lineOf(m_cursor);
    switch (move) {
    case Move::NextChar:
        return nextCharacter(m_cursor);
    case Move::PreviousChar:
        return previousCharacter(m_cursor);
    case Move::NextLine:
        return line + 1 < lineCount() ? positionInLine(line + 1, m_caretX) : int(m_text.size());
    case Move::PreviousLine:
        return line > 0 ? positionInLine(line - 1, m_caretX) : 0;
    case Move::StartOfLine:
        return m_wrapping.lineStart(line);
    case Move::EndOfLine:
        return lineEnd(line);
    case Move::StartOfText:
        return 0;
    case Move::EndOfText:
        return int(m_text.size());
    }
    return m_cursor;
}

bool GrowingTextBox::moveCaretByKey(QKeyEvent *event)
{
    static const struct {
        QKeySequence::StandardKey key;
        Move move;
        bool select;
    } bindings[] = {
        {QKeySequence::MoveToNextChar, Move::NextChar, false},
        {QKeySequence::SelectNextChar, Move::NextChar, true},
        {QKeySequence::MoveToPreviousChar, Move::PreviousChar, false},
        {QKeySequence::SelectPreviousChar, Move::PreviousChar, true},
        {QKeySequence::MoveToNextLine, Move::NextLine, false},
        {QKeySequence::SelectNextLine, Move::NextLine, true},
        {QKeySequence::MoveToPreviousLine, Move::PreviousLine, false},
        {QKeySequence::SelectPreviousLine, Move::PreviousLine, true},
        {QKeySequence::MoveToStartOfLine, Move::StartOfLine, false},
        {QKeySequence::SelectStartOfLine, Move::StartOfLine, true},
        {QKeySequence::MoveToEndOfLine, Move::EndOfLine, false},
        {QKeySequence::SelectEndOfLine, Move::EndOfLine, true},
        {QKeySequence::MoveToStartOfDocument, Move::StartOfText, false},
        {QKeySequence::SelectStartOfDocument, Move::StartOfText, true},
        {QKeySequence::MoveToEndOfDocument, Move::EndOfText, false},
        {QKeySequence::SelectEndOfDocument, Move::EndOfText, true},
    };
    for (const auto &binding : bindings) {
        if (!event->matches(binding.key))
            continue;
        const bool vertical = binding.move == Move::NextLine || binding.move == Move::PreviousLine;
        if (!vertical || m_caretX < 0)
            m_caretX = caretPoint(m_cursor).x() - textArea().left();
        placeCaret(movedPosition(binding.move), binding.select);
        if (!vertical)
            m_caretX = -1;
        return true;
    }
    return false;
}

void GrowingTextBox::keyPressEvent(QKeyEvent *event)
{
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
    } else if (event->matches(QKeySequence::Copy)) {
        copy();
    } else if (event->matches(QKeySequence::Cut)) {
        cut();
    } else if (event->matches(QKeySequence::Paste)) {
        paste();
    } else if (moveCaretByKey(event)) {
        update();
    } else if (event->key() == Qt::Key_Backspace) {
        if (!hasSelection())
            m_anchor = previousCharacter(m_cursor);
        deleteSelection();
    } else if (event->matches(QKeySequence::Delete)) {
        if (!hasSelection())
            m_anchor = nextCharacter(m_cursor);
        deleteSelection();
    } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        insertAtCaret(QStringLiteral("\n"));
    } else if (isTypedText(*event)) {
        insertAtCaret(event->text());
    } else {
        QFrame::keyPressEvent(event); // unused keys, Esc among them, go on to the window
        return;
    }
    update();
}

void GrowingTextBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_caretX = -1;
    placeCaret(positionAt(event->position()), event->modifiers() & Qt::ShiftModifier);
    update();
}

void GrowingTextBox::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    placeCaret(positionAt(event->position()), true);
    update();
}

// A notch of a wheel turns 120 eighths of a degree; a touchpad or a fine wheel sends smaller
// steps, and more of them. Each step counts: what does not make a whole line yet is kept for
// the next. An event with no angle, which some touchpads send, scrolls by its pixels.
void GrowingTextBox::wheelEvent(QWheelEvent *event)
{
    int lines = 0;
    if (const int angle = event->angleDelta().y(); angle != 0) {
        m_wheelAngle += angle * WheelLines;
        lines = m_wheelAngle / QWheelEvent::DefaultDeltasPerStep;
        m_wheelAngle -= lines * QWheelEvent::DefaultDeltasPerStep;
    } else {
        m_wheelPixels += event->pixelDelta().y();
        lines = int(m_wheelPixels / lineSpacing());
        m_wheelPixels -= lines * lineSpacing();
    }
    if (lines != 0)
        scrollTo(m_topLine - lines);
}

void GrowingTextBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(tr("Cu&t"), this, &GrowingTextBox::cut)->setEnabled(hasSelection());
    menu.addAction(tr("&Copy"), this, &GrowingTextBox::copy)->setEnabled(hasSelection());
    menu.addAction(tr("&Paste"), this, &GrowingTextBox::paste)
        ->setEnabled(!QApplication::clipboard()->text().isEmpty());
    menu.addSeparator();
    menu.addAction(tr("Select &All"), this, &GrowingTextBox::selectAll);
    menu.exec(event->globalPos());
}

void GrowingTextBox::copy() const
{
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void GrowingTextBox::cut()
{
    copy();
    deleteSelection();
    update();
}

void GrowingTextBox::paste()
{
    QString pasted = QApplication::clipboard()->text();
    pasted.remove(u'\r');
    if (!pasted.isEmpty())
        insertAtCaret(pasted);
    update();
}

void GrowingTextBox::selectAll()
{
    select(0, int(m_text.size()));
}

void GrowingTextBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    painter.setFont(m_textFont);
    const QRectF area = textArea();
    const qreal ascent = m_metrics.ascent();
    qreal top = area.top();
    for (int line = m_topLine; line < lineCount() && top < area.bottom(); ++line, top += lineSpacing()) {
        const int start = m_wrapping.lineStart(line);
        const int end = lineEnd(line);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(area.left(), top + ascent), m_text.mid(start, end - start));

        const int from = qMax(start, selectionStart());
        const int to = qMin(end, selectionEnd());
        if (from < to) {
            const QRectF band(area.left() + widthBetween(start, from), top, widthBetween(from, to), lineSpacing());
            painter.fillRect(band, palette().color(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
            painter.drawText(QPointF(band.left(), top + ascent), m_text.mid(from, to - from));
        }
    }
    if (m_caretOn && hasFocus()) {
        const QPointF caret = caretPoint(m_cursor);
        painter.fillRect(QRectF(caret, QSizeF(1, lineSpacing())), palette().color(QPalette::Text));
    }
}

void GrowingTextBox::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    placeScrollBar();
    wrapAll();
    ensureCaretVisible();
}

void GrowingTextBox::changeEvent(QEvent *event)
{
    QFrame::changeEvent(event);
    if (event->type() != QEvent::FontChange)
        return;
    m_textFont = font();
    m_textFont.setKerning(false);
    m_metrics = QFontMetricsF(m_textFont);
    wrapAll();
    ensureCaretVisible();
    update();
}

void GrowingTextBox::focusInEvent(QFocusEvent *event)
{
    QFrame::focusInEvent(event);
    restartBlink();
}

void GrowingTextBox::focusOutEvent(QFocusEvent *event)
{
    QFrame::focusOutEvent(event);
    m_blink.stop();
    m_caretOn = false;
    update();
}

void GrowingTextBox::restartBlink()
{
    m_caretOn = true;
    const int flashTime = QApplication::cursorFlashTime();
    if (flashTime > 0 && hasFocus())
        m_blink.start(flashTime / 2, this);
    update();
}

void GrowingTextBox::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_blink.timerId()) {
        QFrame::timerEvent(event);
        return;
    }
    m_caretOn = !m_caretOn;
    update();
}

void GrowingTextBox::inputMethodEvent(QInputMethodEvent *event)
{
    if (!event->commitString().isEmpty()) {
        insertAtCaret(event->commitString());
        update();
    }
    event->accept();
}

QVariant GrowingTextBox::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRectF(caretPoint(m_cursor), QSizeF(1, lineSpacing())).toAlignedRect();
    case Qt::ImCursorPosition:
        return m_cursor - m_wrapping.lineStart(lineOf(m_cursor));
    case Qt::ImSurroundingText:
        return lineText(lineOf(m_cursor));
    default:
        return QFrame::inputMethodQuery(query);
    }
}

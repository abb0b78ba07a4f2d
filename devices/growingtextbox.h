#pragma once

// GrowingTextBox: a multi-line text box that wraps long lines, for a text that grows at its
// end, like the keypad panel's display and the LCD panel's manual text. It has no scroll
// bars unless asked for a vertical one.
//
// Qt's text edits lay a paragraph out again whole on every change; a display that gains a
// few characters ten times a second, with no line breaks, soon spends milliseconds on each.
// This box keeps where each wrapped line starts (TextWrapping) and, after a change, wraps again
// only from the line before it, so appending costs the same at 100 000 characters as at none.
//
// The operator edits it as a plain text box: typing (an input method's text too), Enter,
// Backspace and Delete, the caret keys (with Shift to select), the mouse, cut, copy, paste
// and select all; Tab moves the focus on. The view follows the caret; text appended while
// the caret is at the end carries the caret with it. There is no undo. A character outside the
// Basic Multilingual Plane (a pair of surrogates) is one character to the keys, the mouse and
// the wrapping, never split. The wheel scrolls three lines a notch, and a touchpad's or a fine
// wheel's smaller steps add up to lines.
//
// Assistive technology reads and edits it through Qt's accessible text interfaces, and is
// told of every insertion, removal, caret move and selection, as with Qt's own text edits.

#include "devices/textwrapping.h"

#include <QBasicTimer>
#include <QFont>
#include <QFontMetricsF>
#include <QFrame>

class QScrollBar;

class GrowingTextBox : public QFrame {
    Q_OBJECT

public:
    explicit GrowingTextBox(QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // Replaces the whole text; the caret goes to the start and the view to the first line.
    void setText(const QString &text);
    // Adds `text` at the end without laying out again what came before.
    void append(const QString &text);

    int cursorPosition() const { return m_cursor; }
    void setCursorPosition(int position);
    QString selectedText() const;

    // The wrapped lines as shown, without their line breaks, and the first one in view.
    int lineCount() const { return m_wrapping.lineCount(); }
    QString lineText(int line) const;
    int firstVisibleLine() const { return m_topLine; }
    int visibleLineCount() const;

    // A vertical scroll bar along the right edge, always shown, or none.
    void setScrollBarShown(bool shown);
    QScrollBar *scrollBar() const { return m_scrollBar; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    friend class GrowingTextBoxAccessible;

    enum class Move { NextChar, PreviousChar, NextLine, PreviousLine, StartOfLine, EndOfLine,
                      StartOfText, EndOfText };

    // Replaces the characters from `from` to `to` and wraps again from the line before.
    void replace(int from, int to, const QString &with);
    void insertAtCaret(const QString &with);
    void deleteSelection();
    bool hasSelection() const { return m_cursor != m_anchor; }
    int selectionStart() const { return qMin(m_cursor, m_anchor); }
    int selectionEnd() const { return qMax(m_cursor, m_anchor); }

    void copy() const;
    void cut();
    void paste();
    void selectAll();
    bool moveCaretByKey(QKeyEvent *event);
    int movedPosition(Move move) const;
    void placeCaret(int position, bool extendSelection);
    void select(int anchor, int cursor);
    void announceCaret() const;
    void announceReplacement(int from, const QString &removed, const QString &inserted) const;

    void wrapFrom(int line);
    void wrapAll() { wrapFrom(0); }
    int nextCharacter(int position) const { return dio::devices::nextCharacter(m_text, position); }
    int previousCharacter(int position) const { return dio::devices::previousCharacter(m_text, position); }
    qreal characterWidth(QStringView character) const;
    qreal advanceAt(int position) const;
    qreal widthBetween(int from, int to) const;
    int lineOf(int position) const { return m_wrapping.lineOf(position); }
    int lineEnd(int line) const { return m_wrapping.lineEnd(m_text, line); }
    QRectF textArea() const;
    qreal lineSpacing() const;
    int positionAt(const QPointF &point) const;
    int positionInLine(int line, qreal x) const;
    QPointF caretPoint(int position) const;
    void ensureCaretVisible();
    void restartBlink();
    void scrollTo(int topLine);
    void placeScrollBar();
    void updateScrollBar();

    QString m_text;
    dio::devices::TextWrapping m_wrapping;
    int m_cursor = 0;
    int m_anchor = 0;
    int m_topLine = 0;
    qreal m_caretX = -1; // the column that Up and Down keep to, or -1
    // What the wheel has turned, or a touchpad moved, short of a whole line: in eighths of a
    // degree times the lines a notch scrolls, and in pixels.
    int m_wheelAngle = 0;
    qreal m_wheelPixels = 0;
    bool m_caretOn = false;
    QBasicTimer m_blink;
    QScrollBar *m_scrollBar = nullptr;
    // The widget's font without kerning, so that a line's width is the sum of its characters'.
    QFont m_textFont;
    QFontMetricsF m_metrics{m_textFont};
    const dio::devices::CharacterWidth m_characterWidth = [this](QStringView character) {
        return characterWidth(character);
    };
};

#pragma once

// TextWrapping: where the lines of a text wrapped to a width start. It knows no font and no
// widget: whoever shows the text says how wide each character is, and how wide a line may be.
//
// Greedy wrapping, as a native edit box does it: a line breaks after its last space that fits,
// or, in a word longer than the line, before the first character that does not fit. Spaces may
// hang past the right edge. A line break character ends its line. A character outside the
// Basic Multilingual Plane (a pair of surrogates) is one character, measured whole and never
// split between two lines.
//
// Line starts before a change stay as they were, and only the line before the one that holds
// the change can take in characters from it: wrapping again from that line gives the lines
// that wrapping the whole text would, at the cost of the lines after the change alone.

#include <QList>
#include <QStringView>

#include <functional>

namespace dio::devices {

// 2 for a pair of surrogates at `position`, which stand for one character outside the Basic
// Multilingual Plane; otherwise 1.
int characterLength(QStringView text, int position);
// The position after the character at `position`, or before the one that ends there; within
// the text.
int nextCharacter(QStringView text, int position);
int previousCharacter(QStringView text, int position);

// How wide one character is drawn: one UTF-16 unit, or a pair of surrogates.
using CharacterWidth = std::function<qreal(QStringView character)>;

// The width of the characters from `from` up to `to`.
qreal widthBetween(QStringView text, int from, int to, const CharacterWidth &width);

class TextWrapping {
public:
    int lineCount() const { return int(m_lineStarts.size()); }
    int lineStart(int line) const { return m_lineStarts[line]; }
    // The line that holds `position`; a position at a line's start is on that line.
    int lineOf(int position) const;
    // Where a line's characters end: before its line break, or where the next line starts.
    int lineEnd(QStringView text, int line) const;

    // Wraps `text` again into lines `available` wide, from `line` on; the lines before it stay.
    void wrapFrom(int line, QStringView text, qreal available, const CharacterWidth &width);

private:
    QList<int> m_lineStarts{0};
};

} // namespace dio::devices

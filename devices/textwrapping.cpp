#include "devices/textwrapping.h"

#include <algorithm>

namespace dio::devices {

int characterLength(QStringView text, int position)
{
    const bool pair = position + 1 < text.size() && text.at(position).isHighSurrogate()
                      && text.at(position + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

int nextCharacter(QStringView text, int position)
{
    return qMin(position + characterLength(text, position), int(text.size()));
}

int previousCharacter(QStringView text, int position)
{
    if (position >= 2 && characterLength(text, position - 2) == 2)
        return position - 2;
    return qMax(position - 1, 0);
}

qreal widthBetween(QStringView text, int from, int to, const CharacterWidth &width)
{
    qreal total = 0;
    for (int i = from; i < to; i = nextCharacter(text, i))
        total += width(text.mid(i, characterLength(text, i)));
    return total;
}

int TextWrapping::lineOf(int position) const
{
    return int(std::upper_bound(m_lineStarts.cbegin(), m_lineStarts.cend(), position) - m_lineStarts.cbegin()) - 1;
}

int TextWrapping::lineEnd(QStringView text, int line) const
{
    if (line + 1 >= lineCount())
        return int(text.size());
    const int next = m_lineStarts[line + 1];
    return text.at(next - 1) == u'\n' ? next - 1 : next;
}

void TextWrapping::wrapFrom(int line, QStringView text, qreal available, const CharacterWidth &width)
{
    m_lineStarts.resize(qBound(0, line, lineCount() - 1) + 1);
    int start = m_lineStarts.last();
    int afterLastSpace = -1;
    qreal lineWidth = 0;
    for (int i = start; i < text.size(); i = nextCharacter(text, i)) {
        const QChar c = text.at(i);
        if (c == u'\n') {
            start = i + 1;
            m_lineStarts.append(start);
            afterLastSpace = -1;
            lineWidth = 0;
            continue;
        }
        const qreal advance = width(text.mid(i, characterLength(text, i)));
        if (lineWidth + advance > available && i > start && !c.isSpace()) {
            start = afterLastSpace > start ? afterLastSpace : i;
            m_lineStarts.append(start);
            afterLastSpace = -1;
            lineWidth = widthBetween(text, start, i, width);
        }
        lineWidth += advance;
        if (c.isSpace())
            afterLastSpace = i + 1;
    }
}

} // namespace dio::devices

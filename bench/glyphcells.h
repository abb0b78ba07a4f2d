#pragma once

// GlyphCells: lines of plain text drawn from pictures of their glyphs. Each glyph is rendered
// once in each colour it is drawn in, and a line is drawn by copying those pictures into an
// image of the line: a repaint then only copies a few small pictures, instead of going
// through QPainter's text drawing for each piece of text that changed.
//
// The text is set without shaping, each glyph where the one before it ends; the font is fully
// hinted, so that every glyph starts on a whole pixel and looks the same wherever it stands.

#include <QFont>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QRawFont>

#include <utility>

class GlyphCells {
public:
    // Lines of `lineHeight` pixels in `font` on `background`, with the baseline `ascent`
    // pixels from the top, for a screen of `ratio` device pixels to a pixel.
    GlyphCells(const QFont &font, int ascent, int lineHeight, QRgb background, qreal ratio);

    // The glyphs of `text`, side by side from the origin.
    QGlyphRun glyphsOf(const QString &text) const;
    // From where to where, in pixels from the start of a line, two runs from glyphsOf() are
    // drawn differently: {0, 0} for the same glyphs.
    std::pair<int, int> changedSpan(const QGlyphRun &before, const QGlyphRun &after) const;
    qreal ratio() const { return m_ratio; }
    // An image of one line `width` pixels wide, for draw(); what it holds is undefined.
    QImage emptyLine(int width) const;
    // Fills `area` of `line` with the background and draws over it the glyphs of `run` that
    // touch it, in `colour`.
    void draw(QImage &line, const QRect &area, const QGlyphRun &run, QRgb colour);
    // Renders the pictures of `text`'s glyphs in `colour` now, so that drawing them later
    // renders nothing.
    void prepare(const QString &text, QRgb colour);

private:
    // A glyph's ink in one colour, cut to the pixels that it touches.
    struct Cell {
        QImage coverage; // premultiplied: the colour times the glyph's coverage
        QImage onBackground; // the same blended over the background, opaque
        QPoint offset; // of the pictures' top left from the glyph's origin at the line's top, in device pixels
    };
    std::pair<int, int> reachOf(quint32 glyph) const;
    const Cell &cell(quint32 glyph, QRgb colour);
    Cell render(quint32 glyph, QRgb colour) const;

    QRawFont m_font;
    int m_ascent;
    int m_lineHeight;
    QRgb m_background;
    qreal m_ratio;
    QHash<quint64, Cell> m_cells; // by colour and glyph
};

#include "bench/glyphcells.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// `pixel` times `factor` / 255, for each of its four channels at once.
quint32 scaled(quint32 pixel, quint32 factor)
{
    quint64 spread = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * factor;
    spread = (spread + ((spread >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    spread &= 0x00ff00ff00ff00ffULL;
    return quint32(spread) | quint32(spread >> 24);
}

// The pixels of an image with 32 bits a pixel, for writing.
class Pixels {
public:
    explicit Pixels(QImage &image)
        : m_first(reinterpret_cast<QRgb *>(image.bits())), m_stride(image.bytesPerLine() / qsizetype(sizeof(QRgb)))
    {
    }
    QRgb *at(int x, int y) const { return m_first + y * m_stride + x; }

private:
    QRgb *m_first;
    qsizetype m_stride;
};

const QRgb *pixelsAt(const QImage &image, int x, int y)
{
    return reinterpret_cast<const QRgb *>(image.constScanLine(y)) + x;
}

// Copies `picture`, whose top left is at `origin`, onto `line` within `covered`.
void copyOnto(const Pixels &line, const QRect &covered, const QImage &picture, const QPoint &origin)
{
    const QPoint from = covered.topLeft() - origin;
    for (int y = 0; y < covered.height(); ++y)
        std::memcpy(line.at(covered.left(), covered.top() + y), pixelsAt(picture, from.x(), from.y() + y),
                    covered.width() * sizeof(QRgb));
}

// Blends the premultiplied `picture`, whose top left is at `origin`, over the opaque `line`
// within `covered`.
void blendOnto(const Pixels &line, const QRect &covered, const QImage &picture, const QPoint &origin)
{
    const QPoint from = covered.topLeft() - origin;
    for (int y = 0; y < covered.height(); ++y) {
        const QRgb *source = pixelsAt(picture, from.x(), from.y() + y);
        QRgb *target = line.at(covered.left(), covered.top() + y);
        for (int x = 0; x < covered.width(); ++x) {
            const quint32 alpha = qAlpha(source[x]);
            if (alpha == 255)
                target[x] = source[x];
            else if (alpha != 0)
                target[x] = source[x] + scaled(target[x], 255 - alpha);
        }
    }
}

// The first row of `area` is filled, and the others copied from it.
void fill(const Pixels &line, const QRect &area, QRgb colour)
{
    if (area.isEmpty())
        return;
    QRgb *first = line.at(area.left(), area.top());
    std::fill(first, first + area.width(), colour);
    for (int y = 1; y < area.height(); ++y)
        std::memcpy(line.at(area.left(), area.top() + y), first, area.width() * sizeof(QRgb));
}

// The smallest rectangle that holds every pixel of `picture` that is not transparent.
QRect inkOf(const QImage &picture)
{
    QRect ink;
    for (int y = 0; y < picture.height(); ++y) {
        const auto *pixels = reinterpret_cast<const QRgb *>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (qAlpha(pixels[x]) != 0)
                ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

} // namespace

GlyphCells::GlyphCells(const QFont &font, int ascent, int lineHeight, QRgb background, qreal ratio)
    : m_ascent(ascent), m_lineHeight(lineHeight), m_background(background), m_ratio(ratio)
{
    QFont wholePixels = font;
    wholePixels.setHintingPreference(QFont::PreferFullHinting);
    m_font = QRawFont::fromFont(wholePixels);
}

QGlyphRun GlyphCells::glyphsOf(const QString &text) const
{
    const QList<quint32> glyphs = m_font.glyphIndexesForString(text);
    const QList<QPointF> advances = m_font.advancesForGlyphIndexes(glyphs);
    QList<QPointF> positions;
    positions.reserve(glyphs.size());
    QPointF pen;
    for (const QPointF &advance : advances) {
        positions.append(pen);
        pen += advance;
    }
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    run.setBoundingRect(QRectF(0, -m_font.ascent(), pen.x(), m_font.ascent() + m_font.descent()));
    return run;
}

// Everything from the first glyph that changed to the last one that changed or moved.
std::pair<int, int> GlyphCells::changedSpan(const QGlyphRun &before, const QGlyphRun &after) const
{
    const QList<quint32> glyphsBefore = before.glyphIndexes();
    const QList<quint32> glyphsAfter = after.glyphIndexes();
    const QList<QPointF> placesBefore = before.positions();
    const QList<QPointF> placesAfter = after.positions();
    qsizetype first = 0;
    while (first < glyphsBefore.size() && first < glyphsAfter.size() && glyphsBefore[first] == glyphsAfter[first])
        ++first;
    qsizetype endBefore = glyphsBefore.size();
    qsizetype endAfter = glyphsAfter.size();
    while (endBefore > first && endAfter > first && glyphsBefore[endBefore - 1] == glyphsAfter[endAfter - 1]
           && placesBefore[endBefore - 1] == placesAfter[endAfter - 1]) {
        --endBefore;
        --endAfter;
    }
    int left = std::numeric_limits<int>::max();
    int right = std::numeric_limits<int>::min();
    const auto cover = [&](const QList<quint32> &glyphs, const QList<QPointF> &places, qsizetype end) {
        for (qsizetype index = first; index < end; ++index) {
            const auto [from, to] = reachOf(glyphs[index]);
            left = std::min(left, int(std::floor(places[index].x())) + from);
            right = std::max(right, int(std::ceil(places[index].x())) + to);
        }
    };
    cover(glyphsBefore, placesBefore, endBefore);
    cover(glyphsAfter, placesAfter, endAfter);
    if (left > right)
        return {0, 0};
    return {left, right};
}

QImage GlyphCells::emptyLine(int width) const
{
    QImage line(QSize(width, m_lineHeight) * m_ratio, QImage::Format_RGB32);
    line.setDevicePixelRatio(m_ratio);
    return line;
}

// Where glyphs' ink does not meet, which is nearly everywhere, a glyph is copied as it looks
// on the background; where it may meet the ink of glyphs before it, it is blended over that.
void GlyphCells::draw(QImage &line, const QRect &area, const QGlyphRun &run, QRgb colour)
{
    const QRectF logical(area);
    const QRect target = QRectF(logical.topLeft() * m_ratio, logical.size() * m_ratio).toAlignedRect() & line.rect();
    const Pixels pixels(line);
    fill(pixels, target, m_background);
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> places = run.positions();
    int inkRight = std::numeric_limits<int>::min(); // of the glyphs drawn so far
    for (qsizetype index = 0; index < glyphs.size(); ++index) {
        // No glyph's ink reaches two lines' height from its origin.
        const int start = qRound(places[index].x() * m_ratio);
        const int reach = 2 * line.height();
        if (start > target.right() + reach || start < target.left() - reach)
            continue;
        const Cell &glyph = cell(glyphs[index], colour);
        const QPoint origin = QPoint(start, 0) + glyph.offset;
        const QRect ink(origin, glyph.coverage.size());
        const QRect covered = ink & target;
        if (covered.isEmpty())
            continue;
        if (ink.left() <= inkRight)
            blendOnto(pixels, covered, glyph.coverage, origin);
        else
            copyOnto(pixels, covered, glyph.onBackground, origin);
        inkRight = std::max(inkRight, ink.right());
    }
}

void GlyphCells::prepare(const QString &text, QRgb colour)
{
    for (quint32 glyph : m_font.glyphIndexesForString(text))
        cell(glyph, colour);
}

const GlyphCells::Cell &GlyphCells::cell(quint32 glyph, QRgb colour)
{
    const quint64 key = (quint64(colour) << 32) | glyph;
    auto found = m_cells.constFind(key);
    if (found == m_cells.constEnd())
        found = m_cells.insert(key, render(glyph, colour));
    return *found;
}

// From where to where, in pixels from its origin, a glyph may touch: its advance and all of
// its ink, with a pixel to spare either side.
std::pair<int, int> GlyphCells::reachOf(quint32 glyph) const
{
    const QRectF ink = m_font.boundingRect(glyph);
    const qreal advance = m_font.advancesForGlyphIndexes({glyph}).value(0).x();
    return {int(std::floor(std::min<qreal>(0, ink.left()))) - 1, int(std::ceil(std::max(advance, ink.right()))) + 1};
}

// The glyph is rendered in a picture of its reach, which is then cut down to the pixels that its
// ink touches.
GlyphCells::Cell GlyphCells::render(quint32 glyph, QRgb colour) const
{
    const auto [left, right] = reachOf(glyph);
    QImage picture(QSize(right - left, m_lineHeight) * m_ratio, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(m_ratio);
    picture.fill(Qt::transparent);
    QGlyphRun run;
    run.setRawFont(m_font);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(-left, 0)});
    QPainter painter(&picture);
    painter.setPen(QColor::fromRgb(colour));
    painter.drawGlyphRun(QPointF(0, m_ascent), run);
    painter.end();

    const QRect inked = inkOf(picture);
    if (inked.isEmpty())
        return {};
    Cell cell{picture.copy(inked), QImage(inked.size(), QImage::Format_RGB32),
              inked.topLeft() + QPoint(qRound(left * m_ratio), 0)};
    cell.onBackground.fill(m_background);
    blendOnto(Pixels(cell.onBackground), cell.onBackground.rect(), cell.coverage, QPoint(0, 0));
    return cell;
}

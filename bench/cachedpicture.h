#pragma once

// CachedPicture: what a view draws the same way every time (a board, a bezel, the names of
// its rows), drawn once into a pixmap of the view's size and copied from there; drawn again
// only when the view's size or pixel ratio changed.

#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <type_traits>

// Copies onto `area` of the painter's device what `picture` (a QPixmap or a QImage) shows
// there, the picture's top left corner being at `place`. The painter is clipped to `area` for
// the copy: under a paint region of several rectangles Qt's raster engine blends an image pixel
// by pixel, and only under a single rectangle does it copy whole lines.
template <typename Picture>
void copyArea(QPainter &painter, const QRect &area, const Picture &picture, const QPoint &place)
{
    const qreal ratio = picture.devicePixelRatio();
    const QRectF source(QPointF(area.topLeft() - place) * ratio, QSizeF(area.size()) * ratio);
    painter.setClipRect(area);
    if constexpr (std::is_same_v<Picture, QImage>)
        painter.drawImage(area, picture, source);
    else
        painter.drawPixmap(area, picture, source);
    painter.setClipping(false);
}

class CachedPicture {
public:
    // The picture for `view`, drawn by `draw(painter)` over the view's whole rectangle when
    // there is none of the right size yet.
    template <typename Draw>
    const QPixmap &of(const QWidget &view, Draw draw)
    {
        const qreal ratio = view.devicePixelRatioF();
        if (m_pixmap.isNull() || m_pixmap.deviceIndependentSize() != QSizeF(view.size())
            || m_pixmap.devicePixelRatio() != ratio) {
            m_pixmap = QPixmap(view.size() * ratio);
            m_pixmap.setDevicePixelRatio(ratio);
            m_pixmap.fill(view.palette().color(QPalette::Window));
            QPainter painter(&m_pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setFont(view.font());
            draw(painter);
        }
        return m_pixmap;
    }

    // Copies the picture's `area` into the same place of the view.
    template <typename Draw>
    void paint(QPainter &painter, const QWidget &view, const QRect &area, Draw draw)
    {
        copyArea(painter, area, of(view, draw), QPoint(0, 0));
    }

    // Forgets the picture, for a change of what it shows (the palette, the font).
    void clear() { m_pixmap = {}; }

private:
    QPixmap m_pixmap;
};

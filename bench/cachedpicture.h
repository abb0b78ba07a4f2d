#pragma once

// CachedPicture: what a view draws the same way every time (a board, a bezel, the names of
// its rows), drawn once into a pixmap of the view's size and copied from there; drawn again
// only when the view's size or pixel ratio changed.

#include <QPainter>
#include <QPixmap>
#include <QWidget>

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
        const QPixmap &picture = of(view, draw);
        const qreal ratio = picture.devicePixelRatio();
        painter.drawPixmap(area, picture, QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }

    // Forgets the picture, for a change of what it shows (the palette, the font).
    void clear() { m_pixmap = {}; }

private:
    QPixmap m_pixmap;
};

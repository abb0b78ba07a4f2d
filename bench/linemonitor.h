#pragma once

// LineMonitor: the 24 lines of one connector, PA0-PA7, PB0-PB7 and PC0-PC7, each with its
// direction (out: the chip drives it, in: the board does) and its level; a line that the chip
// and the board both drive is marked in red, as a fight that may harm either. The names are
// drawn once; a change repaints only the cells of the lines that changed. Assistive technology
// reads each cell as "CN1 PA3: output, high". A cell's tooltip names its line, with the user's
// own name for it when there is one.

#include "bench/cachedpicture.h"
#include "cards/linelabels.h"
#include "bench/partedwidget.h"

#include <QWidget>

#include <array>

namespace dio::sim {
class SimCard;
}

class LineMonitor : public QWidget, public PartedWidget {
public:
    LineMonitor(const dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    // Repaints the lines whose direction or level changed since the last look.
    void refreshIfChanged();

    QSize sizeHint() const override;

    // Where the cell of line 0-23 is drawn.
    static QRect cellRect(int line);

    // The lines' cells as they show now.
    QList<BoardPart> parts() const override;

    // The user's own names of the card's 48 lines, by channel.
    void setLabels(const dio::LineLabels &labels) { m_labels = labels; }
    // What the tooltip says at `position`: the line under it, or the monitor as a whole.
    QString toolTipAt(QPoint position) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // "output, high", and whether the board drives the line too.
    QString lineState(int line) const;
    // A line's cell as drawn for each look: index 4 * contended + 2 * output + high.
    const QPixmap &cellPicture(bool output, bool high, bool contended);

    const dio::sim::SimCard &m_card;
    int m_connector;
    std::uint32_t m_outputs = 0;
    std::uint32_t m_levels = 0;
    std::uint32_t m_contended = 0;
    dio::LineLabels m_labels;
    CachedPicture m_names;
    std::array<QPixmap, 8> m_cells;
};

#pragma once

// LineMonitor: the 24 lines of one connector, PA0-PA7, PB0-PB7 and PC0-PC7, each with its
// direction (out: the chip drives it, in: the board does) and its level.

#include <QWidget>

namespace dio::sim {
class SimCard;
}

class LineMonitor : public QWidget {
public:
    LineMonitor(const dio::sim::SimCard &card, int connector, QWidget *parent = nullptr);

    // Repaints when a direction or a level changed since the last paint.
    void refreshIfChanged();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const dio::sim::SimCard &m_card;
    int m_connector;
    std::uint32_t m_outputs = 0;
    std::uint32_t m_levels = 0;
};

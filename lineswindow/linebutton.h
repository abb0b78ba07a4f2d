#pragma once

// LineButton: one line of the Lines window, a lamp that shows the line's level and asks for it to
// be toggled when pressed. It is checked while the line is high, so that assistive technology
// tells the level as a toggle's state; a press asks, and the line's level, once read, decides.
// An output lights green, an input amber; a line that the chip and a board both drive has a red
// ring. Focused, it has a frame that stands out from the window's background.

#include <QAbstractButton>

class QPainter;

class LineButton : public QAbstractButton {
    Q_OBJECT

public:
    // The button of a channel, 0-47.
    explicit LineButton(int channel, QWidget *parent = nullptr);

    int channel() const { return m_channel; }

    // Repaints only when something changed; whether it did.
    bool showLine(bool output, bool high, bool contended);

    bool isHigh() const { return m_high; }
    bool isOutput() const { return m_output; }
    bool isContended() const { return m_contended; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void nextCheckState() override;

private:
    void paintFocusFrame(QPainter &painter) const;

    int m_channel;
    bool m_output = false;
    bool m_high = false;
    bool m_contended = false;
};

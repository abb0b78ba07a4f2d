#pragma once

// Shows a window right after another has been drawn for the first time, so that the first
// window's first paint does not wait for the showing of the next.

#include <QObject>

class QWidget;

class ShowAfterFirstPaint : public QObject {
public:
    ShowAfterFirstPaint(QWidget &first, QWidget &next);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget &m_next;
};

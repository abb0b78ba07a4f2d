#include "app/showafterfirstpaint.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

ShowAfterFirstPaint::ShowAfterFirstPaint(QWidget &first, QWidget &next)
    : m_next(next)
{
    first.installEventFilter(this);
}

// The paint event comes before the window's children are drawn and its picture goes to the
// screen; the showing waits for both.
bool ShowAfterFirstPaint::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, &m_next, &QWidget::show);
    }
    return false;
}

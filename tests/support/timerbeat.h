#pragma once

// Whether a second press of a panel's Initialize keeps the beat of its running timer.

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <algorithm>

// Presses `initialize`, waits half an interval, and presses it again. Returns how much later
// than the running beat the timer is then due: about 0 when it kept its beat, about half an
// interval when the second press started it afresh.
inline int lagAfterSecondPress(QTimer *timer, QAbstractButton *initialize)
{
    QElapsedTimer sinceBeat;
    QObject beatWatch;
    QObject::connect(timer, &QTimer::timeout, &beatWatch, [&sinceBeat] { sinceBeat.restart(); });
    QTest::mouseClick(initialize, Qt::LeftButton);
    sinceBeat.start();
    QTest::qWait(timer->interval() / 2);

    const qint64 dueOnBeat = std::max<qint64>(timer->interval() - sinceBeat.elapsed(), 0);
    QTest::mouseClick(initialize, Qt::LeftButton);
    return int(timer->remainingTime() - dueOnBeat);
}

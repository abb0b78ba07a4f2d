#pragma once

// What the benchmarks of a program at rest count: the timer events that Qt delivers and the
// process's wake-ups (voluntary context switches, each one a sleep that ended), and the event
// loop run for a while between two counts.

#include <QApplication>
#include <benchmark/benchmark.h>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <chrono>

// Counts the timer events that reach any object.
class TimerCounter final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (event->type() == QEvent::Timer)
            ++timerEvents;
        return QApplication::notify(receiver, event);
    }

    long timerEvents = 0;
};

// The voluntary context switches of every thread of the process so far.
inline long voluntarySwitches()
{
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
    }
    return total;
}

inline void runEventLoopFor(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}


// The wake-ups and timer events from its making on; report() gives them per second of
// `seconds`, less the one timer that ended the measuring and its wake-up.
class WakeupCount {
public:
    WakeupCount() : m_switches(voluntarySwitches()), m_timerEvents(application().timerEvents) {}

    void report(benchmark::State &state, double seconds) const
    {
        state.counters["wakeups_per_s"] = double(voluntarySwitches() - m_switches - 1) / seconds;
        state.counters["timer_events_per_s"] = double(application().timerEvents - m_timerEvents - 1) / seconds;
    }

private:
    static TimerCounter &application() { return static_cast<TimerCounter &>(*QApplication::instance()); }

    long m_switches;
    long m_timerEvents;
};

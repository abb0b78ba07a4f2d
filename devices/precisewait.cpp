#include "precisewait.h"

#include <cerrno>
#include <ctime>

PreciseWait::PreciseWait(Clock clock, SleepUntil sleepUntil)
    : m_clock(std::move(clock)), m_sleepUntil(std::move(sleepUntil))
{
}

void PreciseWait::wait(int milliseconds)
{
    const Nanoseconds period = std::chrono::milliseconds(milliseconds);
    const Nanoseconds now = m_clock();
    const bool onBeat = m_lastDeadline && now - *m_lastDeadline <= BeatTolerance;
    const Nanoseconds deadline = (onBeat ? *m_lastDeadline : now) + period;
    m_lastDeadline = deadline;
    m_sleepUntil(deadline);
}

PreciseWait::Nanoseconds PreciseWait::monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
}

void PreciseWait::sleepUntilMonotonic(Nanoseconds deadline)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timespec until{time_t(seconds.count()), long((deadline - seconds).count())};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

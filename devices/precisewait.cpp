#include "precisewait.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

PreciseWait::PreciseWait(Clock clock, SleepUntil sleepUntil)
    : m_clock(std::move(clock)), m_sleepUntil(std::move(sleepUntil))
{
}

void PreciseWait::startDelay(int milliseconds)
{
    const Nanoseconds period = std::chrono::milliseconds(milliseconds);
    m_deadline = std::max(m_deadline + period, m_clock() + period - WriteAllowance);
}

void PreciseWait::awaitDue()
{
    reach(m_deadline);
}

void PreciseWait::reach(Nanoseconds deadline)
{
    if (m_clock() < deadline - SpinMargin)
        m_sleepUntil(deadline - SpinMargin);
    while (m_clock() < deadline) {
    }
}

void PreciseWait::waitUntil(Nanoseconds deadline)
{
    PreciseWait().reach(deadline);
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

#include "timing/precisewait.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <utility>

namespace dio::timing {

PreciseWait::PreciseWait(Clock clock, SleepUntil sleepUntil)
    : m_clock(std::move(clock)), m_sleepUntil(std::move(sleepUntil))
{
}

void PreciseWait::startDelay(int milliseconds)
{
    const Nanoseconds period = std::chrono::milliseconds(milliseconds);
    m_longestSpin = period / SpinsPerPeriod;
    const Nanoseconds now = m_clock();
    const Nanoseconds stepStart = m_stepStart ? latestWriteStart(*std::exchange(m_stepStart, std::nullopt), now) : now;
    m_deadline = std::max(m_deadline + period, stepStart + period - WriteAllowance);
}

PreciseWait::Nanoseconds PreciseWait::latestWriteStart(Nanoseconds stepStart, Nanoseconds now)
{
    const Nanoseconds stepTime = now - stepStart;
    const Nanoseconds usual = m_stepTimes.size() > 0 ? m_stepTimes.ranked(m_stepTimes.size() / 2) : stepTime;
    m_stepTimes.add(stepTime);
    return std::max(stepStart, now - usual);
}

void PreciseWait::awaitDue()
{
    reach(m_deadline);
    m_stepStart = m_clock();
}

void PreciseWait::reach(Nanoseconds deadline)
{
    const Nanoseconds now = m_clock();
    const Nanoseconds wake = deadline - std::min(m_margin, m_longestSpin);
    if (now < wake) {
        m_sleepUntil(wake);
        noteWakeUp(wake, m_clock());
    }
    while (m_clock() < deadline) {
    }
}

void PreciseWait::noteWakeUp(Nanoseconds asked, Nanoseconds woke)
{
    m_latenesses.add(std::clamp(woke - asked, Nanoseconds(0), MostLateness));
    // The lateness of the second worst wake-up once there are LatenessSamples, of the worst before.
    const std::size_t samples = m_latenesses.size();
    m_margin = std::max(m_latenesses.ranked(samples - 1 - samples / LatenessSamples) + MarginOverLateness, LeastSpinMargin);
}

void PreciseWait::waitUntil(Nanoseconds deadline)
{
    PreciseWait().reach(deadline);
}

void PreciseWait::sleepUntilMonotonic(Nanoseconds deadline)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline);
    const timespec until{time_t(seconds.count()), long((deadline - seconds).count())};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace dio::timing

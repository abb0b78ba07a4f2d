#include "precisewait.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <utility>

PreciseWait::PreciseWait(Clock clock, SleepUntil sleepUntil)
    : m_clock(std::move(clock)), m_sleepUntil(std::move(sleepUntil))
{
}

void PreciseWait::startDelay(int milliseconds)
{
    const Nanoseconds period = std::chrono::milliseconds(milliseconds);
    m_longestSpin = period / SpinsPerPeriod;
    const Nanoseconds stepStart = m_stepStart ? *std::exchange(m_stepStart, std::nullopt) : m_clock();
    m_deadline = std::max(m_deadline + period, stepStart + period - WriteAllowance);
}

void PreciseWait::awaitDue()
{
    reach(m_deadline);
    m_stepStart = m_clock();
}

void PreciseWait::reach(Nanoseconds deadline)
{
    const Nanoseconds now = m_clock();
    const Nanoseconds wake = deadline - std::min(ordinaryMargin() + extraMargin(now), m_longestSpin);
    if (now < wake) {
        m_sleepUntil(wake);
        noteWakeUp(wake, m_clock());
    }
    while (m_clock() < deadline) {
    }
}

PreciseWait::Nanoseconds PreciseWait::ordinaryMargin() const
{
    return std::clamp(2 * m_usualLateness + MarginOverLateness, LeastSpinMargin, SpinMargin);
}

PreciseWait::Nanoseconds PreciseWait::extraMargin(Nanoseconds now) const
{
    if (m_lateness == Nanoseconds(0))
        return Nanoseconds(0);
    const double halvings = std::chrono::duration<double>(now - m_lateAt) / LatenessHalfLife;
    return Nanoseconds(std::llround(double(m_lateness.count()) * std::exp2(-halvings)));
}

void PreciseWait::noteWakeUp(Nanoseconds asked, Nanoseconds woke)
{
    const Nanoseconds late = std::min(woke - asked, MostLateness);
    if (late <= LateWakeUp)
        m_usualLateness = late >= m_usualLateness ? late : m_usualLateness - (m_usualLateness - late) / UsualLatenessDecay;
    if (late > LateWakeUp && late > extraMargin(woke)) {
        m_lateness = late;
        m_lateAt = woke;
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

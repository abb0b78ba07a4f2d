#pragma once

// PreciseWait: the blocking wait between the steps of a run, to absolute deadlines on the
// monotonic clock (clock_nanosleep with TIMER_ABSTIME).
//
// Each wait of a run ends its number of milliseconds after the previous wait ended, not after
// it was called, so the time the caller spends between two waits (its device calls, the
// wake-up) does not stretch the period: seven steps at 5 ms take 35 ms, not more.
// A wait called later than BeatTolerance after the last deadline starts a new run from now
// instead: a pause (a stop, the program busy painting between two ticks) is never made up
// with shorter steps, which a motor could not follow. So no step is ever shorter than its
// delay by more than BeatTolerance.

#include <chrono>
#include <functional>
#include <optional>

class PreciseWait {
public:
    using Nanoseconds = std::chrono::nanoseconds;
    using Clock = std::function<Nanoseconds()>;
    using SleepUntil = std::function<void(Nanoseconds deadline)>;

    // Tests pass a clock and a sleep of their own, so that nothing sleeps.
    explicit PreciseWait(Clock clock = monotonicNow, SleepUntil sleepUntil = sleepUntilMonotonic);

    static constexpr Nanoseconds BeatTolerance = std::chrono::microseconds(250);

    void wait(int milliseconds);

    static Nanoseconds monotonicNow();
    // Blocks until the monotonic clock reaches `deadline`; a signal does not cut it short.
    static void sleepUntilMonotonic(Nanoseconds deadline);

private:
    Clock m_clock;
    SleepUntil m_sleepUntil;
    std::optional<Nanoseconds> m_lastDeadline;
};

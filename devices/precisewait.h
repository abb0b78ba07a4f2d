#pragma once

// PreciseWait: the blocking wait between the steps of a run, to absolute deadlines on the
// monotonic clock (clock_nanosleep with TIMER_ABSTIME).
//
// The waits of a run keep a beat: each is due its number of milliseconds after the previous
// one was due, not after it was called, so the time the caller spends between two waits (its
// device calls, the wake-up) does not stretch the period: seven steps at 5 ms take 35 ms, not
// more. When the run has fallen behind its beat (a late wake-up, the program painting between
// two ticks) it catches up by at most MaxCatchUp per step: no step is ever shorter than its
// delay by more than that, since a motor cannot follow a burst of short steps. A run further
// behind than PauseAfter has been paused (stopped and started again, or the program busy), and
// its beat starts afresh from now instead of being made up.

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

    static constexpr Nanoseconds MaxCatchUp = std::chrono::microseconds(250);
    static constexpr Nanoseconds PauseAfter = std::chrono::milliseconds(20);

    void wait(int milliseconds);

    static Nanoseconds monotonicNow();
    // Blocks until the monotonic clock reaches `deadline`; a signal does not cut it short.
    static void sleepUntilMonotonic(Nanoseconds deadline);

private:
    Clock m_clock;
    SleepUntil m_sleepUntil;
    std::optional<Nanoseconds> m_beat; // when the last wait was due
};

#pragma once

// PreciseWait: the blocking wait between the steps of a run, to absolute deadlines on the
// monotonic clock.
//
// The waits of a run keep a beat: each is due its number of milliseconds after the previous
// one was due, not after it was called, so the time the caller spends between two waits (its
// device call, the wake-up) does not stretch the period: seven steps at 5 ms take 35 ms, not
// more. But a wait never ends sooner than its delay after the write before it, taken as its
// call less WriteAllowance: a step that came late (a late wake-up, the program busy between
// two ticks) is never made up with a short one, which a motor at the edge of its pull-in rate
// would lose. The beat goes on from that later deadline.
//
// The rate comes from waking on time instead: a sleep overshoots by the kernel's timer slack
// and the wake-up latency (80-110 us on a busy machine), so each wait sleeps (clock_nanosleep
// with TIMER_ABSTIME) to SpinMargin before its deadline and spins the last stretch on the clock.

#include <chrono>
#include <functional>

class PreciseWait {
public:
    using Nanoseconds = std::chrono::nanoseconds;
    using Clock = std::function<Nanoseconds()>;
    using SleepUntil = std::function<void(Nanoseconds deadline)>;

    // Tests pass a clock and a sleep of their own, so that nothing sleeps.
    explicit PreciseWait(Clock clock = monotonicNow, SleepUntil sleepUntil = sleepUntilMonotonic);

    // The time a write may take before the wait after it is called: the most by which a step
    // may come short of its delay.
    static constexpr Nanoseconds WriteAllowance = std::chrono::microseconds(10);
    static constexpr Nanoseconds SpinMargin = std::chrono::microseconds(300);

    void wait(int milliseconds);

    // Sleeps to SpinMargin before `deadline` and spins the rest: never returns before it, and
    // rarely more than a few microseconds after.
    void reach(Nanoseconds deadline);

    // reach() on the monotonic clock.
    static void waitUntil(Nanoseconds deadline);

    static Nanoseconds monotonicNow();
    // Blocks until the monotonic clock reaches `deadline`; a signal does not cut it short.
    static void sleepUntilMonotonic(Nanoseconds deadline);

private:
    Clock m_clock;
    SleepUntil m_sleepUntil;
    Nanoseconds m_deadline{0}; // when the last wait was due
};

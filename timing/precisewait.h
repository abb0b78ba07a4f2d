#pragma once

// PreciseWait: the pace of the steps of a run, to absolute deadlines on the monotonic clock.
//
// Before each step the caller waits until it is due (awaitDue), and after it starts its delay
// (startDelay); whatever it does in between runs within the delay instead of adding to it. The
// delay counts from the step's start, the moment awaitDue let it through: the step's own time
// (the write, and its line in a trace) runs within the delay too, rather than pushing every
// later step back by as much. The steps of a run keep a beat: each is due its delay after the
// previous one was due, not after the previous one was made, so the time the caller spends on a
// step (its device call, the wake-up) does not stretch the period: seven steps at 5 ms take
// 35 ms, not more. But a step is never due sooner than its delay after the step before it, taken
// as the delay's start less WriteAllowance: a step that came late (a late wake-up, the program
// busy for longer than the delay) is never made up with a short one, which a motor at the edge
// of its pull-in rate would lose. The beat goes on from that later time. A step that takes
// longer than usual from its start to startDelay (the median of its last StepTimeSamples) may
// have had its write held up (the processor taken away between the start and the write), so
// its delay counts from its usual time before startDelay instead: the write made late does not
// make the next step short.
//
// The rate comes from waking on time instead: a sleep overshoots by the kernel's timer slack
// and the wake-up latency (80-110 us on a busy machine), so each wait sleeps (clock_nanosleep
// with TIMER_ABSTIME) to a margin before its deadline and spins the last stretch on the clock.
// The margin is what this thread's wake-ups call for: the lateness that all but the worst one
// of its last LatenessSamples wake-ups stayed within (all of them, before there are as many),
// and MarginOverLateness more, at least LeastSpinMargin; SpinMargin before the first.
// A margin that covered every wake-up would spin most of each delay on a machine whose
// sleeping processor wakes milliseconds late now and then (a virtual machine's was seen to,
// 1 to 5 ms, a few times a second), to save one step in hundreds from coming late. This one
// spins what the usual wake-ups need, and widens as soon as late ones are more than one in a
// few hundred (a burst of them, a loaded machine), for as long as they stay among the last
// LatenessSamples. A thread that wakes on time (real-time scheduling, no timer slack) spins
// little. The steps of a run spin at most half their delay: the thread sleeps in each, which
// keeps a real-time thread within the time that it may run without blocking, and leaves the
// processor to others for half the delay even at 1 ms.

#include "base/clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>

namespace dio::timing {

// The last N times noted, and their rank order.
template<std::size_t N>
class RecentTimes {
public:
    void add(std::chrono::nanoseconds time)
    {
        m_times[m_added % N] = time;
        ++m_added;
    }
    std::size_t size() const { return std::min(m_added, N); }
    // The one that `rank` others are shorter than, 0 <= rank < size().
    std::chrono::nanoseconds ranked(std::size_t rank) const
    {
        std::array<std::chrono::nanoseconds, N> sorted = m_times;
        std::nth_element(sorted.begin(), sorted.begin() + rank, sorted.begin() + size());
        return sorted[rank];
    }

private:
    std::array<std::chrono::nanoseconds, N> m_times{}; // a ring
    std::size_t m_added = 0;
};

class PreciseWait {
public:
    using Nanoseconds = std::chrono::nanoseconds;
    using Clock = std::function<Nanoseconds()>;
    using SleepUntil = std::function<void(Nanoseconds deadline)>;

    // Tests pass a clock and a sleep of their own, so that nothing sleeps.
    explicit PreciseWait(Clock clock = dio::monotonicNow, SleepUntil sleepUntil = sleepUntilMonotonic);

    // The most by which a step may come short of its delay: the time from awaitDue's return to
    // the card, which the delay counts from, is far less.
    static constexpr Nanoseconds WriteAllowance = std::chrono::microseconds(10);
    static constexpr std::size_t StepTimeSamples = 64;
    static constexpr Nanoseconds SpinMargin = std::chrono::microseconds(300);
    static constexpr Nanoseconds LeastSpinMargin = std::chrono::microseconds(60);
    static constexpr Nanoseconds MarginOverLateness = std::chrono::microseconds(20);
    static constexpr std::size_t LatenessSamples = 256;
    // The most that one wake-up counts as late: a pause of the whole machine is not a wake-up's.
    static constexpr Nanoseconds MostLateness = std::chrono::milliseconds(10);
    // A step's spin is at most its delay divided by this.
    static constexpr int SpinsPerPeriod = 2;

    // Starts the delay after a step: the next one is due `milliseconds` after the step's start
    // (the return of the awaitDue before it; without one, now), and not before the beat.
    void startDelay(int milliseconds);
    // Blocks until the step after the last delay started is due; at once if it already is.
    // The step starts when this returns.
    void awaitDue();
    // When the next step is due.
    Nanoseconds due() const { return m_deadline; }

    // Sleeps to the spin margin before `deadline` and spins the rest: never returns before
    // it, and rarely more than a few microseconds after.
    void reach(Nanoseconds deadline);
    // The reach()es that follow wait about `period` each: they spin at most a SpinsPerPeriod-th
    // of it, as the steps of a run do, and sleep the rest.
    void waitsOf(Nanoseconds period) { m_longestSpin = period / SpinsPerPeriod; }

    // reach() on the monotonic clock.
    static void waitUntil(Nanoseconds deadline);

    // Blocks until the monotonic clock reaches `deadline`; a signal does not cut it short.
    static void sleepUntilMonotonic(Nanoseconds deadline);

private:
    // When the step that started at `stepStart` and ended at `now` made its write at the latest,
    // as far as its usual time tells.
    Nanoseconds latestWriteStart(Nanoseconds stepStart, Nanoseconds now);
    void noteWakeUp(Nanoseconds asked, Nanoseconds woke);

    Clock m_clock;
    SleepUntil m_sleepUntil;
    Nanoseconds m_deadline{0}; // when the next step is due
    std::optional<Nanoseconds> m_stepStart; // of the step that awaitDue let through last
    RecentTimes<StepTimeSamples> m_stepTimes;   // from a step's start to startDelay
    RecentTimes<LatenessSamples> m_latenesses;  // of the wake-ups
    Nanoseconds m_margin = SpinMargin;                        // that they call for
    Nanoseconds m_longestSpin = Nanoseconds::max(); // of a step, once a delay has started
};

} // namespace dio::timing

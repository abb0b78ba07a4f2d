#pragma once

// The loopback check of a card's 48 lines. A loopback cable joins line n of CN1 to line n of
// CN2, so each connector in turn drives its 24 lines and the other reads them back:
//
//   for CN1 driving and CN2 reading, then the reverse, twice each (walking ones, walking zeros):
//     1. the driving side all inputs, the reading side all outputs, set to the level opposite
//        to what the walk mostly drives: high before walking ones, low before walking zeros;
//     2. the reading side all inputs, then the driving side all outputs (never both sides
//        outputs at once: two outputs on one wire fight);
//     3. each of the 24 patterns of the walk on the driving side, the reading side read back.
//   At the end both 8255s are all inputs, their power-on state, so that nothing stays driven.
//
// Step 1 tells an open line from a stuck one: a line that nothing reaches keeps what its own
// side last put on it, so it reads high through walking ones and low through walking zeros.
//
// A line's result is that of the line driving it: row n of CN1 tells what CN2 read while CN1
// drove, row n of CN2 the reverse. A broken wire of the cable fails both of its lines.
//
// The check can be run again and again (CheckRuns) to catch a line that fails now and then, such
// as a loose contact: one that fails in some runs only is reported as intermittent.
//
// A line's time is that of the patterns that walked it (its walking one and its walking zero,
// each written and read back); the check's time runs from its opening of the card to its end.

#include "base/clock.h"
#include "cards/card.h"
#include "cards/linelabels.h"

#include <array>
#include <functional>
#include <string>

namespace dio {

struct LineResult {
    enum class Verdict { Passes, StuckAt0, StuckAt1, Open, ShortedTo, Intermittent };

    Verdict verdict = Verdict::Passes;
    int partner = -1; // for ShortedTo: the channel on the same connector that this line follows
    int failedRuns = 0; // for Intermittent: failed in this many of `runs` runs
    int runs = 0;

    bool passes() const { return verdict == Verdict::Passes; }
    bool operator==(const LineResult &) const = default;
};

struct CardCheckReport {
    enum class Outcome { Completed, NotOpened, CallFailed };

    Outcome outcome = Outcome::Completed;
    std::string failedCall; // for CallFailed: the call, as the trace names it, and its arguments
    std::array<LineResult, ChannelCount> lines{};
    std::array<Nanoseconds, ChannelCount> lineTimes{};
    Nanoseconds time{};

    int failingLines() const;
};

using Clock = std::function<Nanoseconds()>;

// Opens the card and runs the check on it; every call goes through `card`. The times are read
// from `clock`.
CardCheckReport checkCard(Card &card, const Clock &clock = monotonicNow);

// The completed runs of a repeated check, gathered into one report.
class CheckRuns {
public:
    void add(const CardCheckReport &run);

    int count() const { return m_runs; }

    // Each line as the runs found it: passing when it passed every run, with the verdict of its
    // first failure when it failed every run, Intermittent when it failed in some runs only; the
    // times of all the runs together.
    CardCheckReport report() const;

private:
    int m_runs = 0;
    std::array<Nanoseconds, ChannelCount> m_lineTimes{};
    Nanoseconds m_time{};
    std::array<LineResult, ChannelCount> m_firstFailures{};
    std::array<int, ChannelCount> m_failedRuns{};
};

// "passes", "stuck at 0", "stuck at 1", "open (never follows)", "shorted to channel 9",
// "fails 3 of 50". An active-low line's stuck level is its user's, with the wire's:
// "stuck at 0 (active-low: high on the wire)".
std::string describe(const LineResult &result, bool activeLow = false);

// For a completed check: one row per line (connector, port, bit, channel, result) and a
// summary line; the active-low lines' stuck levels as describe() tells them.
std::string formatReport(const CardCheckReport &report, const ActiveLowLines &activeLow = {});

} // namespace dio

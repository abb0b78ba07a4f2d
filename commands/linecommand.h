#pragma once

// zoblet-dio --direction, --set, --get and --watch: the card's lines from a shell, without any
// window. In one run, in this order:
//   --direction GROUP=in|out   sets a group's direction (CN1.PA, CN1.PB, CN1.PCL, CN1.PCH; a
//                              whole CN1.PC is both halves), writing the chip's other outputs back
//   --set NAME=VALUE           writes a line (0 or 1), a port or a half of port C; with
//                              --hold-period, each set is held at least that long before
//                              the next step, and --toggle then flips the set lines after
//                              each of its periods in turn, repeating unless the last is 0
//   --get NAME                 prints a line's level (0 or 1), a port's or half's in hex
//   --watch NAME               prints every edge of the lines until a count of events, an idle
//                              time, a reader gone or an ending signal ends it; with the
//                              stepper's real-time scheduling while it polls, and nothing
//                              printed when quiet
//
// The active-low lines (LineRequest::activeLow) are read, set and watched inverted: a 1 set
// drives such a line low, and its rising edge is the line going low.
//
// Nothing is driven before everything asked for was checked against the card's directions: a
// set of a line that stays an input is refused with the --direction that would allow it. On a
// real card the first drive is asked about, as the card check does (`confirmed`, --yes, skips
// the question; without a terminal it is refused). What --direction and --set change stays as
// it is when the program ends: that is what they are for. The ending signals wait until they
// have changed all they were asked to, cutting the hold periods short; they end toggles that
// repeat where they are, and bring a sequence that ends to its end at once (only whether it
// toggles an odd number of times is left). A card that fails midway has what was changed put
// back as it was. The waits of timed sets sleep to shortly before their deadline and spin the
// rest, as the stepper's steps do, with the real-time scheduling that `realtime` gives.
//
// The card is opened as it is (nothing changes by opening it) and, a real one, held with
// comedi_lock for the run.
//
// Exit statuses: 0 done (a watch ended by its count of events, its idle time, or a reader of
// its output that went away), 1 an output or file could not be written, 2 refused (a bad name,
// a set of an input, not confirmed), 3 the card did not open or stopped answering, 128 + N an
// ending signal N ended the command after the step under way (the changes asked for made, or
// what a watch saw printed), its record whole; a signal ends a watch that waits for a reader
// of its output at once.
//
// Plain C++ without Qt, so that the test machine of the real comedi stack runs it as it is.

#include "cards/lines/cardlines.h"
#include "cards/comedi/comedicard.h"
#include "commands/commandcard.h"
#include "cards/lines/linenames.h"
#include "cards/lines/linewatch.h"
#include "commands/watchformat.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace dio {
class Trace;
}

// The line options as given: NAME or NAME=VALUE each.
struct LineArguments {
    std::vector<std::string> directions = {};
    std::vector<std::string> sets = {};
    std::vector<std::string> gets = {};
    std::vector<std::string> watches = {};

    bool empty() const { return directions.empty() && sets.empty() && gets.empty() && watches.empty(); }
};

struct LineRequest {
    std::string device = "sim";
    std::optional<dio::comedi::ComediCard::Subdevices> subdevices = {};
    bool confirmed = false; // --yes
    std::vector<std::pair<dio::lines::Group, dio::lines::Direction>> directions = {};
    std::vector<std::pair<dio::lines::LineSpan, unsigned>> sets = {};
    dio::Nanoseconds holdPeriod{0};                   // the least time after each set
    std::vector<dio::Nanoseconds> togglePeriods = {}; // between toggles; a last one of 0 ends them
    std::vector<dio::lines::LineSpan> gets = {};
    std::vector<int> watched = {}; // channels, each once, in the order asked
    dio::lines::WatchSettings watch = {};
    std::string format = defaultWatchFormat();
    bool quiet = false; // the watch prints nothing: its events and its summary
    std::string vcdFile = {};
    dio::lines::LineNames names = {};
    // The lines whose level is told and set inverted, by chip: the names file's active-low
    // lines, or every line with --active-low.
    dio::ActiveLowLines activeLow = {};
    RealtimeHooks realtime = {};

    bool drives() const { return !directions.empty() || !sets.empty(); }
    bool timed() const { return holdPeriod.count() > 0 || !togglePeriods.empty(); }
    // The bits of a value of `span` whose lines are active-low: a value read or set is turned
    // over by them.
    unsigned activeLowBits(dio::lines::LineSpan span) const
    {
        return (activeLow[std::size_t(span.device)] >> span.first) & span.maxValue();
    }
};

// Fills the request's directions, sets, gets and watched lines from `arguments`, taking names
// from `request.names`; false with `error`, one line, for an argument that names no line or
// group, or a value that is none or does not fit.
bool resolveLineArguments(const LineArguments &arguments, LineRequest &request, std::string &error);

// Runs the request on the card it names; a real card is reached through `calls` (comedilib's
// when none is given). Calls go into `trace`, when there is one, under the window name
// "commandLine".
int runLineCommand(const LineRequest &request, dio::Trace *trace, const CommandConsole &console,
                   std::unique_ptr<dio::comedi::ComediCalls> calls = nullptr);

// The same on a card made already, whose lines on what went wrong are in `said`.
int runLineCommand(const LineRequest &request, CommandCard &card, const std::vector<std::string> &said,
                   dio::Trace *trace, const CommandConsole &console);

// The steps of a line command on a card that is open (`card`, traced or not, is `checked`'s),
// which the interactive mode takes one command at a time. Each says on the console, in one line,
// what went wrong.

// Makes the request's directions, sets and toggles, asking first on a real card unless the
// request is `confirmed`; a change that fails midway has what was changed taken back. Done, or
// the status that the command ends with.
dio::ExitStatus runDrives(const LineRequest &request, dio::Card &card, dio::lines::CardLines &lines,
                          const CommandCard &checked, const std::vector<std::string> &said,
                          const CommandConsole &console);
// Watches the request's lines, printing each event on the console's output, until the watch
// ends; says how it went, and returns the exit code that the command ends with.
int runWatch(const LineRequest &request, dio::Card &card, const CommandCard &checked,
             const std::vector<std::string> &said, dio::VcdWriter *record, const CommandConsole &console);
// A line's value as 0 or 1, a half port's as one hex digit, a port's as two.
std::string shownValue(dio::lines::LineSpan span, unsigned value);
// Sleeps until `deadline` on the monotonic clock, or until an ending signal comes.
void sleepUnlessEnded(dio::Nanoseconds deadline);

#pragma once

// What the headless commands (--check-card, --get, --set, --direction, --watch) share: the
// console they talk on, the card they run on, the question asked before a real card's lines are
// driven, and the ending signals held back while they are. Plain C++ without Qt.

#include "base/endingsignals.h"
#include "base/exitstatus.h"
#include "cards/card.h"
#include "cards/comedi/comedicalls.h"
#include "cards/comedi/comedicard.h"
#include "cards/linelabels.h"
#include "cards/lineobserver.h"
#include "cards/vcdwriter.h"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct CommandConsole {
    std::FILE *in;    // where the answer comes from
    std::FILE *out;   // what the command prints: standard output, as a failed write to it is told
    std::FILE *err;   // the question and the error lines
    bool interactive; // `in` and `err` are a terminal that a user reads and answers on
};

// "zoblet-dio: LINE" on the console's error stream.
void say(const CommandConsole &console, const std::string &line);

// Writes `text` to the console's standard output and flushes it: 0, or the error it met. A
// reader that does not read keeps it waiting only until an ending signal comes (EINTR), however
// long the text; once one came, it writes nothing more.
int writeOut(const CommandConsole &console, const std::string &text);
// "zoblet-dio: standard output: cannot write: REASON" on the console; nothing for a write that
// an ending signal cut short, since the command ends for the signal.
void sayNotWritten(const CommandConsole &console, int error);

// True for an answer that agrees: one whose first word is "y" or "yes", in any case.
bool agrees(std::string_view answer);

// Asks on the terminal whether to go on, after `warning` (one sentence, without its full stop);
// refused, with a line saying how to go on anyway, when there is no terminal to ask on. `notDone`
// is what the user is told when the answer is no ("check not run").
bool confirmDriving(const std::string &warning, const std::string &question, const std::string &notDone,
                    const CommandConsole &console);

// Real-time scheduling for the thread that keeps a command's time (a watch's polls, the waits of
// timed sets): begin() asks for it and returns why it was refused ("" when granted), end() gives
// it back. The program hands in the stepper's (timing/realtimescheduling.h); without it, the
// command keeps normal scheduling and says nothing of it.
struct RealtimeHooks {
    std::function<std::string()> begin;
    std::function<void()> end;
};

// The card a command runs on: on the simulated card, the one that a running zoblet-dio serves,
// or else one of the command's own with a loopback cable joining CN1 to CN2; or a real card
// through comedi, whose lines on what went wrong are kept in `said`.
struct CommandCard {
    std::unique_ptr<dio::Card> card;
    dio::LineObservers &observers;
    std::string name; // as messages show it: "the simulated card", "/dev/comedi0"
    bool simulated;
    std::string note = {}; // one line for the user before the command runs: which card it reaches
    // Locks the card against other programs' drives for as long as it lives, where opening it
    // does not (the served simulated card, whose panels it keeps from initializing it); "" when
    // done, or why not. None where there is nothing to lock or opening it locks already.
    std::function<std::string()> lock = {};
};

CommandCard makeCommandCard(const std::string &device,
                            std::optional<dio::comedi::ComediCard::Subdevices> subdevices,
                            std::unique_ptr<dio::comedi::ComediCalls> calls, std::vector<std::string> &said);

// The line record that --vcd FILE asks for, of the command's card, into `record`; none when
// `path` is empty. False, having said why, when it cannot be made.
bool startRecord(const std::string &path, const CommandCard &card, const dio::LineLabels &labels,
                 const CommandConsole &console, std::unique_ptr<dio::VcdWriter> &record);

// One line: the card's own lines on what went wrong (`ifSilent` when it said none), then what
// became of the command.
std::string outcomeLine(const std::vector<std::string> &said, const std::string &ifSilent, const std::string &outcome);

// While it lives, an ending signal (Ctrl-C, Ctrl-\, a hang-up, a termination) is noted rather
// than ending the program at once: the command ends what it does in order, the lines it drives
// left as they should be and its record whole, and ends with 128 + the signal's number. The
// first signal is the one kept (dio::firstEndingSignal()); a wait that it breaks off fails with
// EINTR.
class EndingSignalsNoted {
public:
    EndingSignalsNoted();
    // The signals take their earlier action again.
    ~EndingSignalsNoted();
    EndingSignalsNoted(const EndingSignalsNoted &) = delete;
    EndingSignalsNoted &operator=(const EndingSignalsNoted &) = delete;

private:
    dio::EndingSignalActions m_before;
};

// `status`, or 128 + the number of the ending signal that came.
int unlessEnded(dio::ExitStatus status);

// Runs `run` with the ending signals held back, so that what it drives is left as it should be;
// one that came meanwhile takes effect after.
template <typename Run>
auto runUninterrupted(Run run)
{
    const sigset_t stopping = dio::endingSignalSet();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stopping, &before);
    auto result = run();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

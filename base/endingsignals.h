#pragma once

// The signals with which a user or the system ends the program: a kill (SIGTERM), Ctrl+C
// (SIGINT), a closed terminal (SIGHUP) and Ctrl+\ (SIGQUIT). Whatever drives the card takes
// each of them as a request to leave the outputs off first.
//
// Whoever runs (the windows, the ending guard that stands by while they show, a command), they
// are caught by one handler, which does only what a handler may and takes one signal at a time
// (another waits until it has returned):
//   - it keeps the first signal's number, for a loop that looks between its steps, and a wait
//     that the signal breaks off (EINTR) ends for it;
//   - it writes the first signal's number into the pipe that the catch names, for an event loop
//     that watches the pipe's read end;
//   - it writes each signal's number into the ending guard's pipe while a guard listens;
//   - a later signal is only noted, or, when the catch asks for it, ends the program at once
//     with 128 + its number: the guard does that when one listens, switching the outputs off
//     first, and the handler itself when none does.

#include <array>
#include <csignal>

#include <signal.h>

namespace dio {

class SignalPipe;

inline constexpr std::array<int, 4> EndingSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// The ending signals as a set, for a signal mask.
sigset_t endingSignalSet();

struct EndingSignalCatch {
    const SignalPipe *firstSignalPipe = nullptr; // told of the first signal, when given
    bool laterSignalEndsProgram = false;
    // A call that a signal breaks off goes on after the handler (SA_RESTART), rather than
    // failing with EINTR.
    bool restartCalls = false;
};

using EndingSignalActions = std::array<struct sigaction, EndingSignals.size()>;

// From now on the ending signals are caught as `how` says, one catch at a time, and no signal
// has come yet. Returns what they did before.
EndingSignalActions catchEndingSignals(const EndingSignalCatch &how);
// The ending signals do what `actions` say again.
void restoreEndingSignals(const EndingSignalActions &actions);

// The number of the first ending signal since they were caught, or 0.
const volatile std::sig_atomic_t &firstEndingSignal();

// Each ending signal is written into `pipe` from now on; nullptr: no guard listens any more.
void setEndingGuardPipe(const SignalPipe *pipe);
// Async-signal-safe: writes `number` into the guard's pipe; false when no guard listens.
bool tellEndingGuard(int number);

} // namespace dio

#include "base/endingsignals.h"

#include "base/exitstatus.h"
#include "base/signalpipe.h"

#include <atomic>

#include <unistd.h>

namespace dio {

namespace {

volatile std::sig_atomic_t firstSignal = 0;
std::atomic<const SignalPipe *> firstSignalPipe{nullptr};
std::atomic<bool> laterSignalEndsProgram{false};
std::atomic<const SignalPipe *> guardPipe{nullptr};
static_assert(std::atomic<const SignalPipe *>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler reads them");

// The handler blocks the other ending signals while it runs, so that the first signal is never
// taken for a later one, nor the reverse.
extern "C" void onEndingSignal(int number)
{
    if (firstSignal == 0) {
        firstSignal = number;
        if (const SignalPipe *pipe = firstSignalPipe.load())
            pipe->send(static_cast<unsigned char>(number));
        tellEndingGuard(number);
        return;
    }
    if (!tellEndingGuard(number) && laterSignalEndsProgram)
        ::_exit(endedBySignal(number));
}

} // namespace

sigset_t endingSignalSet()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int number : EndingSignals)
        sigaddset(&signals, number);
    return signals;
}

EndingSignalActions catchEndingSignals(const EndingSignalCatch &how)
{
    firstSignal = 0;
    firstSignalPipe = how.firstSignalPipe;
    laterSignalEndsProgram = how.laterSignalEndsProgram;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    action.sa_mask = endingSignalSet();
    action.sa_flags = how.restartCalls ? SA_RESTART : 0;
    EndingSignalActions before{};
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        ::sigaction(EndingSignals[i], &action, &before[i]);
    return before;
}

void restoreEndingSignals(const EndingSignalActions &actions)
{
    for (std::size_t i = 0; i < EndingSignals.size(); ++i)
        ::sigaction(EndingSignals[i], &actions[i], nullptr);
}

const volatile std::sig_atomic_t &firstEndingSignal()
{
    return firstSignal;
}

void setEndingGuardPipe(const SignalPipe *pipe)
{
    guardPipe = pipe;
}

bool tellEndingGuard(int number)
{
    const SignalPipe *pipe = guardPipe.load();
    if (!pipe)
        return false;
    pipe->send(static_cast<unsigned char>(number));
    return true;
}

} // namespace dio

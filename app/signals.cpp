#include "signals.h"

#include "endingguard.h"
#include "endingsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
std::atomic<int> firstSignal{0};

// The first signal goes to the event loop and to the ending guard, which waits for the loop's
// orderly close; a second one makes the guard act at once, or ends the program without one.
extern "C" void onTerminationSignal(int number)
{
    if (firstSignal.exchange(number) != 0) {
        if (!EndingGuard::signalArrived(number))
            _exit(128 + number);
        return;
    }
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
    EndingGuard::signalArrived(number);
}

} // namespace

int TerminationSignals::installHandlers()
{
    if (signalPipe[0] < 0 && ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    firstSignal = 0;
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : EndingSignals)
        ::sigaction(number, &action, nullptr);
    return signalPipe[0];
}

void TerminationSignals::restoreDefaults()
{
    for (int number : EndingSignals)
        std::signal(number, SIG_DFL);
}

TerminationSignals::TerminationSignals(std::function<void()> closeShownPanel)
    : m_closeShownPanel(std::move(closeShownPanel))
{
    const int readEnd = installHandlers();
    if (readEnd < 0)
        return;
    m_notifier = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::takeSignal);
}

TerminationSignals::~TerminationSignals()
{
    restoreDefaults();
}

void TerminationSignals::takeSignal()
{
    unsigned char number = 0;
    if (::read(signalPipe[0], &number, 1) != 1)
        return;
    m_notifier->setEnabled(false);
    m_closeShownPanel();
    QCoreApplication::exit(128 + number);
}

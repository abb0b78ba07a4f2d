#include "app/signals.h"

#include "base/endingsignals.h"
#include "base/exitstatus.h"
#include "base/signalpipe.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

namespace {

// The first signal goes to the event loop through this pipe, and to the ending guard, which
// waits for the loop's orderly close; a second one makes the guard act at once, or ends the
// program without one.
dio::SignalPipe signalPipe;

} // namespace

int TerminationSignals::installHandlers()
{
    if (!signalPipe.open())
        return -1;
    dio::catchEndingSignals({.firstSignalPipe = &signalPipe, .laterSignalEndsProgram = true, .restartCalls = true});
    return signalPipe.readEnd();
}

void TerminationSignals::restoreDefaults()
{
    for (int number : dio::EndingSignals)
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
    if (signalPipe.receive(number) != 1)
        return;
    m_notifier->setEnabled(false);
    m_closeShownPanel();
    QCoreApplication::exit(dio::endedBySignal(number));
}

#pragma once

// TerminationSignals: the ending signals (a kill, Ctrl+C or Ctrl+\ in the terminal, a closed
// terminal) end the program as an operator would: the panel that shows runs its own close
// path, then the program quits with the conventional status, 128 + the signal's number.
//
// The handler does only what a handler may: it writes the signal's number into a pipe, which
// the event loop watches with a QSocketNotifier, and tells the EndingGuard, which switches the
// outputs off itself if the event loop does not end the program in time. A second signal
// before the program has ended (a close path that hangs on a card) ends it at once, with that
// signal's status, through the guard when one runs.

#include <QObject>

#include <functional>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // From now on, each of the ending signals runs `closeShownPanel` and quits the event loop.
    explicit TerminationSignals(std::function<void()> closeShownPanel);
    // The signals take their default action again.
    ~TerminationSignals() override;

    // The handlers alone, without the event loop: returns the pipe's end from which each
    // signal's number can be read as one byte, or -1 when no pipe could be made.
    static int installHandlers();
    static void restoreDefaults();

private:
    void takeSignal();

    std::function<void()> m_closeShownPanel;
    QSocketNotifier *m_notifier = nullptr;
};

#pragma once

// SignalPipe: how a signal's handler tells a thread or an event loop of a signal. A handler may
// do little, but write(2) is one of the things it may do: it writes the signal's number, one
// byte, into the pipe, and the listener watches the read end its own way (a socket notifier,
// poll) and reads it there. Both ends are non-blocking, so that a handler never waits on a full
// pipe, and closed on exec.

#include <sys/types.h>

namespace dio {

class SignalPipe {
public:
    // Makes the pipe, unless it is made already; false, with errno, when it cannot be made.
    bool open();
    // -1 until the pipe is made.
    int readEnd() const { return m_ends[0]; }

    // Async-signal-safe: writes `byte` into the pipe, leaving errno as it was.
    void send(unsigned char byte) const;
    // Reads the next byte, as read(2) does: 1; 0 once the write end is closed; -1 with errno,
    // EAGAIN when no byte waits.
    ssize_t receive(unsigned char &byte) const;

private:
    int m_ends[2] = {-1, -1};
};

} // namespace dio

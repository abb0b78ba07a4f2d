/*
 * Wraps a non-blocking, close-on-exec pipe that carries single bytes from a signal handler to a
 * listener.
 */
#include "base/signalpipe.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace dio {

bool SignalPipe::open()
{
    return m_ends[0] >= 0 || ::pipe2(m_ends, O_CLOEXEC | O_NONBLOCK) == 0;
}

void SignalPipe::send(unsigned char byte) const
{
    // The handler may have interrupted code that is about to read errno, so a failed write must
    // not show there.
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t written = ::write(m_ends[1], &byte, 1);
    errno = savedErrno;
}

ssize_t SignalPipe::receive(unsigned char &byte) const
{
    return ::read(m_ends[0], &byte, 1);
}

} // namespace dio

#include "base/boundedwrite.h"

#include "base/endingsignals.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace dio {

bool awaitReady(int fd, short events, Deadline deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline != Deadline::max()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Deadline::clock::now());
            timeout = int(std::clamp<long long>(left.count(), 0, INT_MAX));
        }
        pollfd ready{fd, events, 0};
        const int count = ::poll(&ready, 1, timeout);
        if (count > 0)
            return true;
        if (count == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

int writeWithin(int fd, std::string_view text, std::chrono::milliseconds patience)
{
    const Deadline deadline = Deadline::clock::now() + patience;
    while (!text.empty()) {
        if (!awaitReady(fd, POLLOUT, deadline))
            return ETIMEDOUT;
        // Once poll says a pipe has room, a write of at most PIPE_BUF bytes does not block.
        const ssize_t written = ::write(fd, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN)
                continue;
            return errno;
        }
        text.remove_prefix(std::size_t(written));
    }
    return 0;
}

// It waits for room only in ppoll(), which alone lets the ending signals through, so that one
// that comes while the reader does not read ends the wait: a blocking write of more than a pipe
// takes at once would go on with the rest after the signal's handler ran.
int writeUnlessEnded(int fd, std::string_view text)
{
    const sigset_t ending = endingSignalSet();
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    int error = 0;
    while (!text.empty() && error == 0) {
        if (firstEndingSignal() != 0) {
            error = EINTR;
            break;
        }
        pollfd room{fd, POLLOUT, 0};
        if (::ppoll(&room, 1, nullptr, &before) < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        // Once poll says a pipe has room, a write of at most PIPE_BUF bytes does not wait.
        const ssize_t written = ::write(fd, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
        if (written < 0) {
            if (errno != EINTR && errno != EAGAIN)
                error = errno;
            continue;
        }
        text.remove_prefix(std::size_t(written));
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return error;
}

} // namespace dio

#include "base/boundedwrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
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

} // namespace dio

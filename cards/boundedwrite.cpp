#include "boundedwrite.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#include <poll.h>
#include <unistd.h>

namespace dio {

namespace {

using Clock = std::chrono::steady_clock;

// Waits until `fd` takes data or `deadline` passes; false on the deadline.
bool awaitRoom(int fd, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd writable{fd, POLLOUT, 0};
        const int ready = ::poll(&writable, 1, int(std::max<long long>(left.count(), 0)));
        if (ready > 0)
            return true; // an error or hang-up shows in the write that follows
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true;
    }
}

} // namespace

int writeWithin(int fd, std::string_view text, std::chrono::milliseconds patience)
{
    const Clock::time_point deadline = Clock::now() + patience;
    while (!text.empty()) {
        if (!awaitRoom(fd, deadline))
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

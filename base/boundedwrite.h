#pragma once

// Waiting on a descriptor within a bound. Writing to one whose reader may stall (a pipe, a
// FIFO or a terminal that nobody reads any more) must not wait for ever: the user-interface
// thread writes the trace, and a write that blocks there would hold the card, the windows and
// the ending signals with it.

#include <chrono>
#include <string_view>

namespace dio {

using Deadline = std::chrono::steady_clock::time_point;

// Waits until `fd` is ready for `events` (POLLIN, POLLOUT) or `deadline` passes, whatever
// signals come meanwhile; false on the deadline. An error or a hang-up counts as ready: the
// read or write that follows tells it. Deadline::max() waits for as long as it takes.
bool awaitReady(int fd, short events, Deadline deadline);

// Writes all of `text` to `fd` within `patience`. Returns 0, or the errno of the failure:
// ETIMEDOUT when the reader did not take it all in time. A regular file never waits.
int writeWithin(int fd, std::string_view text, std::chrono::milliseconds patience);

// Writes all of `text` to `fd`, waiting for as long as the reader takes, unless an ending signal
// comes (caught with catchEndingSignals()): then it writes no more and returns EINTR. Returns
// 0, or the errno of the failure.
int writeUnlessEnded(int fd, std::string_view text);

} // namespace dio

#pragma once

// Writing to a descriptor whose reader may stall (a pipe, a FIFO or a terminal that nobody
// reads any more), without waiting for it for ever: the user-interface thread writes the
// trace, and a write that blocks there would hold the card, the windows and the ending
// signals with it.

#include <chrono>
#include <string_view>

namespace dio {

// Writes all of `text` to `fd` within `patience`. Returns 0, or the errno of the failure:
// ETIMEDOUT when the reader did not take it all in time. A regular file never waits.
int writeWithin(int fd, std::string_view text, std::chrono::milliseconds patience);

} // namespace dio

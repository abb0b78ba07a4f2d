#pragma once

// The program's clock: monotonic, in nanoseconds from an arbitrary start. It is the clock that
// clock_nanosleep(CLOCK_MONOTONIC, ...) sleeps on, so that a deadline taken from it is reached
// by such a sleep; the cards, their observers and the precise wait all read it.

#include <chrono>

#include <time.h>

namespace dio {

using Nanoseconds = std::chrono::nanoseconds;

inline Nanoseconds monotonicNow()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + Nanoseconds(now.tv_nsec);
}

} // namespace dio

#pragma once

// What the tests of the stepper's real-time scheduling do to the scheduling of their own threads.

#include "timing/realtimescheduling.h"

#include <chrono>
#include <ctime>

#include <sched.h>

// Whether this process may have real-time scheduling directly (root is not enough in a container
// without the capability): tried at the stepper's priority, and given back.
inline bool mayUseRealtime()
{
    const sched_param realtime{dio::timing::RealtimeScheduling::Priority};
    if (sched_setscheduler(0, SCHED_FIFO, &realtime) != 0)
        return false;
    const sched_param normal{0};
    sched_setscheduler(0, SCHED_OTHER, &normal);
    return true;
}

// Keeps the processor for 300 ms of the calling thread's time without a blocking call: past the
// 150 ms that RealtimeScheduling lets a real-time thread run so.
inline void runWithoutBlocking()
{
    const auto threadTime = [] {
        timespec time{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    const auto start = threadTime();
    while (threadTime() - start < std::chrono::milliseconds(300)) {
    }
}

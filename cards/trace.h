#pragma once

// The call trace (--trace): one CSV line per call that a window makes on its digital I/O
// control, flushed at once so that a trace survives a crash or a killed program.
//
//   time_s,window,call,arg1,arg2,result,value
//
// time_s counts seconds since the trace was created (the program's start) on the monotonic
// clock. An absent argument or value is left empty.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace dio {

class Trace {
public:
    using Clock = std::chrono::steady_clock;

    // Writes to an open stream that the caller keeps open while the trace lives.
    explicit Trace(std::FILE *out, Clock::time_point start = Clock::now());

    void record(std::string_view window, std::string_view call, std::optional<int> arg1,
                std::optional<int> arg2, bool result, std::optional<int> value);

private:
    std::FILE *m_out;
    Clock::time_point m_start;
};

} // namespace dio

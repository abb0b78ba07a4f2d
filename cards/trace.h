#pragma once

// The call trace (--trace): one CSV line per call that a window makes on its digital I/O
// control, flushed at once so that a trace survives a crash or a killed program.
//
//   time_s,window,call,arg1,arg2,result,value
//
// time_s counts seconds since the trace was created (the program's start) on the monotonic
// clock. An absent argument or value is left empty.
//
// A trace that cannot be written (a full disk, a closed standard output, a reader gone, or a
// reader that has taken nothing for StallLimit) says so once through its report, "NAME:
// cannot write the trace: REASON", and writes nothing more: the program goes on driving the
// card without it. So a stalled reader holds the program up once, for StallLimit at most.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace dio {

class Trace {
public:
    using Clock = std::chrono::steady_clock;
    using Report = std::function<void(const std::string &line)>;

    // Writes to an open stream that the caller keeps open while the trace lives. `name` is
    // what the report calls the stream.
    Trace(std::FILE *out, std::string name, Report report, Clock::time_point start = Clock::now());
    // For a stream that only fails when memory runs out: a failure ends the trace unreported.
    explicit Trace(std::FILE *out, Clock::time_point start = Clock::now());

    void record(std::string_view window, std::string_view call, std::optional<int> arg1,
                std::optional<int> arg2, bool result, std::optional<int> value);

    bool failed() const { return m_failed; }

    // How long a write waits for a reader that takes nothing before the trace fails.
    static constexpr std::chrono::milliseconds StallLimit{1000};

private:
    void write(std::string_view text);
    void fail(int error);

    std::FILE *m_out;
    std::string m_name;
    Report m_report;
    Clock::time_point m_start;
    bool m_failed = false;
};

// Opens `path` for a trace or a report, created or emptied. A FIFO is opened without waiting
// for a reader, so that the program never hangs before its first window or its check: with no
// reader the open fails. Returns nullptr with `why` set when it cannot be opened.
std::FILE *openOutputFile(const std::string &path, std::string &why);

// Standard output as the trace's stream, or nullptr with `why` set when it is closed (a
// descriptor 1 that the program may later reuse for a file of its own).
std::FILE *standardOutputForTrace(std::string &why);

} // namespace dio

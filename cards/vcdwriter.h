#pragma once

// VcdWriter: records the card's 48 lines as a Value Change Dump (IEEE 1364, section 18), the
// format that PulseView, sigrok-cli and GTKWave read:
//
//   $timescale 1us $end
//   $scope module CN1 $end            one scope per connector
//   $var wire 1 ! CN1_PA0 $end        one 1-bit wire per line, CN1_PA0-CN1_PC7, then CN2_PA0-CN2_PC7;
//   $var wire 1 " CN1_PA1_pump $end   a line the user named has the name after its own
//   ...
//   $enddefinitions $end
//   #0
//   $dumpvars 0! ... $end             the levels as the record starts
//   #1375                             microseconds since the start, then each line that changed
//   1!
//
// Each change gets its own time, one microsecond after the one before when the card's clock
// has not moved on that far: the calls that raise and lower a strobe within one microsecond
// stay two edges in their order, which a decoder needs.
//
// The writer observes the card's lines from its creation to its end.
//
// Changes are kept in memory and written out whole by flush(), which the program calls a few
// times a second, and when much has gathered: writing each change at once would cost a system
// call per card call. So a program that is killed leaves a file that is complete up to its
// last flush. A write that fails is reported once; the record stops there, and a change that
// was written only in part is taken off the file again, so that it ends with whole changes.
//
// A record goes into a regular file: a FIFO or a device could make every write, or the opening
// itself, wait for a reader, and a device may act on being opened. The file is checked before it
// is opened. Or it streams to standard output (the path "-"), for a reader such as
// `sigrok-cli -i -`, with the trace's rule for a reader that stops: a write waits StallLimit at
// most for a reader that takes nothing, and a reader that stalls so, or goes away, is told once
// and the record stops there; the program goes on.
//
// A record is written on the user-interface thread; endEveryRecord() ends them all from
// another one, for a program whose user-interface thread is stuck.

#include "cards/linelabels.h"
#include "cards/lineobserver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <sys/types.h>

namespace dio {

class VcdWriter final : public LineObserver {
public:
    using Clock = std::function<Nanoseconds()>;
    using Report = std::function<void(const std::string &line)>;
    // Starts a record of the card's lines, as `observers` tells of them, in a new file at
    // `path` ("-": on standard output), time 0 being now on `clock`, its wires named with the
    // user's `labels` too. Returns
    // nullptr, with one line saying why in `error`, if it cannot. A write that fails later is
    // told to `report`.
    static std::unique_ptr<VcdWriter> create(const std::string &path, LineObservers &observers, Clock clock,
                                             Report report, std::string &error, LineLabels labels = {});

    // Ends the record at the time now and closes the file.
    ~VcdWriter() override;
    VcdWriter(const VcdWriter &) = delete;
    VcdWriter &operator=(const VcdWriter &) = delete;

    void linesChanged(int connector, ConnectorLines lines, Nanoseconds now) override;

    // Writes out the changes gathered since the last flush.
    void flush();

    // Time since the record started, on its clock.
    Nanoseconds duration() const { return m_clock() - m_start; }
    // True once a write has failed; nothing more is written then.
    bool failed() const { return m_failed; }

    // Ends every record under way at the time now and writes it out, from any thread; they
    // record nothing more. Waits at most `patience` for a record that is being written, and
    // reports nothing: it is for a program that ends while its user-interface thread is stuck.
    static void endEveryRecord(std::chrono::milliseconds patience);

    // How often the program flushes a record, and how much it gathers at most in between.
    static constexpr std::chrono::milliseconds FlushInterval{200};
    static constexpr std::size_t FlushSize = 64 * 1024;
    // How long a write to standard output waits for a reader that takes nothing.
    static constexpr std::chrono::milliseconds StallLimit{1000};

private:
    using Levels = std::array<std::uint32_t, DeviceCount>;

    VcdWriter(int fd, bool stream, std::string name, LineObservers &observers, Clock clock, Report report,
              LineLabels labels);

    void writeHeader();
    void appendTime(Nanoseconds now);
    void appendLevel(int connector, int line, bool high);
    // Writes out what is pending, waiting for a stream's reader `patience` at most; returns 0 or
    // the errno of a failed write.
    int writePending(std::chrono::milliseconds patience = StallLimit);
    void flushLocked();
    void endNow(std::chrono::milliseconds patience);
    void fail(int error);

    int m_fd;
    bool m_stream;       // standard output, which may be a pipe, rather than a regular file
    off_t m_written = 0; // bytes of whole changes in the file
    std::string m_name;  // as the reports say it: the file's path made printable, or "standard output"
    LineObservers &m_observers;
    Clock m_clock;
    Nanoseconds m_start;
    Levels m_levels;
    Report m_report;
    LineLabels m_labels;
    std::string m_pending;
    long long m_lastTime = 0; // microseconds, of the last change written
    std::atomic<bool> m_failed = false;
    bool m_ended = false;
    std::timed_mutex m_mutex; // over all of the above, between the two threads that may write
};

} // namespace dio

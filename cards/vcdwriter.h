#pragma once

// VcdWriter: records the card's 48 lines as a Value Change Dump (IEEE 1364, section 18), the
// format that PulseView, sigrok-cli and GTKWave read:
//
//   $timescale 1us $end
//   $scope module CN1 $end            one scope per connector
//   $var wire 1 ! PA0 $end            one 1-bit wire per line, PA0-PC7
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
// last flush. A write that fails is reported once; the record stops there.

#include "lineobserver.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace dio {

class VcdWriter final : public LineObserver {
public:
    using Clock = std::function<Nanoseconds()>;
    using Report = std::function<void(const std::string &line)>;
    // Starts a record of the card's lines, as `observers` tells of them, in a new file at
    // `path`, time 0 being now on `clock`. Returns nullptr, with one line saying why in
    // `error`, if it cannot. A write that fails later is told to `report`.
    static std::unique_ptr<VcdWriter> create(const std::string &path, LineObservers &observers, Clock clock,
                                             Report report, std::string &error);

    // Ends the record at the time now and closes the file.
    ~VcdWriter() override;

    void linesChanged(int connector, ConnectorLines lines, Nanoseconds now) override;

    // Writes out the changes gathered since the last flush.
    void flush();

    // Time since the record started, on its clock.
    Nanoseconds duration() const { return m_clock() - m_start; }
    // True once a write has failed; nothing more is written then.
    bool failed() const { return m_failed; }

    // How often the program flushes a record, and how much it gathers at most in between.
    static constexpr std::chrono::milliseconds FlushInterval{200};
    static constexpr std::size_t FlushSize = 64 * 1024;

private:
    using Levels = std::array<std::uint32_t, DeviceCount>;

    VcdWriter(std::FILE *file, std::string path, LineObservers &observers, Clock clock, Report report);

    void writeHeader();
    void appendTime(Nanoseconds now);
    void appendLevel(int connector, int line, bool high);
    void fail(int error);

    std::FILE *m_file;
    std::string m_path;
    LineObservers &m_observers;
    Clock m_clock;
    Nanoseconds m_start;
    Levels m_levels;
    Report m_report;
    std::string m_pending;
    long long m_lastTime = 0; // microseconds, of the last change written
    bool m_failed = false;
};

} // namespace dio

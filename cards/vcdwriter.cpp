#include "cards/vcdwriter.h"

#include "base/boundedwrite.h"
#include "base/printable.h"
#include "cards/lines/linenames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dio {

namespace {

// The records under way, for endEveryRecord().
std::timed_mutex recordsMutex;
std::vector<VcdWriter *> records;

// The identifier code of a line: one printable character, '!' for CN1's PA0 onwards.
char identifier(int connector, int line)
{
    return char('!' + channelOf(connector, line));
}

bool isAsciiLetterOrDigit(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// "CN1_PA0": unique across both connectors, since PulseView and sigrok-cli name a line by its
// wire's name alone and would take two lines of one name for one. A line the user named is
// "CN1_PA0_pump": still unique by its first part, and a word of ASCII letters, digits and '_',
// as a VCD's names are (a '.' would read as a scope to some readers). Every other character of
// the label becomes one '_', however many bytes it takes in UTF-8: "pompé" gives "CN1_PA0_pomp_".
std::string wireName(int connector, int line, std::string_view label)
{
    std::string name = lines::wireName(channelOf(connector, line));
    if (label.empty())
        return name;
    name += '_';
    for (std::size_t at = 0; at < label.size();) {
        const std::size_t length = std::max<std::size_t>(utf8CharacterLength(label.substr(at)), 1);
        name += length == 1 && isAsciiLetterOrDigit(label[at]) ? label[at] : '_';
        at += length;
    }
    return name;
}

// Why a file of this mode is refused.
std::string notRegular(mode_t mode)
{
    const char *kind = S_ISFIFO(mode)                   ? "a FIFO"
                       : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                       : S_ISDIR(mode)                  ? "a directory"
                       : S_ISSOCK(mode)                 ? "a socket"
                                                        : "another kind of file";
    return std::string(kind) + ", not a regular file";
}

// Opens `path` as an empty regular file, created if need be; -1 with `why` set if it cannot.
int openRegularFile(const std::string &path, std::string &why)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        why = notRegular(status.st_mode);
        return -1;
    }
    // Without waiting, and checked again once open, should another file have taken its place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        why = errno == ENXIO ? notRegular(S_IFIFO) : std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ::ftruncate(fd, 0) != 0) {
        why = S_ISREG(status.st_mode) ? std::strerror(errno) : notRegular(status.st_mode);
        ::close(fd);
        return -1;
    }
    return fd;
}

// Standard output, on a descriptor of the record's own, so that closing the record leaves the
// program's standard output open; -1 with `why` set when it is closed.
int openStandardOutput(std::string &why)
{
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        why = std::strerror(errno);
    return fd;
}

} // namespace

std::unique_ptr<VcdWriter> VcdWriter::create(const std::string &path, LineObservers &observers, Clock clock,
                                             Report report, std::string &error, LineLabels labels)
{
    const bool stream = path == "-";
    const std::string name = stream ? "standard output" : printable(path);
    std::string why;
    const int fd = stream ? openStandardOutput(why) : openRegularFile(path, why);
    if (fd < 0) {
        error = name + ": cannot record the lines: " + why;
        return nullptr;
    }
    return std::unique_ptr<VcdWriter>(
        new VcdWriter(fd, stream, name, observers, std::move(clock), std::move(report), std::move(labels)));
}

VcdWriter::VcdWriter(int fd, bool stream, std::string name, LineObservers &observers, Clock clock, Report report,
                     LineLabels labels)
    : m_fd(fd), m_stream(stream), m_name(std::move(name)), m_observers(observers), m_clock(std::move(clock)),
      m_start(m_clock()),
      m_levels{observers.lines(0).levels, observers.lines(1).levels}, m_report(std::move(report)),
      m_labels(std::move(labels))
{
    writeHeader();
    flush();
    m_observers.add(this);
    const std::lock_guard lock(recordsMutex);
    records.push_back(this);
}

VcdWriter::~VcdWriter()
{
    {
        const std::lock_guard lock(recordsMutex);
        records.erase(std::remove(records.begin(), records.end(), this), records.end());
    }
    m_observers.remove(this);
    const std::lock_guard lock(m_mutex);
    // A closing time, so that readers show the last change's level up to the end.
    if (!m_ended) {
        appendTime(m_clock());
        flushLocked();
    }
    if (::close(m_fd) != 0 && !m_failed)
        fail(errno);
}

void VcdWriter::writeHeader()
{
    m_pending += "$timescale 1us $end\n";
    for (int connector = 0; connector < DeviceCount; ++connector) {
        m_pending += "$scope module " + lines::connectorName(connector) + " $end\n";
        for (int line = 0; line < LinesPerChip; ++line) {
            const std::string &label = m_labels[std::size_t(channelOf(connector, line))];
            m_pending += std::string("$var wire 1 ") + identifier(connector, line) + ' ' + wireName(connector, line, label)
                         + " $end\n";
        }
        m_pending += "$upscope $end\n";
    }
    m_pending += "$enddefinitions $end\n#0\n$dumpvars\n";
    for (int connector = 0; connector < DeviceCount; ++connector) {
        for (int line = 0; line < LinesPerChip; ++line)
            appendLevel(connector, line, (m_levels[connector] >> line) & 1);
    }
    m_pending += "$end\n";
}

void VcdWriter::appendTime(Nanoseconds now)
{
    const long long time = std::chrono::duration_cast<std::chrono::microseconds>(now - m_start).count();
    m_lastTime = std::max(time, m_lastTime + 1);
    m_pending += '#';
    m_pending += std::to_string(m_lastTime);
    m_pending += '\n';
}

void VcdWriter::appendLevel(int connector, int line, bool high)
{
    m_pending += high ? '1' : '0';
    m_pending += identifier(connector, line);
    m_pending += '\n';
}

void VcdWriter::linesChanged(int connector, ConnectorLines lines, Nanoseconds now)
{
    const std::lock_guard lock(m_mutex);
    const std::uint32_t changed = lines.levels ^ m_levels[connector];
    if (!changed || m_failed || m_ended)
        return;
    m_levels[connector] = lines.levels;
    appendTime(now);
    for (int line = 0; line < LinesPerChip; ++line) {
        if ((changed >> line) & 1)
            appendLevel(connector, line, (lines.levels >> line) & 1);
    }
    if (m_pending.size() >= FlushSize)
        flushLocked();
}

void VcdWriter::flush()
{
    const std::lock_guard lock(m_mutex);
    flushLocked();
}

void VcdWriter::flushLocked()
{
    if (m_pending.empty() || m_failed || m_ended)
        return;
    if (const int error = writePending(); error != 0)
        fail(error);
}

int VcdWriter::writePending(std::chrono::milliseconds patience)
{
    if (m_stream) {
        const int error = writeWithin(m_fd, m_pending, patience);
        m_pending.clear();
        return error;
    }
    std::string_view rest = m_pending;
    while (!rest.empty()) {
        const ssize_t written = ::write(m_fd, rest.data(), rest.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            const int error = written < 0 ? errno : ENOSPC;
            // A change cut short would end the file mid-line.
            [[maybe_unused]] const int truncated = ::ftruncate(m_fd, m_written);
            return error;
        }
        rest.remove_prefix(std::size_t(written));
    }
    m_written += off_t(m_pending.size());
    m_pending.clear();
    return 0;
}

void VcdWriter::fail(int error)
{
    m_failed = true;
    m_pending.clear();
    const std::string reason = error == ETIMEDOUT ? "nothing was read from it for "
                                                        + std::to_string(StallLimit.count() / 1000) + " s"
                                                  : std::strerror(error);
    m_report(m_name + ": cannot record the lines: " + reason + "; the record stops here");
}

void VcdWriter::endNow(std::chrono::milliseconds patience)
{
    if (m_ended || m_failed)
        return;
    appendTime(m_clock());
    writePending(patience);
    m_ended = true;
}

void VcdWriter::endEveryRecord(std::chrono::milliseconds patience)
{
    const std::unique_lock all(recordsMutex, patience);
    if (!all)
        return;
    for (VcdWriter *record : records) {
        const std::unique_lock lock(record->m_mutex, patience);
        if (lock)
            record->endNow(patience);
    }
}

} // namespace dio

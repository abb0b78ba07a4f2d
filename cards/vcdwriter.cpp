#include "vcdwriter.h"

#include "printable.h"

#include <cerrno>
#include <cstring>

namespace dio {

namespace {

constexpr int LinesPerConnector = 24;
constexpr const char *PortNames = "ABC";

// The identifier code of a line: one printable character, '!' for CN1's PA0 onwards.
char identifier(int connector, int line)
{
    return char('!' + LinesPerConnector * connector + line);
}

std::string lineName(int line)
{
    return std::string("P") + PortNames[line / 8] + char('0' + line % 8);
}

} // namespace

std::unique_ptr<VcdWriter> VcdWriter::create(const std::string &path, LineObservers &observers, Clock clock,
                                             Report report, std::string &error)
{
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (!file) {
        error = printable(path) + ": cannot record the lines: " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<VcdWriter>(new VcdWriter(file, path, observers, std::move(clock), std::move(report)));
}

VcdWriter::VcdWriter(std::FILE *file, std::string path, LineObservers &observers, Clock clock, Report report)
    : m_file(file), m_path(std::move(path)), m_observers(observers), m_clock(std::move(clock)), m_start(m_clock()),
      m_levels{observers.lines(0).levels, observers.lines(1).levels}, m_report(std::move(report))
{
    // Unbuffered, so that each flush is one write of whole changes.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    writeHeader();
    flush();
    m_observers.add(this);
}

VcdWriter::~VcdWriter()
{
    m_observers.remove(this);
    // A closing time, so that readers show the last change's level up to the end.
    appendTime(m_clock());
    flush();
    if (std::fclose(m_file) != 0 && !m_failed)
        fail(errno);
}

void VcdWriter::writeHeader()
{
    m_pending += "$timescale 1us $end\n";
    for (int connector = 0; connector < DeviceCount; ++connector) {
        m_pending += "$scope module CN" + std::to_string(connector + 1) + " $end\n";
        for (int line = 0; line < LinesPerConnector; ++line)
            m_pending += std::string("$var wire 1 ") + identifier(connector, line) + ' ' + lineName(line) + " $end\n";
        m_pending += "$upscope $end\n";
    }
    m_pending += "$enddefinitions $end\n#0\n$dumpvars\n";
    for (int connector = 0; connector < DeviceCount; ++connector) {
        for (int line = 0; line < LinesPerConnector; ++line)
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
    const std::uint32_t changed = lines.levels ^ m_levels[connector];
    if (!changed || m_failed)
        return;
    m_levels[connector] = lines.levels;
    appendTime(now);
    for (int line = 0; line < LinesPerConnector; ++line) {
        if ((changed >> line) & 1)
            appendLevel(connector, line, (lines.levels >> line) & 1);
    }
    if (m_pending.size() >= FlushSize)
        flush();
}

void VcdWriter::flush()
{
    if (m_pending.empty() || m_failed)
        return;
    if (std::fwrite(m_pending.data(), 1, m_pending.size(), m_file) != m_pending.size()) {
        fail(errno);
        return;
    }
    m_pending.clear();
}

void VcdWriter::fail(int error)
{
    m_failed = true;
    m_pending.clear();
    m_report(printable(m_path) + ": cannot record the lines: " + std::strerror(error) + "; the record stops here");
}

} // namespace dio

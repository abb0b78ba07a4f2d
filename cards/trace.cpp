#include "cards/trace.h"

#include "base/boundedwrite.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dio {

namespace {

std::string field(std::optional<int> number)
{
    return number ? std::to_string(*number) : std::string();
}

} // namespace

Trace::Trace(std::FILE *out, std::string name, Report report, Clock::time_point start)
    : m_out(out), m_name(std::move(name)), m_report(std::move(report)), m_start(start)
{
    // Lines go to the stream's descriptor directly, after whatever the stream held.
    if (std::fflush(m_out) != 0)
        fail(errno);
    write("time_s,window,call,arg1,arg2,result,value\n");
}

Trace::Trace(std::FILE *out, Clock::time_point start)
    : Trace(out, std::string(), nullptr, start)
{
}

void Trace::record(std::string_view window, std::string_view call, std::optional<int> arg1,
                   std::optional<int> arg2, bool result, std::optional<int> value)
{
    if (m_failed)
        return;
    const std::chrono::duration<double> elapsed = Clock::now() - m_start;
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%.6f,%.*s,%.*s,%s,%s,%d,%s\n", elapsed.count(),
                                     int(window.size()), window.data(), int(call.size()), call.data(),
                                     field(arg1).c_str(), field(arg2).c_str(), result ? 1 : 0,
                                     field(value).c_str());
    write(std::string_view(line, std::min(std::size_t(std::max(length, 0)), sizeof line - 1)));
}

// One whole line at a time; a stream without a descriptor (one in memory) through stdio.
void Trace::write(std::string_view text)
{
    if (m_failed)
        return;
    const int fd = ::fileno(m_out);
    if (fd < 0) {
        if (std::fwrite(text.data(), 1, text.size(), m_out) != text.size() || std::fflush(m_out) != 0)
            fail(errno);
        return;
    }
    if (const int error = writeWithin(fd, text, StallLimit); error != 0)
        fail(error);
}

// Says why, once, and stops the trace.
void Trace::fail(int error)
{
    m_failed = true;
    if (!m_report)
        return;
    const std::string reason = error == ETIMEDOUT ? "nothing was read from it for "
                                                        + std::to_string(StallLimit.count() / 1000) + " s"
                                                  : std::strerror(error);
    m_report(m_name + ": cannot write the trace: " + reason);
}

std::FILE *openOutputFile(const std::string &path, std::string &why)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat status {};
        const bool fifo = error == ENXIO && ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
        why = fifo ? std::string("nobody reads the FIFO") : std::strerror(error);
        return nullptr;
    }
    // Opened, the trace waits for a slow reader rather than losing lines, up to its StallLimit.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE *stream = ::fdopen(fd, "w");
    if (!stream) {
        why = std::strerror(errno);
        ::close(fd);
    }
    return stream;
}

std::FILE *standardOutputForTrace(std::string &why)
{
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) {
        why = std::strerror(errno);
        return nullptr;
    }
    return stdout;
}

} // namespace dio

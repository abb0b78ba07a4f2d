#include "trace.h"

#include <string>

namespace dio {

namespace {

std::string field(std::optional<int> number)
{
    return number ? std::to_string(*number) : std::string();
}

} // namespace

Trace::Trace(std::FILE *out, Clock::time_point start)
    : m_out(out), m_start(start)
{
    std::fputs("time_s,window,call,arg1,arg2,result,value\n", m_out);
    std::fflush(m_out);
}

void Trace::record(std::string_view window, std::string_view call, std::optional<int> arg1,
                   std::optional<int> arg2, bool result, std::optional<int> value)
{
    const std::chrono::duration<double> elapsed = Clock::now() - m_start;
    std::fprintf(m_out, "%.6f,%.*s,%.*s,%s,%s,%d,%s\n", elapsed.count(),
                 int(window.size()), window.data(), int(call.size()), call.data(),
                 field(arg1).c_str(), field(arg2).c_str(), result ? 1 : 0, field(value).c_str());
    std::fflush(m_out);
}

} // namespace dio

/*
 * Puts the program's name before a message and writes the finished line with a single fwrite.
 */
#include "base/message.h"

namespace dio {

namespace {

constexpr std::string_view ProgramName = "zoblet-dio";

} // namespace

std::string errorLine(std::string_view message)
{
    std::string line;
    // Room for the ": " (2) and the newline (1), so the appends need not reallocate.
    line.reserve(ProgramName.size() + 2 + message.size() + 1);
    return line.append(ProgramName).append(": ").append(message).append("\n");
}

void printError(std::string_view message, std::FILE *stream)
{
    const std::string line = errorLine(message);
    std::fwrite(line.data(), 1, line.size(), stream);
}

} // namespace dio

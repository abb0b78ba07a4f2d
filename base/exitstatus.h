#pragma once

// The program's exit statuses, each with what it means: the help and the man page list them
// from exitStatusTable(), so that what they say and what the program returns cannot part.

#include <string>
#include <string_view>
#include <vector>

namespace dio {

enum class ExitStatus : int {
    Done = 0,         // what was asked was done, or a window was closed
    Failed = 1,       // no display, a file or an output not written, a line that failed the check
    Refused = 2,      // a bad option or name, a set of an input, a drive not confirmed
    CardUnusable = 3, // the card did not open or stopped answering
};

// An ending signal N ends the program, or a command, with SignalStatusBase + N.
inline constexpr int SignalStatusBase = 128;

constexpr int exitCode(ExitStatus status)
{
    return static_cast<int>(status);
}

constexpr int endedBySignal(int number)
{
    return SignalStatusBase + number;
}

struct ExitStatusMeaning {
    std::string status; // as the help names it: "0", "128+N"
    std::string_view meaning;
};

// Every exit status and what it means, in the order that the help lists them.
const std::vector<ExitStatusMeaning> &exitStatusTable();

} // namespace dio

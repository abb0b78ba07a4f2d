/*
 * Holds the table that explains the exit statuses to the user. The status column is computed from
 * the enum and SignalStatusBase, so a changed number follows by itself, while a new enumerator
 * needs its own row here.
 */
#include "base/exitstatus.h"

namespace dio {

namespace {

// Turns the status into decimal text, so ExitStatus::Refused gives "2". The meaning is kept as a
// view, not copied, so its characters must outlive the table, as those of a string literal do.
ExitStatusMeaning entry(ExitStatus status, std::string_view meaning)
{
    return {std::to_string(exitCode(status)), meaning};
}

} // namespace

const std::vector<ExitStatusMeaning> &exitStatusTable()
{
    // Built on the first call and then kept, so the returned reference stays good. The last row
    // covers a range: SIGINT is 2, hence 128 + 2 = 130.
    static const std::vector<ExitStatusMeaning> table{
        entry(ExitStatus::Done,
              "the launcher (or, with --lines, the Lines window) was closed, the help or the version was shown, "
              "every line passed the card check, the lines were set and read as asked, or a watch ended by "
              "--num-events, --idle-timeout or its reader going away"),
        entry(ExitStatus::Failed,
              "no graphical display could be reached or the display was lost, the trace, line record or report "
              "file could not be created, a resource limit is too small for the windows, a line failed the card "
              "check (in any of its runs), or the help, the version, the check's table or its report, or what "
              "--get or --watch print, could not be written whole"),
        entry(ExitStatus::Refused,
              "a bad option, a names file or a line's name refused, a set of an input, or the card check or a "
              "change of lines was not confirmed"),
        entry(ExitStatus::CardUnusable,
              "the card check or a line command could not open the card (another program holds it, say), or "
              "the card stopped answering"),
        {std::to_string(SignalStatusBase) + "+N",
         "signal N (SIGTERM, SIGINT, SIGHUP or SIGQUIT) ended the program, after the shown panel was closed and "
         "every port driven during the run was written 0; or ended the card check after the run under way, "
         "which leaves the lines as inputs, or a line command after the step under way: --direction and --set "
         "once every change asked for was made, a watch once what it saw was printed (130 for Ctrl+C)"},
    };
    return table;
}

} // namespace dio

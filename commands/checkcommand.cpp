#include "commands/checkcommand.h"

#include "base/exitstatus.h"
#include "base/printable.h"
#include "cards/cardcheck.h"
#include "cards/checkreports.h"
#include "commands/commandcard.h"
#include "cards/trace.h"
#include "cards/tracedcard.h"
#include "cards/vcdwriter.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using dio::ExitStatus;

// This machine's name, for the reports that tell where the check ran; empty when it has none.
std::string hostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? name : "";
}

// On a real card another board may be plugged in instead of the cable: the check would drive
// its relays, solid-state relays or motor.
bool confirmDrivingEveryLine(const std::string &device, const CommandConsole &console)
{
    return confirmDriving("the check drives every line of " + device
                              + " as an output, CN1's and then CN2's, and expects a loopback cable "
                                "joining CN1 to CN2; any other board plugged in may switch its relays "
                                "or turn its motor",
                          "Run the check?", "check not run", console);
}

// The lines in which a real card says why a call failed, kept to be told with the check's outcome.
using CardLines = std::vector<std::string>;

// What the check writes when it has run through: the text table to standard output, and the
// report that --report asks for, in its own file or in the table's place.
class CheckOutput {
public:
    // The check starts as its output is made.
    CheckOutput(const CheckRequest &request, const std::string &cardName, const CommandConsole &console)
        : m_request(request), m_console(console), m_title("Loopback check of " + cardName),
          m_occasion{std::chrono::system_clock::now(), hostName()}
    {
        if (request.runs > 1)
            m_title += ", run " + std::to_string(request.runs) + " times";
    }

    // Opens the report's file, when it has one; false, having said why, when it cannot.
    bool open()
    {
        if (!m_request.reportFormat || reportInPlaceOfTable())
            return true;
        std::string why;
        m_file.reset(dio::openOutputFile(m_request.reportFile, why));
        if (!m_file)
            say(m_console, reportFileName() + ": cannot write the report: " + why);
        return m_file != nullptr;
    }

    // Writes everything whole; false, having said why for each output, when it could not.
    bool write(const dio::CardCheckReport &report)
    {
        const bool tableWritten = reportInPlaceOfTable() || writeTable(report);
        return writeReport(report) && tableWritten;
    }

private:
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

    bool reportInPlaceOfTable() const { return m_request.reportFormat && m_request.reportFile == "-"; }

    std::string reportFileName() const { return dio::printable(m_request.reportFile); }

    bool writeTable(const dio::CardCheckReport &report)
    {
        const std::string text = m_title + ", a cable joining line n of CN1 to line n of CN2\n\n"
                                 + dio::formatReport(report, m_request.activeLow);
        return writeToStandardOutput(text);
    }

    bool writeReport(const dio::CardCheckReport &report)
    {
        if (!m_request.reportFormat)
            return true;
        const std::string text = dio::formatReport(*m_request.reportFormat, report, m_title, m_occasion,
                                                   m_request.labels, m_request.activeLow);
        if (!m_file)
            return writeToStandardOutput(text);
        int error = 0;
        if (std::fputs(text.c_str(), m_file.get()) < 0 || std::fflush(m_file.get()) != 0)
            error = errno;
        if (std::fclose(m_file.release()) != 0 && error == 0)
            error = errno;
        if (error == 0)
            return true;
        say(m_console, reportFileName() + ": cannot write the report: " + std::strerror(error));
        return false;
    }

    bool writeToStandardOutput(const std::string &text)
    {
        const int error = writeOut(m_console, text);
        if (error != 0)
            sayNotWritten(m_console, error);
        return error == 0;
    }

    const CheckRequest &m_request;
    const CommandConsole &m_console;
    std::string m_title;
    dio::CheckOccasion m_occasion;
    File m_file{nullptr, std::fclose};
};

ExitStatus statusOf(const dio::CardCheckReport &report, const std::string &cardName, const CardLines &said,
                    CheckOutput &output, const CommandConsole &console)
{
    using Outcome = dio::CardCheckReport::Outcome;
    switch (report.outcome) {
    case Outcome::NotOpened:
        say(console, outcomeLine(said, cardName + ": the card did not open; ", "the check did not run"));
        return ExitStatus::CardUnusable;
    case Outcome::CallFailed:
        say(console, outcomeLine(said, cardName + ": ",
                                 "the card stopped answering (" + report.failedCall + " failed); the check did not finish"));
        return ExitStatus::CardUnusable;
    case Outcome::Completed:
        break;
    }
    // The check ran through, but the card failed to take its lines back to inputs after.
    for (const std::string &cardLine : said)
        say(console, cardLine);
    if (!output.write(report))
        return ExitStatus::Failed;
    return report.failingLines() == 0 ? ExitStatus::Done : ExitStatus::Failed;
}

// Runs the check `runs` times, each run holding the ending signals back until it has left the
// lines as inputs, so that a signal that came meanwhile ends the check between runs. A run that
// does not complete ends the check with its outcome.
dio::CardCheckReport checkRepeatedly(dio::Card &card, int runs, dio::CheckRuns &completed)
{
    while (completed.count() < runs && dio::firstEndingSignal() == 0) {
        const dio::CardCheckReport run = runUninterrupted([&card] { return dio::checkCard(card); });
        if (run.outcome != dio::CardCheckReport::Outcome::Completed)
            return run;
        completed.add(run);
    }
    return completed.report();
}

} // namespace

int runCardCheck(const CheckRequest &request, dio::Trace *trace, const CommandConsole &console,
                 std::unique_ptr<dio::comedi::ComediCalls> calls)
{
    CardLines said;
    CommandCard checked = makeCommandCard(request.device, request.subdevices, std::move(calls), said);
    if (!checked.note.empty())
        say(console, checked.note);
    if (!checked.simulated && !request.confirmed && !confirmDrivingEveryLine(checked.name, console))
        return dio::exitCode(ExitStatus::Refused);

    // From here an ending signal ends the check after the run under way, its record whole.
    const EndingSignalsNoted noted;
    CheckOutput output(request, checked.name, console);
    if (!output.open())
        return unlessEnded(ExitStatus::Failed);
    std::unique_ptr<dio::VcdWriter> record;
    if (!startRecord(request.vcdFile, checked, request.labels, console, record))
        return unlessEnded(ExitStatus::Failed);

    std::unique_ptr<dio::TracedCard> traced;
    if (trace)
        traced = std::make_unique<dio::TracedCard>(*checked.card, *trace, "checkCard");
    dio::CheckRuns completed;
    const dio::CardCheckReport report = checkRepeatedly(traced ? *traced : *checked.card, request.runs, completed);
    if (dio::firstEndingSignal() != 0) {
        say(console, "a signal ended the check after " + std::to_string(completed.count()) + " of "
                         + std::to_string(request.runs) + (request.runs == 1 ? " run" : " runs")
                         + "; no report was written");
        return dio::endedBySignal(dio::firstEndingSignal());
    }
    return unlessEnded(statusOf(report, checked.name, said, output, console));
}

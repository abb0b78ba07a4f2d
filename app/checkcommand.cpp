#include "checkcommand.h"

#include "cardcheck.h"
#include "checkreports.h"
#include "comedicard.h"
#include "endingsignals.h"
#include "loopbackcable.h"
#include "printable.h"
#include "simcard.h"
#include "trace.h"
#include "tracedcard.h"
#include "vcdwriter.h"

#include <signal.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int AllPass = 0;
constexpr int LinesFail = 1;
constexpr int NotConfirmed = 2;
constexpr int CardUnusable = 3;
constexpr int RecordNotCreated = 1; // as for a trace file that cannot be created
constexpr int ReportNotCreated = 1;
constexpr int ReportNotWritten = 1;

void say(const CheckConsole &console, const std::string &line)
{
    std::fprintf(console.err, "zoblet-dio: %s\n", line.c_str());
}

// Reads the answer to the question; only "y" or "yes", in any case, agrees.
bool agrees(std::FILE *in)
{
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, in))
        return false;
    const char *c = answer;
    while (std::isspace(static_cast<unsigned char>(*c)))
        ++c;
    std::string word;
    for (; *c && !std::isspace(static_cast<unsigned char>(*c)); ++c)
        word += char(std::tolower(static_cast<unsigned char>(*c)));
    return word == "y" || word == "yes";
}

// On a real card another board may be plugged in instead of the cable: the check would drive
// its relays, solid-state relays or motor.
bool confirmDrivingEveryLine(const std::string &device, const CheckConsole &console)
{
    const std::string warning = "the check drives every line of " + device
                                + " as an output, CN1's and then CN2's, and expects a loopback cable "
                                  "joining CN1 to CN2; any other board plugged in may switch its relays "
                                  "or turn its motor";
    if (!console.interactive) {
        say(console, warning + ". Refused without a terminal to confirm on: add --yes to run it anyway.");
        return false;
    }
    say(console, warning + ".");
    std::fputs("Run the check? [y/N] ", console.err);
    std::fflush(console.err);
    if (agrees(console.in))
        return true;
    say(console, "check not run");
    return false;
}

// Holds back the ending signals (Ctrl-C, Ctrl-\, a hang-up, a termination) while the check
// drives the lines, so that it always gets to leave both 8255s all inputs; one that came
// meanwhile ends the program after.
template <typename Run>
auto runUninterrupted(Run run)
{
    sigset_t stopping;
    sigemptyset(&stopping);
    for (const int signal : EndingSignals)
        sigaddset(&stopping, signal);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &stopping, &before);
    auto result = run();
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return result;
}

struct CheckedCard {
    std::unique_ptr<dio::Card> card;
    dio::LineObservers &observers;
    std::string name; // as messages show it
};

// The lines in which a real card says why a call failed, kept to be told with the check's outcome.
using CardLines = std::vector<std::string>;

CheckedCard makeCard(const std::string &device, std::unique_ptr<dio::comedi::ComediCalls> calls, CardLines &said)
{
    if (device == "sim") {
        auto card = std::make_unique<dio::sim::SimCard>();
        auto cable = std::make_unique<dio::sim::LoopbackCable>();
        auto cn2End = cable->makeCn2End();
        card->plugAcross(std::move(cable), std::move(cn2End));
        dio::LineObservers &observers = card->lineObservers();
        return {std::move(card), observers, "the simulated card"};
    }
    if (!calls)
        calls = dio::comedi::comedilibCalls();
    auto card = std::make_unique<dio::comedi::ComediCard>(device, std::move(calls),
                                                          [&said](const std::string &line) { said.push_back(line); });
    dio::LineObservers &observers = card->lineObservers();
    return {std::move(card), observers, dio::printable(device)};
}

// One line: the card's own lines on what went wrong (`ifSilent` when it said none), then what
// became of the check.
std::string outcomeLine(const CardLines &said, const std::string &ifSilent, const std::string &outcome)
{
    if (said.empty())
        return ifSilent + outcome;
    std::string line;
    for (const std::string &cardLine : said)
        line += cardLine + "; ";
    return line + outcome;
}

// What the check writes when it has run through: the text table to standard output, and the
// report that --report asks for, in its own file or in the table's place.
class CheckOutput {
public:
    CheckOutput(const CheckRequest &request, const std::string &cardName, const CheckConsole &console)
        : m_request(request), m_console(console), m_title("Loopback check of " + cardName)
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
                                 + dio::formatReport(report);
        return writeToStandardOutput(text);
    }

    bool writeReport(const dio::CardCheckReport &report)
    {
        if (!m_request.reportFormat)
            return true;
        const std::string text = dio::formatReport(*m_request.reportFormat, report, m_title);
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
        if (std::fputs(text.c_str(), m_console.out) >= 0 && std::fflush(m_console.out) == 0)
            return true;
        say(m_console, std::string("standard output: cannot write: ") + std::strerror(errno));
        return false;
    }

    const CheckRequest &m_request;
    const CheckConsole &m_console;
    std::string m_title;
    File m_file{nullptr, std::fclose};
};

int statusOf(const dio::CardCheckReport &report, const std::string &cardName, const CardLines &said,
             CheckOutput &output, const CheckConsole &console)
{
    using Outcome = dio::CardCheckReport::Outcome;
    switch (report.outcome) {
    case Outcome::NotOpened:
        say(console, outcomeLine(said, cardName + ": the card did not open; ", "the check did not run"));
        return CardUnusable;
    case Outcome::CallFailed:
        say(console, outcomeLine(said, cardName + ": ",
                                 "the card stopped answering (" + report.failedCall + " failed); the check did not finish"));
        return CardUnusable;
    case Outcome::Completed:
        break;
    }
    // The check ran through, but the card failed to take its lines back to inputs after.
    for (const std::string &cardLine : said)
        say(console, cardLine);
    if (!output.write(report))
        return ReportNotWritten;
    return report.failingLines() == 0 ? AllPass : LinesFail;
}

// Runs the check `runs` times, each run holding the ending signals back until it has left the
// lines as inputs, so that a signal that came meanwhile ends the program between runs. A run
// that does not complete ends the check with its outcome.
dio::CardCheckReport checkRepeatedly(dio::Card &card, int runs)
{
    dio::CheckRuns completed;
    while (completed.count() < runs) {
        const dio::CardCheckReport run = runUninterrupted([&card] { return dio::checkCard(card); });
        if (run.outcome != dio::CardCheckReport::Outcome::Completed)
            return run;
        completed.add(run);
    }
    return completed.report();
}

} // namespace

int runCardCheck(const CheckRequest &request, dio::Trace *trace, const CheckConsole &console,
                 std::unique_ptr<dio::comedi::ComediCalls> calls)
{
    CardLines said;
    CheckedCard checked = makeCard(request.device, std::move(calls), said);
    const bool simulated = request.device == "sim";
    if (!simulated && !request.confirmed && !confirmDrivingEveryLine(checked.name, console))
        return NotConfirmed;

    CheckOutput output(request, checked.name, console);
    if (!output.open())
        return ReportNotCreated;
    std::unique_ptr<dio::VcdWriter> record;
    if (!request.vcdFile.empty()) {
        std::string error;
        record = dio::VcdWriter::create(request.vcdFile, checked.observers, dio::monotonicNow,
                                        [&console](const std::string &line) { say(console, line); }, error);
        if (!record) {
            say(console, error);
            return RecordNotCreated;
        }
    }

    std::unique_ptr<dio::TracedCard> traced;
    if (trace)
        traced = std::make_unique<dio::TracedCard>(*checked.card, *trace, "checkCard");
    const dio::CardCheckReport report = checkRepeatedly(traced ? *traced : *checked.card, request.runs);
    return statusOf(report, checked.name, said, output, console);
}

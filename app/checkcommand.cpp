#include "checkcommand.h"

#include "cardcheck.h"
#include "comedicard.h"
#include "endingsignals.h"
#include "loopbackcable.h"
#include "simcard.h"
#include "tracedcard.h"
#include "vcdwriter.h"

#include <signal.h>

#include <cctype>
#include <memory>
#include <string>

namespace {

constexpr int AllPass = 0;
constexpr int LinesFail = 1;
constexpr int NotConfirmed = 2;
constexpr int CardUnusable = 3;
constexpr int RecordNotCreated = 1; // as for a trace file that cannot be created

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
    std::string name;
};

CheckedCard makeCard(const std::string &device, const CheckConsole &console)
{
    if (device == "sim") {
        auto card = std::make_unique<dio::sim::SimCard>();
        auto cable = std::make_unique<dio::sim::LoopbackCable>();
        auto cn2End = cable->makeCn2End();
        card->plugAcross(std::move(cable), std::move(cn2End));
        dio::LineObservers &observers = card->lineObservers();
        return {std::move(card), observers, "the simulated card"};
    }
    auto card = std::make_unique<dio::comedi::ComediCard>(device, dio::comedi::comedilibCalls(),
                                                          [&console](const std::string &line) { say(console, line); });
    dio::LineObservers &observers = card->lineObservers();
    return {std::move(card), observers, device};
}

int statusOf(const dio::CardCheckReport &report, const std::string &cardName, const CheckConsole &console)
{
    using Outcome = dio::CardCheckReport::Outcome;
    switch (report.outcome) {
    case Outcome::NotOpened:
        say(console, cardName + ": the card did not open; the check did not run");
        return CardUnusable;
    case Outcome::CallFailed:
        say(console, cardName + ": the card stopped answering (" + report.failedCall
                         + " failed); the check did not finish");
        return CardUnusable;
    case Outcome::Completed:
        break;
    }
    std::fprintf(console.out, "Loopback check of %s, a cable joining line n of CN1 to line n of CN2\n\n%s",
                 cardName.c_str(), dio::formatReport(report).c_str());
    std::fflush(console.out);
    return report.failingLines() == 0 ? AllPass : LinesFail;
}

} // namespace

int runCardCheck(const std::string &device, bool confirmed, dio::Trace *trace, const CheckConsole &console,
                 const std::string &vcdFile)
{
    CheckedCard checked = makeCard(device, console);
    const bool simulated = device == "sim";
    if (!simulated && !confirmed && !confirmDrivingEveryLine(checked.name, console))
        return NotConfirmed;

    std::unique_ptr<dio::VcdWriter> record;
    if (!vcdFile.empty()) {
        std::string error;
        record = dio::VcdWriter::create(vcdFile, checked.observers, dio::monotonicNow,
                                        [&console](const std::string &line) { say(console, line); }, error);
        if (!record) {
            say(console, error);
            return RecordNotCreated;
        }
    }

    std::unique_ptr<dio::TracedCard> traced;
    if (trace)
        traced = std::make_unique<dio::TracedCard>(*checked.card, *trace, "checkCard");
    const dio::CardCheckReport report = runUninterrupted([&] { return dio::checkCard(traced ? *traced : *checked.card); });
    return statusOf(report, checked.name, console);
}

#include "commands/commandcard.h"

#include "base/boundedwrite.h"
#include "base/exitstatus.h"
#include "base/message.h"
#include "base/printable.h"
#include "cards/lines/linenames.h"
#include "cards/observedcard.h"
#include "cards/served/address.h"
#include "cards/served/servedcard.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"

#include <cctype>
#include <cerrno>
#include <cstring>

bool agrees(std::string_view answer)
{
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!answer.empty() && space(answer.front()))
        answer.remove_prefix(1);
    std::string word;
    for (std::size_t i = 0; i < answer.size() && !space(answer[i]); ++i)
        word += char(std::tolower(static_cast<unsigned char>(answer[i])));
    return word == "y" || word == "yes";
}

namespace {

// Reads the answer to the question from `in`.
bool answerAgrees(std::FILE *in)
{
    char answer[64] = {};
    return std::fgets(answer, sizeof answer, in) && agrees(std::string_view(answer));
}

} // namespace

EndingSignalsNoted::EndingSignalsNoted()
    : m_before(dio::catchEndingSignals({}))
{
}

EndingSignalsNoted::~EndingSignalsNoted()
{
    dio::restoreEndingSignals(m_before);
}

int unlessEnded(dio::ExitStatus status)
{
    const int number = dio::firstEndingSignal();
    return number != 0 ? dio::endedBySignal(number) : dio::exitCode(status);
}

void say(const CommandConsole &console, const std::string &line)
{
    dio::printError(line, console.err);
}

int writeOut(const CommandConsole &console, const std::string &text)
{
    const int fd = ::fileno(console.out);
    if (fd < 0) // a stream of the program's own, with no descriptor to wait on
        return std::fputs(text.c_str(), console.out) >= 0 && std::fflush(console.out) == 0 ? 0 : errno;
    if (std::fflush(console.out) != 0)
        return errno;
    return dio::writeUnlessEnded(fd, text);
}

void sayNotWritten(const CommandConsole &console, int error)
{
    if (error == EINTR && dio::firstEndingSignal() != 0)
        return;
    say(console, std::string("standard output: cannot write: ") + std::strerror(error));
}

bool confirmDriving(const std::string &warning, const std::string &question, const std::string &notDone,
                    const CommandConsole &console)
{
    if (!console.interactive) {
        say(console, warning + ". Refused without a terminal to confirm on: add --yes to run it anyway.");
        return false;
    }
    say(console, warning + ".");
    std::fputs((question + " [y/N] ").c_str(), console.err);
    std::fflush(console.err);
    if (answerAgrees(console.in))
        return true;
    say(console, notDone);
    return false;
}

namespace {

// The simulated card that a running zoblet-dio serves, when one does: the bench's card, which the
// command shares with the user's other programs. None when nobody serves, or, having said why in
// `note`, when the server there cannot be reached.
std::optional<CommandCard> servedCard(std::string &note)
{
    const std::string path = dio::served::socketPath();
    const std::optional<pid_t> server = dio::served::servingProcess(path);
    if (!server)
        return std::nullopt;
    std::string why;
    std::unique_ptr<dio::served::ServedCard> served = dio::served::ServedCard::connect(path, why);
    if (!served) {
        note = why + "; ";
        return std::nullopt;
    }
    dio::served::ServedCard &client = *served;
    auto card = std::make_unique<dio::ObservedCard>(std::move(served));
    dio::LineObservers &observers = card->lineObservers();
    CommandCard made{std::move(card), observers,
                     "the simulated card of zoblet-dio (process " + std::to_string(*server) + ")", true, {}};
    made.lock = [&client] {
        for (int device = 0; device < dio::DeviceCount; ++device) {
            if (!client.lock(device))
                return "cannot reserve " + dio::lines::connectorName(device)
                       + " against other programs: " + std::strerror(client.lastError());
        }
        return std::string();
    };
    return made;
}

CommandCard privateSimulatedCard(const std::string &whyNotServed)
{
    auto card = std::make_unique<dio::sim::SimCard>();
    dio::sim::plugLoopbackCable(*card);
    dio::LineObservers &observers = card->lineObservers();
    return {std::move(card), observers, "the simulated card", true,
            whyNotServed + (whyNotServed.empty() ? "no zoblet-dio serves the simulated card: " : "")
                + "this command runs on a simulated card of its own, with the loopback cable from CN1 to CN2"};
}

} // namespace

CommandCard makeCommandCard(const std::string &device,
                            std::optional<dio::comedi::ComediCard::Subdevices> subdevices,
                            std::unique_ptr<dio::comedi::ComediCalls> calls, std::vector<std::string> &said)
{
    if (device == "sim") {
        std::string whyNotServed;
        if (std::optional<CommandCard> served = servedCard(whyNotServed))
            return std::move(*served);
        return privateSimulatedCard(whyNotServed);
    }
    if (!calls)
        calls = dio::comedi::comedilibCalls();
    auto card = std::make_unique<dio::comedi::ComediCard>(
        device, std::move(calls), [&said](const std::string &line) { said.push_back(line); }, subdevices);
    dio::LineObservers &observers = card->lineObservers();
    return {std::move(card), observers, dio::printable(device), false, {}};
}

std::string outcomeLine(const std::vector<std::string> &said, const std::string &ifSilent, const std::string &outcome)
{
    if (said.empty())
        return ifSilent + outcome;
    std::string line;
    for (const std::string &cardLine : said)
        line += cardLine + "; ";
    return line + outcome;
}

bool startRecord(const std::string &path, const CommandCard &card, const dio::LineLabels &labels,
                 const CommandConsole &console, std::unique_ptr<dio::VcdWriter> &record)
{
    if (path.empty())
        return true;
    std::string error;
    record = dio::VcdWriter::create(path, card.observers, dio::monotonicNow,
                                    [&console](const std::string &line) { say(console, line); }, error, labels);
    if (!record)
        say(console, error);
    return record != nullptr;
}

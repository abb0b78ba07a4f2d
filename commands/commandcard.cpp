#include "commands/commandcard.h"

#include "base/boundedwrite.h"
#include "base/exitstatus.h"
#include "base/message.h"
#include "base/printable.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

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
    if (agrees(console.in))
        return true;
    say(console, notDone);
    return false;
}

CommandCard makeCommandCard(const std::string &device,
                            std::optional<dio::comedi::ComediCard::Subdevices> subdevices,
                            std::unique_ptr<dio::comedi::ComediCalls> calls, std::vector<std::string> &said)
{
    if (device == "sim") {
        auto card = std::make_unique<dio::sim::SimCard>();
        dio::sim::plugLoopbackCable(*card);
        dio::LineObservers &observers = card->lineObservers();
        return {std::move(card), observers, "the simulated card", true};
    }
    if (!calls)
        calls = dio::comedi::comedilibCalls();
    auto card = std::make_unique<dio::comedi::ComediCard>(
        device, std::move(calls), [&said](const std::string &line) { said.push_back(line); }, subdevices);
    dio::LineObservers &observers = card->lineObservers();
    return {std::move(card), observers, dio::printable(device), false};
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

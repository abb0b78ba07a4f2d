#include "commands/cardinfo.h"

#include "base/exitstatus.h"
#include "base/printable.h"
#include "cards/lines/cardlines.h"
#include "cards/served/address.h"
#include "cards/served/servedcard.h"
#include "cards/trace.h"
#include "cards/tracedcard.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace dio::commands {
namespace {

using dio::ExitStatus;

// A chip as --info finds it: whether another program holds it, and its lines when they could be
// read.
struct ChipLook {
    bool held = false;
    std::optional<lines::ChipLines> lines = {};
};
using CardLook = std::array<ChipLook, DeviceCount>;

// The card's reads, traced when there is a trace.
class Reader {
public:
    Reader(Card &card, Trace *trace) : m_card(card)
    {
        if (trace)
            m_traced = std::make_unique<TracedCard>(card, *trace, "info");
    }

    Card &card() { return m_traced ? *m_traced : m_card; }

    std::optional<lines::ChipLines> chip(int device)
    {
        lines::ChipLines chip;
        if (!lines::CardLines(card()).read(device, chip))
            return std::nullopt;
        return chip;
    }

private:
    Card &m_card;
    std::unique_ptr<TracedCard> m_traced;
};

std::string connectors(const CardLook &look, bool held)
{
    std::string names;
    for (int device = 0; device < DeviceCount; ++device) {
        if (look[std::size_t(device)].held == held)
            names += (names.empty() ? "" : " and ") + lines::connectorName(device);
    }
    return names;
}

bool missing(const std::string &path)
{
    struct stat status{};
    return ::stat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// A real card, each chip reserved while it is read: the driver answers nothing on a chip that
// another program reserved.
std::optional<CardLook> lookAtComedi(const InfoRequest &request, std::unique_ptr<comedi::ComediCalls> calls,
                                     Trace *trace, const CommandConsole &console)
{
    const std::string name = printable(request.device);
    std::vector<std::string> said;
    comedi::ComediCard card(request.device, calls ? std::move(calls) : comedi::comedilibCalls(),
                            [&said](const std::string &line) { said.push_back(line); }, request.subdevices);
    if (!card.openToLook()) {
        say(console, missing(request.device) ? missingDeviceLine(request.device)
                                              : outcomeLine(said, name + ": the card did not open; ", "nothing was read"));
        return std::nullopt;
    }
    Reader reader(card, trace);
    CardLook look;
    for (int device = 0; device < DeviceCount; ++device) {
        ChipLook &chip = look[std::size_t(device)];
        chip.held = !card.reserve(device);
        if (!chip.held && !(chip.lines = reader.chip(device))) {
            say(console, outcomeLine(said, name + ": ", "the card did not answer a read of " + lines::connectorName(device)));
            return std::nullopt;
        }
    }
    if (const std::string held = connectors(look, true); !held.empty())
        say(console, name + ": another program holds " + held
                         + " (comedi_lock), whose directions and levels cannot be read until it lets them go");
    return look;
}

// The simulated card that a zoblet-dio serves: a chip is held while a panel there, or another
// program, has locked it; its lines are read all the same, as the server allows.
std::optional<CardLook> lookAtServed(served::ServedCard &served, const std::string &name, Trace *trace,
                                     const CommandConsole &console)
{
    Reader reader(served, trace);
    if (!reader.card().openAsIs()) {
        say(console, name + ": the card did not open; nothing was read");
        return std::nullopt;
    }
    CardLook look;
    for (int device = 0; device < DeviceCount; ++device) {
        ChipLook &chip = look[std::size_t(device)];
        const bool locked = served.lock(device);
        chip.held = !locked && served.lastError() == EBUSY;
        chip.lines = reader.chip(device);
        if (locked)
            served.unlock(device);
        if (!chip.lines || (!locked && !chip.held)) {
            say(console, name + ": the card did not answer a read of " + lines::connectorName(device));
            return std::nullopt;
        }
    }
    return look;
}

// A simulated card of the command's own, whose note says so: every line an input, as it starts.
std::optional<CardLook> lookAtOwnCard(Trace *trace, const CommandConsole &console)
{
    std::vector<std::string> said;
    CommandCard own = makeCommandCard("sim", std::nullopt, nullptr, said);
    if (!own.note.empty())
        say(console, own.note);
    Reader reader(*own.card, trace);
    CardLook look;
    if (!reader.card().openAsIs())
        return std::nullopt;
    for (int device = 0; device < DeviceCount; ++device) {
        if (!(look[std::size_t(device)].lines = reader.chip(device)))
            return std::nullopt;
    }
    return look;
}

std::optional<CardLook> lookAtSimulated(Trace *trace, const CommandConsole &console)
{
    const std::string path = served::socketPath();
    if (const std::optional<pid_t> server = served::servingProcess(path)) {
        std::string why;
        if (const std::unique_ptr<served::ServedCard> served = served::ServedCard::connect(path, why))
            return lookAtServed(*served, "the simulated card of zoblet-dio (process " + std::to_string(*server) + ")",
                                trace, console);
    }
    return lookAtOwnCard(trace, console);
}

// Characters, not bytes, of UTF-8 text: for columns that line up.
std::size_t shownWidth(const std::string &text)
{
    return std::size_t(std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

std::string padded(const std::string &text, std::size_t width)
{
    return text + std::string(width - std::min(width, shownWidth(text)), ' ');
}

std::string infoLines(const CardLook &look, const InfoRequest &request)
{
    const LineLabels labels = request.names.lineLabels();
    std::size_t labelWidth = 1;
    for (const std::string &label : labels)
        labelWidth = std::max(labelWidth, shownWidth(label));
    std::string text;
    for (int channel = 0; channel < ChannelCount; ++channel) {
        const ChipLook &chip = look[std::size_t(chipOfChannel(channel))];
        const int line = lineInChip(channel);
        const std::string &label = labels[std::size_t(channel)];
        const bool activeLow = isActiveLow(request.activeLow, channel);
        std::string direction = "-";
        std::string level = "-";
        if (chip.lines) {
            direction = chip.lines->isOutput(line) ? "output" : "input";
            level = (((chip.lines->levels >> line) & 1) != activeLow) ? "1" : "0";
        }
        text += lines::lineName(channel) + "  " + padded(label.empty() ? "-" : label, labelWidth) + "  "
                + padded(direction, 6) + "  " + level + "  " + (chip.held ? "held" : "free")
                + (activeLow ? "  active-low" : "") + '\n';
    }
    return text;
}

int printed(const std::string &text, const CommandConsole &console, ExitStatus status)
{
    const int error = writeOut(console, text);
    if (error == 0)
        return exitCode(status);
    sayNotWritten(console, error);
    return exitCode(ExitStatus::Failed);
}

std::string listed(const std::vector<unsigned> &chips)
{
    if (chips.empty())
        return "none";
    std::string text;
    for (const unsigned subdevice : chips)
        text += (text.empty() ? "" : ", ") + std::to_string(subdevice);
    return text;
}

std::string deviceLine(const std::string &path, const CardFinder &finder)
{
    comedi::DeviceError error;
    const std::optional<comedi::DeviceSummary> summary = finder.describe(path, error);
    const std::string name = printable(path) + ": ";
    if (!summary && error.number == ENODEV)
        return name + "no card attached";
    if (!summary)
        return name + "cannot open: " + error.text;
    return name + "board " + printable(summary->board) + ", driver " + printable(summary->driver) + ", "
           + std::to_string(summary->subdevices) + (summary->subdevices == 1 ? " subdevice" : " subdevices")
           + ", 24-line DIO: " + listed(summary->chips);
}

} // namespace

std::string missingDeviceLine(const std::string &path)
{
    return printable(path) + " is missing: no comedi driver has made it; load the card's driver (sudo modprobe 8255_pci "
                             "for a PCI card of 8255s; for one at fixed I/O addresses, the 8255 driver and comedi_config) "
                             "and look in /proc/comedi and dmesg for what it found";
}

int runInfo(const InfoRequest &request, Trace *trace, const CommandConsole &console,
            std::unique_ptr<comedi::ComediCalls> calls)
{
    const std::optional<CardLook> look = request.device == "sim"
                                             ? lookAtSimulated(trace, console)
                                             : lookAtComedi(request, std::move(calls), trace, console);
    if (!look)
        return exitCode(ExitStatus::CardUnusable);
    return printed(infoLines(*look, request), console, ExitStatus::Done);
}

CardFinder machineCards()
{
    return {[] { return comedi::deviceFiles(); }, comedi::describeDevice};
}

int runListCards(const CommandConsole &console, const CardFinder &finder)
{
    const std::vector<std::string> files = finder.deviceFiles();
    std::string text;
    for (const std::string &path : files)
        text += deviceLine(path, finder) + '\n';
    if (const std::optional<pid_t> server = served::servingProcess(served::socketPath()))
        text += "sim: the simulated card that zoblet-dio serves (process " + std::to_string(*server)
                + "), 24-line DIO: CN1, CN2\n";
    if (files.empty())
        say(console, missingDeviceLine("/dev/comedi0"));
    return printed(text, console, text.empty() ? ExitStatus::CardUnusable : ExitStatus::Done);
}

} // namespace dio::commands

// comedi_vmcheck: ComediCard on the real comedi stack, inside the test virtual machine.
//
// The machine has loaded comedi with six legacy minors and the legacy 8255 driver, and
// attached two 8255s at I/O 0x300 and 0x304 as /dev/comedi0, one at 0x310 as /dev/comedi1,
// two more at 0x320 and 0x324 as /dev/comedi3, two at 0x340 and 0x344 as /dev/comedi4 and four
// at 0x350, 0x354, 0x358 and 0x35c as /dev/comedi5. Nothing answers at most of the cards'
// addresses, so every line reads high: the checks are about what the stack does with each call
// (open, discovery, directions, every call's result, the error lines), not about line levels.
// The machine logs every byte written to 0x320 and 0x321 (the third card's CN1 ports A and B)
// and to 0x344 (the fourth card's CN2 port A, which reads back 0x3c as a latch holding 0x3c
// would) for the host, which checks what the driver was last asked to write there.
//
// Plain C++ without Qt, so that the machine's initramfs stays small; the loopback check of
// --check-card is plain C++ too, and runs here as the program runs it. Prints one line per
// check and a summary; exits 0 only when every check passed.

#include "cards/lines/cardlines.h"
#include "commands/cardinfo.h"
#include "commands/checkcommand.h"
#include "commands/linecommand.h"
#include "cards/comedi/comedicard.h"
#include "app/session/endingguard.h"
#include "cards/safecard.h"
#include "cards/trace.h"
#include "cards/tracedcard.h"

#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using dio::comedi::ComediCard;

int passed = 0;
int failed = 0;

void check(bool ok, const std::string &what)
{
    std::printf("vmcheck: %s - %s\n", ok ? "ok" : "FAILED", what.c_str());
    ++(ok ? passed : failed);
}

void checkLines(const std::vector<std::string> &lines, const std::vector<std::string> &expected,
                const std::string &what)
{
    check(lines == expected, what);
    for (const std::string &line : lines)
        std::printf("vmcheck:     reported: %s\n", line.c_str());
}

// A card on the real stack whose error lines are kept for the checks.
struct RealCard {
    explicit RealCard(const std::string &device)
        : card(device, dio::comedi::comedilibCalls(), [this](const std::string &line) { lines.push_back(line); })
    {
    }

    std::vector<std::string> lines;
    ComediCard card;
};

bool run(const std::string &command)
{
    return std::system(command.c_str()) == 0;
}

void openFailures()
{
    {
        RealCard missing("/dev/comedi9");
        check(!missing.card.open(), "a missing device file does not open");
        checkLines(missing.lines, {"/dev/comedi9: cannot open: No such file or directory"}, "... and says why");
    }
    {
        RealCard notComedi("/dev/null");
        check(!notComedi.card.open(), "a device file of another driver does not open");
        checkLines(notComedi.lines, {"/dev/null: cannot open: Inappropriate ioctl for device"}, "... and says why");
    }
    {
        RealCard unconfigured("/dev/comedi2");
        check(!unconfigured.card.open(), "a comedi minor with no card attached does not open");
        checkLines(unconfigured.lines, {"/dev/comedi2: cannot open: No such device"}, "... and says why");
    }
    {
        RealCard oneChip("/dev/comedi1");
        check(!oneChip.card.open(), "a card with one 8255 does not open");
        checkLines(oneChip.lines,
                   {"/dev/comedi1: needs two digital I/O subdevices of 24 channels (one per 8255), found 1"},
                   "... and says why");
    }
}

// A user without access to the device file: the check runs in a child that drops root.
void notPermitted()
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        RealCard card("/dev/comedi0");
        const bool refused = !card.card.open();
        const bool said = card.lines == std::vector<std::string>{"/dev/comedi0: cannot open: Permission denied"};
        for (const std::string &line : card.lines)
            std::printf("vmcheck:     reported: %s\n", line.c_str());
        std::fflush(stdout);
        _exit(refused && said ? 0 : 1);
    }
    int status = -1;
    waitpid(child, &status, 0);
    check(WIFEXITED(status) && WEXITSTATUS(status) == 0,
          "a device file the user may not open does not open, and says why");
}

void theContractsCalls(RealCard &real)
{
    ComediCard &card = real.card;
    check(card.open(), "/dev/comedi0 opens: two 8255s, every port an output, every line low");
    check(card.open(), "opening again sets both chips up again");

    bool allConfigured = true;
    for (const int word : {0x80, 0x90, 0x9B, 0x99, 0x89, 0x82, 0x88, 0x81}) {
        for (int device = 0; device < dio::DeviceCount; ++device)
            allConfigured = card.configure(device, word) && allConfigured;
    }
    check(allConfigured, "every panel's control word configures both chips");
    check(card.configure(0, 0x80) && card.configure(1, 0x80), "both chips back to outputs");

    bool allWritten = true;
    for (int port = 0; port < dio::PortCount; ++port) {
        for (const int value : {0, 0xA5, 318, -1})
            allWritten = card.writePort(port, value) && allWritten;
    }
    check(allWritten, "port writes succeed on all six ports, values above a byte included");

    bool allRead = true;
    bool allHigh = true;
    for (int port = 0; port < dio::PortCount; ++port) {
        int value = -1;
        allRead = card.readPort(port, value) && allRead;
        allHigh = allHigh && value == 0xFF;
    }
    check(allRead, "port reads succeed on all six ports");
    check(allHigh, "a port read delivers its own 8 lines: 0xFF, the undriven bus");

    bool channelsWritten = true;
    bool channelsRead = true;
    bool channelsHigh = true;
    for (int channel = 0; channel < dio::ChannelCount; ++channel) {
        bool on = false;
        channelsWritten = card.writeChannel(channel, channel % 2 == 0) && channelsWritten;
        channelsRead = card.readChannel(channel, on) && channelsRead;
        channelsHigh = channelsHigh && on;
    }
    check(channelsWritten, "channel writes succeed on all 48 channels (comedi_dio_write returns 1)");
    check(channelsRead, "channel reads succeed on all 48 channels (comedi_dio_read returns 1)");
    check(channelsHigh, "a channel read delivers its line");

    int value = -1;
    bool on = true;
    check(!card.writePort(6, 1) && !card.readPort(-1, value) && value == 0, "ports outside 0..5 are refused");
    check(!card.writeChannel(48, true) && !card.readChannel(-1, on) && !on, "channels outside 0..47 are refused");
    check(!card.configure(2, 0x80) && !card.configure(0, 0xA0) && !card.configure(0, 0x0F),
          "other devices and words other than mode-0 mode-set words are refused");
    checkLines(real.lines, {}, "no error reported while the card works");
}

// The card taken away under a running program: every call fails at once, one line says why,
// and the card comes back when a panel initializes again.
void cardRemovedMidRun(RealCard &real)
{
    ComediCard &card = real.card;
    check(run("comedi_config -r /dev/comedi0"), "comedi_config detaches the card from /dev/comedi0");

    int value = -1;
    bool on = true;
    bool allFailed = !card.writePort(0, 1) && !card.readPort(3, value) && !card.writeChannel(5, true) &&
                     !card.readChannel(30, on) && !card.configure(1, 0x9B);
    check(allFailed, "every call fails once the card is gone");
    check(value == 0 && !on, "failed reads deliver 0");
    checkLines(real.lines, {"/dev/comedi0: writing port 0 failed: No such device"},
               "one line names the device and the reason");

    check(run("comedi_config /dev/comedi0 8255 0x300,0x304"), "comedi_config attaches the card again");
    real.lines.clear();
    check(card.open(), "opening again brings the card back");
    check(card.writePort(0, 0x3C), "calls succeed again");
    checkLines(real.lines, {}, "no error reported once the card is back");
}

// What a stream opened by open_memstream holds once closed.
class MemoryStream {
public:
    MemoryStream() : m_file(open_memstream(&m_text, &m_size)) {}
    ~MemoryStream() { std::free(m_text); }

    std::FILE *file() const { return m_file; }
    std::string close()
    {
        std::fclose(m_file);
        return std::string(m_text, m_size);
    }

private:
    char *m_text = nullptr;
    std::size_t m_size = 0;
    std::FILE *m_file;
};

int countOf(const std::string &text, const std::string &part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The trace's lines after its header, each split into its fields.
std::vector<std::vector<std::string>> traceRows(const std::string &trace)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(trace);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// A second program, or a second zoblet-dio, wanting the card while a panel holds it (here after
// the card was taken away and given back, which the holder's opening again reserved anew).
void aHeldCardIsRefused(RealCard &holder)
{
    RealCard second("/dev/comedi0");
    check(!second.card.open(), "a second opening of the card that a program holds is refused");
    checkLines(second.lines,
               {"/dev/comedi0: cannot reserve subdevice 0 against other programs: Device or resource busy"},
               "... and says why");

    const std::unique_ptr<dio::comedi::ComediCalls> other = dio::comedi::comedilibCalls();
    std::uint32_t bits = 0xFF;
    check(other->open("/dev/comedi0") && other->dioBitfield2(0, 0xFF, bits, 0) < 0,
          "the driver refuses a write from a program that does not reserve: " + other->lastError());
    other->close();

    MemoryStream report;
    MemoryStream errors;
    const int status = runCardCheck({.device = "/dev/comedi0", .confirmed = true}, nullptr, {stdin, report.file(), errors.file(), false});
    report.close();
    const std::string said = errors.close();
    check(status == 3, "the loopback check does not run on a held card (status 3)");
    checkLines({said},
               {"zoblet-dio: /dev/comedi0: cannot reserve subdevice 0 against other programs: Device or resource "
                "busy; the check did not run\n"},
               "... and says why on one line");
    check(holder.card.writePort(0, 0x0F), "the holder's calls go on succeeding");
    checkLines(holder.lines, {}, "... with no error reported");
}

// zoblet-dio --check-card --yes over the real driver. Nothing answers at the card's addresses,
// so every line reads high whatever the other side drives: the check must run to its end,
// every call reaching the driver and succeeding, and fail all 48 lines.
void loopbackCheck()
{
    MemoryStream report;
    MemoryStream errors;
    MemoryStream callTrace;
    int status = -1;
    {
        dio::Trace trace(callTrace.file());
        status = runCardCheck({.device = "/dev/comedi0", .confirmed = true}, &trace, {stdin, report.file(), errors.file(), false});
    }
    const std::string table = report.close();
    const std::string said = errors.close();
    const std::string traced = callTrace.close();

    check(status == 1, "the loopback check runs to its end and exits with 1: lines fail");
    check(countOf(table, " stuck at 1\n") == 48 && table.find("48 of 48 lines fail: channels 0, 1, 2,") != std::string::npos,
          "... every line reads high whatever is driven: stuck at 1");
    const auto calls = traceRows(traced);
    int succeeded = 0;
    for (const auto &fields : calls)
        succeeded += fields.size() >= 6 && fields[1] == "checkCard" && fields[5] == "1";
    check(calls.size() > 500 && succeeded == int(calls.size()),
          "... its " + std::to_string(calls.size()) + " calls all reached the driver and succeeded");
    const std::vector<std::string> lastCall = calls.empty() || calls.back().size() < 6
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>(calls.back().begin() + 1, calls.back().begin() + 6);
    check(lastCall == std::vector<std::string>{"checkCard", "ConfigureDigitalPorts", "1", "155", "1"},
          "... and the last leaves the second 8255 all inputs, after the first");
    checkLines(said.empty() ? std::vector<std::string>{} : std::vector<std::string>{said}, {},
               "... and reports no error");
    std::printf("vmcheck:     %s", table.substr(table.rfind("\n", table.size() - 2) + 1).c_str());
}

// A line command as the program runs it, with what it printed and said.
struct LineRun {
    int status = -1;
    std::string printed;
    std::string said;
    std::string traced;
};

LineRun runLines(const std::string &device, const LineArguments &arguments,
                 std::optional<ComediCard::Subdevices> subdevices = std::nullopt)
{
    LineRequest request;
    request.device = device;
    request.subdevices = subdevices;
    request.confirmed = true;
    std::string error;
    if (!resolveLineArguments(arguments, request, error))
        return {2, "", error, ""};
    MemoryStream printed;
    MemoryStream said;
    MemoryStream callTrace;
    LineRun run;
    {
        dio::Trace trace(callTrace.file());
        run.status = runLineCommand(request, &trace, {stdin, printed.file(), said.file(), false});
    }
    run.printed = printed.close();
    run.said = said.close();
    run.traced = callTrace.close();
    return run;
}

void reportRun(const LineRun &run)
{
    if (!run.said.empty())
        std::printf("vmcheck:     said: %s", run.said.c_str());
}

// The driver's direction of each of a subdevice's four blocks: "oiii" for port A an output.
std::string blockDirections(dio::comedi::ComediCalls &calls, unsigned subdevice)
{
    std::string directions;
    for (const unsigned channel : {0u, 8u, 16u, 20u}) {
        auto direction = dio::comedi::ComediCalls::Direction::Input;
        if (calls.dioGetConfig(subdevice, channel, direction) < 0)
            return "failed: " + calls.lastError();
        directions += direction == dio::comedi::ComediCalls::Direction::Output ? 'o' : 'i';
    }
    return directions;
}

// --direction, --set and --get over the real driver, on the card whose CN2 port A the host logs:
// CN2's port B made an output keeps port A's latch (written back after the mode-set word, which
// the host checks in the log), and what is set stays set after the program.
void lineCommands()
{
    const LineRun before = runLines("/dev/comedi4", {{"CN2.PA=out"}, {"CN2.PA=0x3c"}, {}, {}});
    check(before.status == 0, "--direction CN2.PA=out --set CN2.PA=0x3c: status 0");
    reportRun(before);
    const LineRun set = runLines("/dev/comedi4", {{"CN2.PB=out"}, {"CN2.PB=0xa5"}, {}, {}});
    check(set.status == 0, "--direction CN2.PB=out --set CN2.PB=0xa5: status 0");
    reportRun(set);
    check(set.traced.find(",commandLine,WriteDigitalPort,4,165,1,") != std::string::npos,
          "... port 4 written 0xa5, and the driver took it");

    const std::unique_ptr<dio::comedi::ComediCalls> calls = dio::comedi::comedilibCalls();
    check(calls->open("/dev/comedi4"), "/dev/comedi4 opens for comedi_dio_get_config");
    const std::string directions = blockDirections(*calls, 1);
    check(directions == "ooii", "channels 32-39 (CN2.PB) are outputs after the program, CN2.PA too, port C inputs: "
                                    + directions);
    check(blockDirections(*calls, 0) == "iiii", "... and CN1 untouched: " + blockDirections(*calls, 0));
    calls->close();

    const LineRun get = runLines("/dev/comedi4", {{}, {}, {"CN2.PB"}, {}});
    check(get.status == 0 && get.printed == "0xff\n", "--get CN2.PB prints what the undriven bus reads: " + get.printed);
    reportRun(get);

    RealCard holder("/dev/comedi4");
    check(holder.card.openAsIs(), "another program holds /dev/comedi4");
    const LineRun held = runLines("/dev/comedi4", {{}, {}, {"CN2.PB"}, {}});
    check(held.status == 3, "--get on a card held by another program: status 3");
    checkLines({held.said},
               {"zoblet-dio: /dev/comedi4: cannot reserve subdevice 0 against other programs: Device or resource busy; "
                "nothing was done\n"},
               "... and says why on one line");
}

// --subdevices on a card of four 8255s: its third and fourth are CN1 and CN2.
void chosenSubdevices()
{
    const LineRun run = runLines("/dev/comedi5", {{"CN1.PA=out", "CN2.PB=out"}, {"CN1.PA=0x77"}, {}, {}},
                                 ComediCard::Subdevices{2, 3});
    check(run.status == 0, "--subdevices 2,3 --direction CN1.PA=out CN2.PB=out --set CN1.PA=0x77: status 0");
    reportRun(run);
    const std::unique_ptr<dio::comedi::ComediCalls> calls = dio::comedi::comedilibCalls();
    check(calls->open("/dev/comedi5"), "/dev/comedi5 opens for comedi_dio_get_config");
    std::string all;
    for (unsigned subdevice = 0; subdevice < 4; ++subdevice)
        all += blockDirections(*calls, subdevice) + ' ';
    check(all == "iiii iiii oiii ioii ", "... the driver has subdevice 2's port A and 3's port B outputs, 0 and 1 "
                                         "untouched: " + all);
    calls->close();

    const LineRun refused = runLines("/dev/comedi5", {{}, {}, {"CN1.PA"}, {}}, ComediCard::Subdevices{2, 9});
    check(refused.status == 3, "--subdevices 2,9 on a card of four: status 3");
    checkLines({refused.said}, {"zoblet-dio: /dev/comedi5: subdevice 9 is not a digital I/O subdevice; nothing was done\n"},
               "... and says why on one line");
}

// What --info or --list-cards printed and said.
struct Listing {
    int status = -1;
    std::string printed;
    std::string said;
};

template <typename Command>
Listing listing(Command command)
{
    MemoryStream printed;
    MemoryStream said;
    Listing run;
    run.status = command(CommandConsole{stdin, printed.file(), said.file(), false});
    run.printed = printed.close();
    run.said = said.close();
    return run;
}

bool holds(const std::string &text, const std::string &line)
{
    return text.find(line + "\n") != std::string::npos;
}

// --list-cards over the machine's /dev: every legacy minor, attached or not, with the 8255
// driver's board and its chips.
void cardsListed()
{
    const Listing list = listing([](const CommandConsole &console) { return dio::commands::runListCards(console); });
    check(list.status == 0, "--list-cards: status 0");
    const std::string expected = "/dev/comedi0: board 8255, driver 8255, 2 subdevices, 24-line DIO: 0, 1\n"
                                 "/dev/comedi1: board 8255, driver 8255, 1 subdevice, 24-line DIO: 0\n"
                                 "/dev/comedi2: no card attached\n"
                                 "/dev/comedi3: board 8255, driver 8255, 2 subdevices, 24-line DIO: 0, 1\n"
                                 "/dev/comedi4: board 8255, driver 8255, 2 subdevices, 24-line DIO: 0, 1\n"
                                 "/dev/comedi5: board 8255, driver 8255, 4 subdevices, 24-line DIO: 0, 1, 2, 3\n";
    check(list.printed == expected && list.said.empty(), "... lists the six legacy minors with the 8255 driver's cards");
    std::istringstream lines(list.printed + list.said);
    for (std::string line; std::getline(lines, line);)
        std::printf("vmcheck:     listed: %s\n", line.c_str());
}

// --info on a card that another program holds: the driver answers nothing on its chips, which
// show as held, and one line says so.
void heldCardInfo()
{
    const Listing info = listing([](const CommandConsole &console) {
        return dio::commands::runInfo({.device = "/dev/comedi0"}, nullptr, console);
    });
    check(info.status == 0 && holds(info.printed, "CN1.PA0  -  -       -  held") && holds(info.printed, "CN2.PC7  -  -       -  held"),
          "--info on the card that a program holds: every line held, neither direction nor level read");
    check(info.said == "zoblet-dio: /dev/comedi0: another program holds CN1 and CN2 (comedi_lock), whose directions and "
                       "levels cannot be read until it lets them go\n",
          "... and one line says so: " + info.said);

    const Listing missing = listing([](const CommandConsole &console) {
        return dio::commands::runInfo({.device = "/dev/comedi9"}, nullptr, console);
    });
    check(missing.status == 3 && missing.said == "zoblet-dio: " + dio::commands::missingDeviceLine("/dev/comedi9") + "\n",
          "--info on a device file that is missing: status 3 and the driver to load: " + missing.said);
}

// --info --subdevices 2,3 on the card of four 8255s, after the line commands made subdevice 2's
// port A and 3's port B outputs: the directions as the driver has them, every line high (nothing
// answers at the card's addresses), and the chips free again after the look.
void freeCardInfo()
{
    const Listing info = listing([](const CommandConsole &console) {
        return dio::commands::runInfo({.device = "/dev/comedi5", .subdevices = ComediCard::Subdevices{2, 3}}, nullptr,
                                      console);
    });
    check(info.status == 0 && info.said.empty(), "--info --subdevices 2,3: status 0, nothing said");
    check(holds(info.printed, "CN1.PA0  -  output  1  free") && holds(info.printed, "CN1.PB0  -  input   1  free")
              && holds(info.printed, "CN2.PA7  -  input   1  free") && holds(info.printed, "CN2.PB0  -  output  1  free"),
          "... each line's direction as the driver has it, and its level");
    ComediCard after("/dev/comedi5", dio::comedi::comedilibCalls(), [](const std::string &) {}, ComediCard::Subdevices{2, 3});
    check(after.openAsIs(), "... and the chips are free again after the look");
}

// What the Lines window does below its widgets, on the real driver: a card opened as it is, one
// chip's groups turned outputs and driven, each direction change followed by the write-back of the
// output that another program left, and the close steps putting back the directions that the
// window changed and nothing else. The machine's ports have no chip behind them (a read gives the
// undriven bus, 0xff), so the values written back are checked on the simulated card and the fake
// driver; here, that the driver has the directions and took each write.
void linesWindowLogic()
{
    using dio::lines::Direction;
    using dio::lines::Group;
    using dio::lines::LineSpan;
    RealCard real("/dev/comedi5");
    check(real.card.openAsIs(), "/dev/comedi5 opens as it is");
    dio::lines::CardLines earlier(real.card);
    check(earlier.setDirection({0, Group::PortA}, Direction::Output).done() && earlier.set(LineSpan::port(0), 0x5a).done(),
          "an earlier program leaves CN1.PA an output");

    MemoryStream calls;
    std::string traced;
    {
        dio::Trace trace(calls.file());
        dio::TracedCard card(real.card, trace, "frmLines");
        dio::lines::CardLines window(card);
        check(window.setDirection({0, Group::PortB}, Direction::Output).done() && window.set(LineSpan::port(1), 0xa5).done()
                  && window.setDirection({0, Group::PortCUpper}, Direction::Output).done()
                  && window.set({0, 20, 4}, 0x9).done(),
              "the window makes CN1.PB and CN1.PCH outputs and sets them");
        int word = 0;
        const bool read = real.card.readDirections(0, word);
        check(read && word == (0x80 | 0x01),
              "the driver has CN1's PA, PB and PCH outputs, PCL an input: " + std::to_string(word));
        check(window.release().done(), "the window's close steps succeed");
        const bool readAgain = real.card.readDirections(0, word);
        check(readAgain && word == (0x80 | 0x02 | 0x08 | 0x01),
              "... the groups it made outputs are inputs again, CN1.PA still an output: " + std::to_string(word));
    }
    traced = calls.close();
    check(countOf(traced, ",frmLines,ConfigureDigitalPorts,0,") == 3
              && countOf(traced, ",frmLines,WriteDigitalPort,0,") == 3 && countOf(traced, ",0,\n") == 0,
          "... each of its three direction changes wrote CN1.PA back, and the driver took every call");
    check(real.lines.empty(), "... with no error from the driver");
}

extern "C" void tellTheGuard(int number)
{
    EndingGuard::signalArrived(number);
}

// The program's part in the child: the card driven, the guard standing by, and then the
// user-interface thread stuck in a write to a pipe that nobody reads, as on a trace into a
// stalled FIFO.
[[noreturn]] void driveThenGetStuck()
{
    RealCard real("/dev/comedi3");
    dio::SafeCard safe(real.card);
    EndingGuard guard(safe);
    struct sigaction action {};
    action.sa_handler = tellTheGuard;
    action.sa_flags = SA_RESTART; // as the program's handler: the stuck write goes on after it
    sigaction(SIGTERM, &action, nullptr);
    if (!guard.started() || !safe.open() || !safe.writePort(0, 0x3C) || !safe.writePort(1, 0x10)) {
        for (const std::string &line : real.lines)
            std::printf("vmcheck:     reported: %s\n", line.c_str());
        std::printf("vmcheck:     the guard %s\n", guard.started() ? "started" : guard.whyNotStarted().c_str());
        std::fflush(stdout);
        _exit(2);
    }
    int unread[2] = {-1, -1}; // the read end stays open, and nothing reads it
    static char block[4096];
    if (pipe(unread) == 0) {
        while (write(unread[1], block, sizeof block) > 0) {
        }
    }
    _exit(3);
}

long long millisecondsSince(const timespec &start)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
}

// An ending signal for a program whose user-interface thread is stuck: the ending guard writes
// 0 to the ports it drove, straight to the driver, and ends it with 128 + N. The host checks
// in the machine's port log that the last bytes written were 0x3C then 0 to port A, and 0x10
// then 0 to port B. Last of the checks, so that nothing writes to that card after it.
void stuckProgramEndsWithItsOutputsOff()
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        driveThenGetStuck();
    sleep(1); // the child drives the card, then fills the pipe and blocks
    timespec signalled {};
    clock_gettime(CLOCK_MONOTONIC, &signalled);
    kill(child, SIGTERM);
    int status = -1;
    while (waitpid(child, &status, WNOHANG) == 0 && millisecondsSince(signalled) < 10000)
        usleep(10000);
    const long long took = millisecondsSince(signalled);
    if (status == -1) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    const std::string ending = WIFEXITED(status) ? "status " + std::to_string(WEXITSTATUS(status))
                                                 : "signal " + std::to_string(WTERMSIG(status));
    check(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM,
          "a program stuck in a write ends on SIGTERM with status 143: " + ending + ", " + std::to_string(took)
              + " ms after it");
}

} // namespace

int main()
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    openFailures();
    notPermitted();
    {
        RealCard real("/dev/comedi0");
        theContractsCalls(real);
        cardRemovedMidRun(real);
        aHeldCardIsRefused(real);
        heldCardInfo();
    }
    cardsListed();
    // The holder has closed the card: the check finds it free.
    loopbackCheck();
    lineCommands();
    chosenSubdevices();
    freeCardInfo();
    linesWindowLogic();
    stuckProgramEndsWithItsOutputsOff();
    std::printf("vmcheck: %d checks passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}

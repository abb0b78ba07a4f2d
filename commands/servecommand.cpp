#include "commands/servecommand.h"

#include "base/exitstatus.h"
#include "base/printable.h"
#include "base/signalpipe.h"
#include "cards/safecard.h"
#include "cards/served/address.h"
#include "cards/served/cardserver.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"
#include "cards/tracedcard.h"
#include "cards/vcdwriter.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

extern char **environ;

using dio::ExitStatus;

namespace {

const std::string ComediStandInName = ZOBLET_DIO_COMEDI_STANDIN_NAME;
const std::string ComediStandInInstalled = ZOBLET_DIO_COMEDI_STANDIN_INSTALLED;

// The ending signals, written into a pipe that the serving loop watches with the server's socket.
class SignalsWatched {
public:
    SignalsWatched()
    {
        if (m_pipe.open())
            m_before = dio::catchEndingSignals({.firstSignalPipe = &m_pipe});
    }
    ~SignalsWatched()
    {
        if (m_before)
            dio::restoreEndingSignals(*m_before);
    }
    SignalsWatched(const SignalsWatched &) = delete;
    SignalsWatched &operator=(const SignalsWatched &) = delete;

    bool watching() const { return m_before.has_value(); }
    int fd() const { return m_pipe.readEnd(); }
    // The signal that came, or 0; each is told once.
    int take()
    {
        unsigned char number = 0;
        return m_pipe.receive(number) == 1 ? number : 0;
    }

private:
    dio::SignalPipe m_pipe;
    std::optional<dio::EndingSignalActions> m_before;
};

// A simulated card of the command's own, with the loopback cable from CN1 to CN2, served at the
// user's address.
class OwnServedCard {
public:
    OwnServedCard(dio::served::ClaimedAddress address, dio::Trace *trace, const CommandConsole &console)
        : m_safe(m_card), m_trace(trace)
    {
        dio::sim::plugLoopbackCable(m_card);
        m_server.emplace(m_safe, trace, std::move(address), [&console](const std::string &line) { say(console, line); });
    }
    ~OwnServedCard() { end(); }
    OwnServedCard(const OwnServedCard &) = delete;
    OwnServedCard &operator=(const OwnServedCard &) = delete;

    dio::served::CardServer &server() { return *m_server; }
    dio::LineObservers &observers() { return m_card.lineObservers(); }
    dio::Nanoseconds now() const { return m_card.now(); }

    // Writes 0 to every port that a client drove, then lets the clients go: their next calls fail.
    void end()
    {
        if (!m_server)
            return;
        std::optional<dio::TracedCard> traced;
        if (m_trace)
            traced.emplace(m_safe, *m_trace, "programEnd");
        dio::Card &card = traced ? static_cast<dio::Card &>(*traced) : m_safe;
        card.switchOff(m_safe.drivenPorts());
        m_server.reset();
    }

private:
    dio::sim::SimCard m_card;
    dio::SafeCard m_safe;
    dio::Trace *m_trace;
    std::optional<dio::served::CardServer> m_server;
};

// Claims the user's address; none, having said why, when another program serves there already.
std::optional<dio::served::ClaimedAddress> claimUsersAddress(const CommandConsole &console)
{
    std::string why;
    std::optional<dio::served::ClaimedAddress> address = dio::served::claimAddress(dio::served::socketPath(), why);
    if (!address)
        say(console, "cannot serve the simulated card: " + why);
    return address;
}

bool startRecord(const ServeRequest &request, OwnServedCard &served, const CommandConsole &console,
                 std::unique_ptr<dio::VcdWriter> &record)
{
    if (request.vcdFile.empty())
        return true;
    std::string error;
    record = dio::VcdWriter::create(
        request.vcdFile, served.observers(), [&served] { return served.now(); },
        [&console](const std::string &line) { say(console, line); }, error, request.labels);
    if (!record)
        say(console, error);
    return record != nullptr;
}

// Serves, when there is a server, until an ending signal comes or, when a program runs (`child`,
// and `childFd` its pidfd), until it ends; a signal that comes while the program runs is passed on
// to it, and serving goes on until it ends. The number of the first ending signal, or 0.
int serveUntilEnd(dio::served::CardServer *server, SignalsWatched &signals, pid_t child = -1, int childFd = -1)
{
    int firstSignal = 0;
    for (;;) {
        pollfd watched[] = {{signals.fd(), POLLIN, 0}, {childFd, POLLIN, 0}, {server ? server->fd() : -1, POLLIN, 0}};
        if (::poll(watched, 3, -1) < 0 && errno != EINTR)
            return firstSignal;
        if (watched[0].revents) {
            while (const int number = signals.take()) {
                if (firstSignal == 0)
                    firstSignal = number;
                if (child < 0)
                    return firstSignal;
                ::kill(child, number);
            }
        }
        if (watched[1].revents)
            return firstSignal;
        if (watched[2].revents)
            server->serveReady();
    }
}

// The program's exit status, as a shell gives it: its own, or 128 + the signal that ended it.
int exitStatusOf(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return dio::exitCode(ExitStatus::CardUnusable);
    }
    if (WIFSIGNALED(status))
        return dio::endedBySignal(WTERMSIG(status));
    return WEXITSTATUS(status);
}

// The environment of the program that --run starts: the caller's, with the stand-in preloaded
// before anything the caller preloads, and told where the served card is and which device path
// reaches it.
std::vector<std::string> programEnvironment(const std::string &standIn, const std::string &socket,
                                            const std::string &devicePath)
{
    std::vector<std::string> variables;
    std::string preload = standIn;
    for (char **variable = environ; *variable; ++variable) {
        const std::string entry = *variable;
        if (entry.starts_with("LD_PRELOAD="))
            preload += ' ' + entry.substr(std::strlen("LD_PRELOAD="));
        else if (!entry.starts_with("ZOBLET_DIO_SOCKET=") && !entry.starts_with("ZOBLET_DIO_DEVICE="))
            variables.push_back(entry);
    }
    variables.push_back("LD_PRELOAD=" + preload);
    variables.push_back("ZOBLET_DIO_SOCKET=" + socket);
    variables.push_back("ZOBLET_DIO_DEVICE=" + devicePath);
    return variables;
}

std::vector<char *> pointers(std::vector<std::string> &strings)
{
    std::vector<char *> list;
    for (std::string &string : strings)
        list.push_back(string.data());
    list.push_back(nullptr);
    return list;
}

// Starts the program with the stand-in in place; its process id, or -1 having said why not. The
// program starts with the signals as a program expects them, not as this one keeps them.
pid_t startProgram(const ServeRequest &request, const std::string &standIn, const std::string &socket,
                   const CommandConsole &console)
{
    std::vector<std::string> arguments = request.program;
    std::vector<std::string> environment = programEnvironment(standIn, socket, request.devicePath);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (const int number : {SIGPIPE, SIGXFSZ, SIGTERM, SIGINT, SIGHUP, SIGQUIT})
        sigaddset(&defaults, number);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = -1;
    const int error = ::posix_spawnp(&child, arguments.front().c_str(), nullptr, &attributes,
                                     pointers(arguments).data(), pointers(environment).data());
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        say(console, "cannot run " + dio::printable(arguments.front()) + ": " + std::strerror(error));
        return -1;
    }
    return child;
}

// The stand-in library that --run preloads: beside the program in its build tree, or where it is
// installed. Empty, with the reason in `why`, when there is none that the loader can take.
std::string comediStandIn(std::string &why)
{
    std::vector<std::string> places;
    char executable[4096];
    if (const ssize_t size = ::readlink("/proc/self/exe", executable, sizeof executable - 1); size > 0) {
        const std::string path(executable, std::size_t(size));
        places.push_back(path.substr(0, path.rfind('/') + 1) + ComediStandInName);
    }
    places.push_back(ComediStandInInstalled);
    for (const std::string &place : places) {
        if (::access(place.c_str(), R_OK) != 0)
            continue;
        // The loader takes LD_PRELOAD apart at spaces and colons.
        if (place.find_first_of(" :") != std::string::npos) {
            why = "the library " + dio::printable(place) + " cannot be preloaded from a path with a space or a colon";
            return {};
        }
        return place;
    }
    why = "the library that answers comedilib's calls, " + dio::printable(ComediStandInInstalled) + ", is missing";
    return {};
}

// Runs the program while `server` (none: another program's) serves, and ends with its status.
int runWhileServed(const ServeRequest &request, const std::string &standIn, dio::served::CardServer *server,
                   const CommandConsole &console)
{
    SignalsWatched signals;
    const pid_t child = startProgram(request, standIn, dio::served::socketPath(), console);
    if (child < 0)
        return dio::exitCode(ExitStatus::CardUnusable);
    const int childFd = int(::syscall(SYS_pidfd_open, child, 0));
    if (childFd < 0 || !signals.watching()) {
        say(console, std::string("cannot watch the program: ") + std::strerror(errno));
        ::kill(child, SIGTERM);
        exitStatusOf(child);
        return dio::exitCode(ExitStatus::CardUnusable);
    }
    serveUntilEnd(server, signals, child, childFd);
    ::close(childFd);
    return exitStatusOf(child);
}

} // namespace

int runServe(const ServeRequest &request, dio::Trace *trace, const CommandConsole &console)
{
    SignalsWatched signals;
    if (!signals.watching()) {
        say(console, std::string("cannot watch for ending signals: ") + std::strerror(errno));
        return dio::exitCode(ExitStatus::Failed);
    }
    std::optional<dio::served::ClaimedAddress> address = claimUsersAddress(console);
    if (!address)
        return dio::exitCode(ExitStatus::CardUnusable);
    const std::string path = address->path();
    OwnServedCard served(std::move(*address), trace, console);
    std::unique_ptr<dio::VcdWriter> record;
    if (!startRecord(request, served, console, record))
        return dio::exitCode(ExitStatus::Failed);
    say(console, "serving the simulated card, with the loopback cable from CN1 to CN2, at " + dio::printable(path)
                     + " until ended (Ctrl+C)");
    const int signal = serveUntilEnd(&served.server(), signals);
    served.end();
    return signal != 0 ? dio::endedBySignal(signal) : dio::exitCode(ExitStatus::Failed);
}

int runProgram(const ServeRequest &request, dio::Trace *trace, const CommandConsole &console)
{
    std::string why;
    const std::string standIn = comediStandIn(why);
    if (standIn.empty()) {
        say(console, "cannot run " + dio::printable(request.program.front()) + ": " + why);
        return dio::exitCode(ExitStatus::CardUnusable);
    }
    const std::string program = dio::printable(request.program.front());
    if (const std::optional<pid_t> server = dio::served::servingProcess(dio::served::socketPath())) {
        say(console, program + " runs on the simulated card that zoblet-dio (process " + std::to_string(*server)
                         + ") serves");
        return runWhileServed(request, standIn, nullptr, console);
    }
    std::optional<dio::served::ClaimedAddress> address = claimUsersAddress(console);
    if (!address)
        return dio::exitCode(ExitStatus::CardUnusable);
    OwnServedCard served(std::move(*address), trace, console);
    std::unique_ptr<dio::VcdWriter> record;
    if (!startRecord(request, served, console, record))
        return dio::exitCode(ExitStatus::Failed);
    say(console, "no zoblet-dio serves the simulated card: " + program
                     + " runs on one of this program's own, with the loopback cable from CN1 to CN2");
    const int status = runWhileServed(request, standIn, &served.server(), console);
    served.end();
    return status;
}

#include "cards/served/cardserver.h"

#include "cards/card.h"
#include "cards/served/protocol.h"
#include "cards/served/uniquefd.h"
#include "cards/trace.h"
#include "cards/tracedcard.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <map>

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dio::served {

namespace {

// Bounds that keep one client from holding up the others or the server's owner: the requests
// served for a client in one turn, and the answers it may leave unread before it is cut off.
constexpr int RequestsPerTurn = 32;
constexpr std::size_t UnsentAnswersLimit = 16;
constexpr int EventsPerTurn = 64;
constexpr int AcceptsPerTurn = 16;

// The epoll keys: the listening socket's, and the clients' from 1 on.
constexpr std::uint64_t ListeningKey = 0;

// Who holds a device's lock: nobody, the windows, or the client of that key.
using Holder = std::uint64_t;
constexpr Holder Nobody = 0;
constexpr Holder Windows = std::numeric_limits<Holder>::max();

// A process's name as its client is traced and named: only characters that a CSV field and a
// terminal take as they are.
std::string safeName(std::string name)
{
    for (char &character : name) {
        const bool safe = (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z')
                          || (character >= '0' && character <= '9') || character == '.' || character == '_'
                          || character == '+' || character == '-';
        if (!safe)
            character = '_';
    }
    return name;
}

std::string processName(pid_t pid)
{
    const UniqueFd comm(::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    char text[64];
    const ssize_t length = comm ? ::read(comm.get(), text, sizeof text) : -1;
    if (length <= 0)
        return "unknown";
    std::string name(text, std::size_t(length));
    if (name.back() == '\n')
        name.pop_back();
    return safeName(name);
}

// Whether a receive of 0 bytes was the peer's end rather than an empty frame.
bool peerHasClosed(int socket)
{
    pollfd waiting{socket, POLLRDHUP, 0};
    return ::poll(&waiting, 1, 0) > 0 && (waiting.revents & (POLLRDHUP | POLLHUP));
}

bool isHelloOfAnotherVersion(const std::uint8_t *bytes, std::size_t size)
{
    return size == FrameSize && bytes[0] != ProtocolVersion && bytes[1] == std::uint8_t(Operation::Hello);
}

// The devices whose lines a request drives: bit d for device d.
unsigned drivenDevices(const Request &request)
{
    const auto deviceBit = [](bool valid, int device) { return valid ? 1u << device : 0u; };
    switch (request.operation) {
    case Operation::Open:
        return (1u << DeviceCount) - 1;
    case Operation::Configure:
        return deviceBit(isValidDevice(request.a), request.a);
    case Operation::WritePort:
        return deviceBit(isValidPort(request.a), chipOfPort(request.a));
    case Operation::WriteChannel:
        return deviceBit(isValidChannel(request.a), chipOfChannel(request.a));
    case Operation::Bits:
        return deviceBit(isValidDevice(request.a) && request.b != 0, request.a);
    default:
        return 0;
    }
}

Answer done(Operation operation, bool ok, std::int32_t value = 0)
{
    return Answer{operation, std::uint16_t(ok ? 0 : EINVAL), value};
}

// Writes the lines of `mask` to `values` port by port, keeping the port's other bits, and reads
// the device's lines after.
Answer writeBits(Card &card, int device, std::uint32_t mask, std::uint32_t values)
{
    if (!isValidDevice(device) || (mask & ~ChipMask))
        return done(Operation::Bits, false);
    bool ok = true;
    for (int portOfChip = 0; portOfChip < PortsPerChip; ++portOfChip) {
        const unsigned portMask = portBits(mask, portOfChip);
        if (portMask == 0)
            continue;
        const int port = portOf(device, portOfChip);
        int value = 0;
        ok = card.readPort(port, value)
             && card.writePort(port, int((unsigned(value) & ~portMask) | (portBits(values, portOfChip) & portMask)))
             && ok;
    }
    std::uint32_t levels = 0;
    ok = card.readLines(device, levels) && ok;
    return done(Operation::Bits, ok, std::int32_t(levels));
}

Answer callCard(Card &card, const Request &request)
{
    const Operation operation = request.operation;
    switch (operation) {
    case Operation::Open:
        return done(operation, card.open());
    case Operation::OpenAsIs:
        return done(operation, card.openAsIs());
    case Operation::Configure:
        return done(operation, card.configure(request.a, request.b));
    case Operation::WritePort:
        return done(operation, card.writePort(request.a, request.b));
    case Operation::WriteChannel:
        return done(operation, card.writeChannel(request.a, request.b != 0));
    case Operation::ReadPort: {
        int value = 0;
        const bool ok = card.readPort(request.a, value);
        return done(operation, ok, value);
    }
    case Operation::ReadChannel: {
        bool on = false;
        const bool ok = card.readChannel(request.a, on);
        return done(operation, ok, on ? 1 : 0);
    }
    case Operation::ReadDirections: {
        int word = 0;
        const bool ok = card.readDirections(request.a, word);
        return done(operation, ok, word);
    }
    case Operation::ReadLines: {
        std::uint32_t levels = 0;
        const bool ok = card.readLines(request.a, levels);
        return done(operation, ok, std::int32_t(levels));
    }
    case Operation::Bits:
        return writeBits(card, request.a, std::uint32_t(request.b), std::uint32_t(request.c));
    default:
        return done(operation, false);
    }
}

struct Client {
    Holder key = Nobody;
    UniqueFd socket;
    std::string name; // client:PID:NAME
    std::unique_ptr<TracedCard> traced;
    bool greeted = false;
    std::deque<Frame> unsent;
    bool watchingWrites = false;
    bool gone = false; // it has ended, or is cut off: closed at the end of its turn
};

} // namespace

struct CardServer::State {
    State(Card &card, Trace *trace, ClaimedAddress address, Say say);

    void watch(int socket, std::uint32_t events, std::uint64_t key, int operation);
    void acceptClients();
    void admit(UniqueFd socket);
    void serve(Client &client, std::uint32_t events);
    void readRequests(Client &client);
    void handle(Client &client, const std::uint8_t *bytes, std::size_t size);
    Answer perform(Client &client, const Request &request);
    Answer lock(Client &client, int device);
    Answer unlock(Client &client, int device);
    void answer(Client &client, const Answer &answer);
    void flush(Client &client);
    void cutOff(Client &client, const std::string &why);
    void release(Holder key);
    const Client *holderOf(Holder key) const;

    Card &card;
    Trace *trace;
    ClaimedAddress address;
    Say say;
    UniqueFd epoll;
    // Held open for a moment's room when the program has no descriptor left: closed to accept
    // the client that waits and turn it away, so the listening socket does not stay ready.
    UniqueFd spare;
    std::map<Holder, std::unique_ptr<Client>> clients;
    Holder nextKey = 1;
    std::array<Holder, DeviceCount> locks{};
};

CardServer::State::State(Card &card, Trace *trace, ClaimedAddress address, Say say)
    : card(card), trace(trace), address(std::move(address)), say(std::move(say)),
      epoll(::epoll_create1(EPOLL_CLOEXEC)), spare(::open("/dev/null", O_RDONLY | O_CLOEXEC))
{
    watch(this->address.listening(), EPOLLIN, ListeningKey, EPOLL_CTL_ADD);
}

void CardServer::State::watch(int socket, std::uint32_t events, std::uint64_t key, int operation)
{
    epoll_event event{};
    event.events = events;
    event.data.u64 = key;
    ::epoll_ctl(epoll.get(), operation, socket, &event);
}

void CardServer::State::acceptClients()
{
    for (int accepted = 0; accepted < AcceptsPerTurn; ++accepted) {
        UniqueFd socket(::accept4(address.listening(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (socket) {
            admit(std::move(socket));
            continue;
        }
        const int error = errno;
        if ((error == EMFILE || error == ENFILE) && spare) {
            spare = UniqueFd();
            UniqueFd(::accept4(address.listening(), nullptr, nullptr, SOCK_CLOEXEC));
            spare = UniqueFd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
            say(std::string("turned a client away: ") + std::strerror(error));
        }
        return;
    }
}

void CardServer::State::admit(UniqueFd socket)
{
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
        return;
    const std::string process = processName(peer.pid);
    if (peer.uid != ::geteuid()) {
        const Frame refusal = encode(Answer{Operation::Hello, EPERM, 0});
        ::send(socket.get(), refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        say("refused a program of another user: uid " + std::to_string(peer.uid) + ", process "
            + std::to_string(peer.pid) + " (" + process + ")");
        return;
    }
    auto client = std::make_unique<Client>();
    client->key = nextKey++;
    client->socket = std::move(socket);
    client->name = "client:" + std::to_string(peer.pid) + ":" + process;
    if (trace)
        client->traced = std::make_unique<TracedCard>(card, *trace, client->name);
    watch(client->socket.get(), EPOLLIN, client->key, EPOLL_CTL_ADD);
    clients.emplace(client->key, std::move(client));
}

void CardServer::State::serve(Client &client, std::uint32_t events)
{
    if (events & EPOLLOUT)
        flush(client);
    if (!client.gone && (events & (EPOLLIN | EPOLLHUP | EPOLLERR)))
        readRequests(client);
    if (client.gone) {
        const Holder key = client.key;
        release(key);
        clients.erase(key);
    }
}

// At most RequestsPerTurn, so that a client that sends without pause leaves the others their
// turn; what it has sent beyond keeps the socket ready for the next turn.
void CardServer::State::readRequests(Client &client)
{
    for (int served = 0; served < RequestsPerTurn && !client.gone; ++served) {
        Frame frame{};
        const ssize_t received = ::recv(client.socket.get(), frame.data(), frame.size(), MSG_TRUNC | MSG_DONTWAIT);
        if (received < 0) {
            client.gone = errno != EAGAIN && errno != EINTR;
            return;
        }
        if (received == 0 && peerHasClosed(client.socket.get())) {
            client.gone = true;
            return;
        }
        handle(client, frame.data(), std::size_t(received));
    }
}

void CardServer::State::handle(Client &client, const std::uint8_t *bytes, std::size_t size)
{
    const std::string fault = requestFault(bytes, size);
    if (!fault.empty()) {
        // A program of another version learns which version this one speaks.
        if (!client.greeted && isHelloOfAnotherVersion(bytes, size))
            answer(client, Answer{Operation::Hello, EPROTO, ProtocolVersion});
        cutOff(client, "it sent " + fault);
        return;
    }
    const Request request = *decodeRequest(bytes, size);
    if (!client.greeted && request.operation != Operation::Hello) {
        cutOff(client, "its first request was not Hello");
        return;
    }
    client.greeted = true;
    answer(client, perform(client, request));
}

Answer CardServer::State::perform(Client &client, const Request &request)
{
    switch (request.operation) {
    case Operation::Hello:
        return Answer{Operation::Hello, 0, ProtocolVersion};
    case Operation::Lock:
        return lock(client, request.a);
    case Operation::Unlock:
        return unlock(client, request.a);
    default:
        break;
    }
    for (int device = 0; device < DeviceCount; ++device) {
        const bool lockedByAnother = locks[device] != Nobody && locks[device] != client.key;
        if ((drivenDevices(request) & (1u << device)) && lockedByAnother)
            return Answer{request.operation, EACCES, 0};
    }
    return callCard(client.traced ? *client.traced : card, request);
}

// As comedi_lock and comedi_unlock answer: a lock held already by the same caller is taken
// again, and a lock that nobody holds is let go without complaint.
Answer CardServer::State::lock(Client &client, int device)
{
    if (!isValidDevice(device))
        return Answer{Operation::Lock, EINVAL, 0};
    if (locks[device] != Nobody && locks[device] != client.key)
        return Answer{Operation::Lock, EBUSY, 0};
    locks[device] = client.key;
    return Answer{Operation::Lock, 0, 0};
}

Answer CardServer::State::unlock(Client &client, int device)
{
    if (!isValidDevice(device))
        return Answer{Operation::Unlock, EINVAL, 0};
    if (locks[device] != Nobody && locks[device] != client.key)
        return Answer{Operation::Unlock, EACCES, 0};
    locks[device] = Nobody;
    return Answer{Operation::Unlock, 0, 0};
}

void CardServer::State::answer(Client &client, const Answer &answer)
{
    client.unsent.push_back(encode(answer));
    flush(client);
    if (client.unsent.size() > UnsentAnswersLimit)
        cutOff(client, "it left " + std::to_string(client.unsent.size()) + " answers unread");
}

// Sends what waits, as far as the client takes it now, and watches for the room to send the
// rest.
void CardServer::State::flush(Client &client)
{
    while (!client.unsent.empty()) {
        const Frame &frame = client.unsent.front();
        if (::send(client.socket.get(), frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            client.gone = errno != EAGAIN && errno != EINTR;
            break;
        }
        client.unsent.pop_front();
    }
    const bool waiting = !client.unsent.empty() && !client.gone;
    if (waiting != client.watchingWrites) {
        client.watchingWrites = waiting;
        watch(client.socket.get(), EPOLLIN | (waiting ? EPOLLOUT : 0u), client.key, EPOLL_CTL_MOD);
    }
}

void CardServer::State::cutOff(Client &client, const std::string &why)
{
    if (client.gone)
        return;
    client.gone = true;
    say("cut off " + client.name + ": " + why);
}

void CardServer::State::release(Holder key)
{
    for (Holder &holder : locks) {
        if (holder == key)
            holder = Nobody;
    }
}

const Client *CardServer::State::holderOf(Holder key) const
{
    const auto found = clients.find(key);
    return found == clients.end() ? nullptr : found->second.get();
}

CardServer::CardServer(Card &card, Trace *trace, ClaimedAddress address, Say say)
    : m_state(std::make_unique<State>(card, trace, std::move(address), std::move(say)))
{
}

CardServer::~CardServer() = default;

int CardServer::fd() const
{
    return m_state->epoll.get();
}

void CardServer::serveReady()
{
    epoll_event events[EventsPerTurn];
    const int count = ::epoll_wait(m_state->epoll.get(), events, EventsPerTurn, 0);
    for (int i = 0; i < count; ++i) {
        const std::uint64_t key = events[i].data.u64;
        if (key == ListeningKey) {
            m_state->acceptClients();
            continue;
        }
        // A client closed earlier in this turn has no more events to take.
        const auto found = m_state->clients.find(key);
        if (found != m_state->clients.end())
            m_state->serve(*found->second, events[i].events);
    }
}

bool CardServer::lockForWindows()
{
    for (const Holder holder : m_state->locks) {
        if (holder != Nobody && holder != Windows)
            return false;
    }
    m_state->locks.fill(Windows);
    return true;
}

void CardServer::unlockForWindows()
{
    m_state->release(Windows);
}

std::string CardServer::whoPrevents() const
{
    for (const Holder holder : m_state->locks) {
        if (const Client *client = m_state->holderOf(holder))
            return client->name;
    }
    return {};
}

int CardServer::clientCount() const
{
    return int(m_state->clients.size());
}

} // namespace dio::served

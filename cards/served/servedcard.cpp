#include "cards/served/servedcard.h"

#include "base/printable.h"
#include "cards/served/address.h"
#include "cards/served/protocol.h"
#include "cards/served/uniquefd.h"

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

namespace dio::served {

namespace {

struct Outcome {
    bool done = false;
    std::int32_t value = 0; // what the server answered, also with an error; 0 without an answer
};

bool sendFrame(int socket, const Frame &frame)
{
    ssize_t sent;
    do
        sent = ::send(socket, frame.data(), frame.size(), MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == ssize_t(frame.size());
}

// The size of the frame received (MSG_TRUNC: its whole size, even where it is longer than a
// frame), 0 when the server has gone, or -1 with errno set.
ssize_t receiveFrame(int socket, Frame &frame)
{
    ssize_t received;
    do
        received = ::recv(socket, frame.data(), frame.size(), MSG_TRUNC);
    while (received < 0 && errno == EINTR);
    return received;
}

// One request and its answer. A connection that fails is shut down, so that every later call
// fails at once rather than reading an answer meant for another request.
Outcome exchange(int socket, const Request &request, int &lastError)
{
    const auto broken = [&](int error) {
        lastError = error;
        ::shutdown(socket, SHUT_RDWR);
        return Outcome{};
    };
    if (!sendFrame(socket, encode(request)))
        return broken(errno);
    Frame frame{};
    const ssize_t received = receiveFrame(socket, frame);
    if (received <= 0)
        return broken(received == 0 ? ECONNRESET : errno);
    const std::optional<Answer> answer = decodeAnswer(frame.data(), std::size_t(received));
    if (!answer || answer->operation != request.operation)
        return broken(EPROTO);
    if (answer->error != 0)
        lastError = answer->error;
    return Outcome{answer->error == 0, answer->value};
}

// The answer to Hello. A server that refuses this program answers and closes at once, maybe
// before it has read the Hello: the closing then reports itself once (ECONNRESET) before the
// answer that waits behind it can be read.
ssize_t receiveGreeting(int socket, Frame &frame)
{
    ssize_t received = receiveFrame(socket, frame);
    if (received < 0 && errno == ECONNRESET)
        received = receiveFrame(socket, frame);
    return received;
}

std::string refusalOf(const std::string &where, const Answer &answer)
{
    switch (answer.error) {
    case EPERM:
        return where + " refused this program: it serves another user";
    case EPROTO:
        return where + " refused this program: it speaks protocol version " + std::to_string(answer.value)
               + ", this program version " + std::to_string(ProtocolVersion);
    default:
        return where + " refused this program: " + std::strerror(answer.error);
    }
}

// Why the greeting failed, or empty when the server took this program.
std::string greet(int socket, const std::string &where)
{
    // A refusal may wait already, sent before the server read anything: it is read even when
    // the Hello could not be sent.
    const bool sent = sendFrame(socket, encode(Request{Operation::Hello, ProtocolVersion}));
    const int sendError = errno;
    Frame frame{};
    const ssize_t received = receiveGreeting(socket, frame);
    if (received < 0 || (received == 0 && !sent)) {
        const int error = received < 0 ? errno : sendError;
        return where + " closed the connection: " + std::strerror(error);
    }
    if (received == 0)
        return where + " closed the connection before it answered";
    if (std::size_t(received) == FrameSize && frame[0] != ProtocolVersion)
        return where + " speaks protocol version " + std::to_string(frame[0]) + ", this program version "
               + std::to_string(ProtocolVersion);
    const std::optional<Answer> answer = decodeAnswer(frame.data(), std::size_t(received));
    if (!answer || answer->operation != Operation::Hello)
        return where + " answered what this program cannot read";
    if (answer->error != 0)
        return refusalOf(where, *answer);
    return {};
}

} // namespace

std::unique_ptr<ServedCard> ServedCard::connect(const std::string &socketPath, std::string &why)
{
    const std::string where = "the simulated card at " + printable(socketPath);
    sockaddr_un address{};
    if (!unixAddress(socketPath, address)) {
        why = "the socket's path " + printable(socketPath) + " does not fit a Unix socket's address";
        return nullptr;
    }
    UniqueFd socket(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!socket) {
        why = std::string("cannot make a socket: ") + std::strerror(errno);
        return nullptr;
    }
    if (::connect(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        const int error = errno;
        why = error == ENOENT || error == ECONNREFUSED ? "no zoblet-dio serves " + where
                                                       : "cannot reach " + where + ": " + std::strerror(error);
        return nullptr;
    }
    why = greet(socket.get(), where);
    if (!why.empty())
        return nullptr;
    return std::unique_ptr<ServedCard>(new ServedCard(socket.release()));
}

ServedCard::ServedCard(int socket)
    : m_socket(socket)
{
}

ServedCard::~ServedCard()
{
    ::close(m_socket);
}

bool ServedCard::open()
{
    return exchange(m_socket, {Operation::Open}, m_lastError).done;
}

bool ServedCard::configure(int device, int word)
{
    return exchange(m_socket, {Operation::Configure, device, word}, m_lastError).done;
}

bool ServedCard::writePort(int port, int value)
{
    return exchange(m_socket, {Operation::WritePort, port, value}, m_lastError).done;
}

bool ServedCard::readPort(int port, int &value)
{
    const Outcome outcome = exchange(m_socket, {Operation::ReadPort, port}, m_lastError);
    value = outcome.done ? outcome.value : 0;
    return outcome.done;
}

bool ServedCard::writeChannel(int channel, bool on)
{
    return exchange(m_socket, {Operation::WriteChannel, channel, on ? 1 : 0}, m_lastError).done;
}

bool ServedCard::readChannel(int channel, bool &on)
{
    const Outcome outcome = exchange(m_socket, {Operation::ReadChannel, channel}, m_lastError);
    on = outcome.done && outcome.value != 0;
    return outcome.done;
}

bool ServedCard::openAsIs()
{
    return exchange(m_socket, {Operation::OpenAsIs}, m_lastError).done;
}

bool ServedCard::readDirections(int device, int &word)
{
    const Outcome outcome = exchange(m_socket, {Operation::ReadDirections, device}, m_lastError);
    word = outcome.done ? outcome.value : AllInputsWord;
    return outcome.done;
}

bool ServedCard::readLines(int device, std::uint32_t &levels)
{
    const Outcome outcome = exchange(m_socket, {Operation::ReadLines, device}, m_lastError);
    levels = outcome.done ? std::uint32_t(outcome.value) : 0;
    return outcome.done;
}

bool ServedCard::bits(int device, std::uint32_t mask, std::uint32_t values, std::uint32_t &levels)
{
    const Outcome outcome = exchange(m_socket, {Operation::Bits, device, std::int32_t(mask), std::int32_t(values)},
                                     m_lastError);
    levels = outcome.done ? std::uint32_t(outcome.value) : 0;
    return outcome.done;
}

bool ServedCard::lock(int device)
{
    return exchange(m_socket, {Operation::Lock, device}, m_lastError).done;
}

bool ServedCard::unlock(int device)
{
    return exchange(m_socket, {Operation::Unlock, device}, m_lastError).done;
}

} // namespace dio::served

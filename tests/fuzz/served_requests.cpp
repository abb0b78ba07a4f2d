// The served card's requests, as a client of another program may send them: the input is cut into
// frames that one client sends over a real socket to a server on the simulated card (through the
// SafeCard and a trace, as the program serves it). The server must not fail, and after the input
// a second client that sends what it should must still be answered. The decoder on its own: a
// frame that it takes encodes back to the same bytes, and it takes exactly the frames that have
// no fault.
//
// The input is a run of chunks, each a header byte and the frame it sizes:
//   bits 0-5  the frame's size, 0-63 (16: a whole frame), taken from the bytes that follow
//   bit 6     the client reads the answers that wait before it sends
//   bit 7     the server takes no turn after the frame, so that frames pile up for it

#include "cards/safecard.h"
#include "cards/served/address.h"
#include "cards/served/cardserver.h"
#include "cards/served/protocol.h"
#include "cards/served/uniquefd.h"
#include "cards/sim/boards/loopbackcable.h"
#include "cards/sim/simcard.h"
#include "cards/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

using namespace dio::served;

namespace {

constexpr std::uint8_t SizeBits = 0x3F;
constexpr std::uint8_t ReadFirst = 0x40;
constexpr std::uint8_t HoldTheServer = 0x80;

void require(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "served_requests: %s\n", what);
        std::abort();
    }
}

// A folder of the fuzzer's own for the socket, made once, for every input, and removed with what
// the server left in it when the fuzzer ends.
std::string socketFolder;

void removeSocketFolder()
{
    ::unlink((socketFolder + "/card.lock").c_str());
    ::rmdir(socketFolder.c_str());
}

const std::string &fuzzSocketPath()
{
    static const std::string path = [] {
        char folder[] = "/tmp/served-requests-XXXXXX";
        require(::mkdtemp(folder) != nullptr, "cannot make a folder for the socket");
        socketFolder = folder;
        std::atexit(removeSocketFolder);
        return socketFolder + "/card";
    }();
    return path;
}

UniqueFd connectClient()
{
    UniqueFd client(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    require(unixAddress(fuzzSocketPath(), address), "the socket's path does not fit");
    require(::connect(client.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0,
            "cannot connect to the server");
    return client;
}

void readWaitingAnswers(int client)
{
    std::uint8_t frame[64];
    while (::recv(client, frame, sizeof frame, MSG_DONTWAIT) > 0) {
    }
}

void checkDecoder(const std::uint8_t *data, std::size_t size)
{
    const std::optional<Request> request = decodeRequest(data, size);
    require(request.has_value() == requestFault(data, size).empty(), "the decoder and the fault disagree");
    if (request) {
        const Frame frame = encode(*request);
        require(std::memcmp(frame.data(), data, FrameSize) == 0, "a decoded request encodes to other bytes");
    }
}

// Sends the input's frames; false once the server has cut the client off.
bool sendFrames(int client, CardServer &server, const std::uint8_t *data, std::size_t size)
{
    for (std::size_t at = 0; at < size;) {
        const std::uint8_t header = data[at++];
        const std::size_t length = std::min<std::size_t>(header & SizeBits, size - at);
        if (header & ReadFirst)
            readWaitingAnswers(client);
        const ssize_t sent = ::send(client, data + at, length, MSG_DONTWAIT | MSG_NOSIGNAL);
        at += length;
        if (sent < 0 && errno != EAGAIN)
            return false;
        if (!(header & HoldTheServer) || sent < 0)
            server.serveReady();
    }
    return true;
}

// One request from a client that follows the protocol, and its answer within the server's turn.
Answer ask(int client, CardServer &server, const Request &request)
{
    const Frame frame = encode(request);
    require(::send(client, frame.data(), frame.size(), MSG_NOSIGNAL) == ssize_t(frame.size()),
            "the well-behaved client cannot send");
    server.serveReady();
    Frame answer{};
    const ssize_t received = ::recv(client, answer.data(), answer.size(), MSG_DONTWAIT);
    require(received == ssize_t(FrameSize), "the well-behaved client is not answered in the server's turn");
    const std::optional<Answer> decoded = decodeAnswer(answer.data(), FrameSize);
    require(decoded && decoded->operation == request.operation, "the well-behaved client is answered wrongly");
    return *decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkDecoder(data, size);

    static std::FILE *const discarded = std::fopen("/dev/null", "w");
    dio::sim::SimCard card;
    dio::sim::plugLoopbackCable(card);
    dio::SafeCard safe(card);
    dio::Trace trace(discarded);
    std::string why;
    std::optional<ClaimedAddress> address = claimAddress(fuzzSocketPath(), why);
    require(address.has_value(), why.c_str());
    CardServer server(safe, &trace, std::move(*address), [](const std::string &) {});

    const UniqueFd fuzzed = connectClient();
    server.serveReady();
    sendFrames(fuzzed.get(), server, data, size);
    server.serveReady();

    const UniqueFd wellBehaved = connectClient();
    server.serveReady();
    const Answer hello = ask(wellBehaved.get(), server, Request{Operation::Hello, ProtocolVersion});
    require(hello.error == 0 && hello.value == ProtocolVersion, "the well-behaved client is refused");
    require(ask(wellBehaved.get(), server, Request{Operation::ReadLines, 1}).error == 0,
            "the well-behaved client's read fails");
    return 0;
}

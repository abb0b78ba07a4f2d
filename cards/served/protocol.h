#pragma once

// The served card's wire: what a client of the simulated card sends and what it is answered,
// over a Unix socket of the SOCK_SEQPACKET kind, so that every frame arrives whole and alone.
//
// Every frame, request or answer, is FrameSize bytes and starts with the protocol's version. A
// client's first request is Hello; each request gets exactly one answer, in order. A frame of
// another size, another version, an unknown operation or a non-zero reserved field is malformed:
// the server answers nothing more and cuts the client off.
//
// Requests mirror the card contract; a device is a chip (0: CN1, 1: CN2), a port 0-5, a channel
// 0-47, as on the Card interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace dio::served {

inline constexpr std::uint8_t ProtocolVersion = 1;
inline constexpr std::size_t FrameSize = 16;
using Frame = std::array<std::uint8_t, FrameSize>;

enum class Operation : std::uint8_t {
    Hello = 1,      // a: the client's version; answered with the server's
    Open,           // the card contract's open(): both chips mode 0, every port an output, every line low
    OpenAsIs,       // reaches the card without changing a line
    Configure,      // a: device, b: mode-set word
    WritePort,      // a: port, b: value
    ReadPort,       // a: port; answers the value
    WriteChannel,   // a: channel, b: 0 or 1
    ReadChannel,    // a: channel; answers 0 or 1
    ReadDirections, // a: device; answers the mode-0 word of its directions now
    ReadLines,      // a: device; answers its 24 lines, bit n line n
    Bits,           // a: device, b: mask of the lines to write, c: their values; answers the 24 lines after
    Lock,           // a: device; as comedi_lock: EBUSY when another holds it
    Unlock,         // a: device; EACCES when another holds it
};

inline constexpr std::uint8_t LastOperation = static_cast<std::uint8_t>(Operation::Unlock);

// Layout, little-endian as the machine is, fields at fixed offsets:
//   request: version u8, operation u8, reserved u16 (0), a i32, b i32, c i32
//   answer:  version u8, operation u8 (the request's), error u16 (0 or an errno value), value i32,
//            reserved 8 bytes (0)
struct Request {
    Operation operation = Operation::Hello;
    std::int32_t a = 0;
    std::int32_t b = 0;
    std::int32_t c = 0;
};

struct Answer {
    Operation operation = Operation::Hello;
    std::uint16_t error = 0; // 0: done; else an errno value: EINVAL, EACCES, EBUSY, EPROTO, ...
    std::int32_t value = 0;
};

Frame encode(const Request &request);
Frame encode(const Answer &answer);
// None for a malformed frame: a wrong size, version, operation or reserved field.
std::optional<Request> decodeRequest(const std::uint8_t *bytes, std::size_t size);
// What is wrong with a request frame, in a few words for the line that cuts its client off
// ("a frame of 9 bytes, not 16"); empty when decodeRequest() takes it.
std::string requestFault(const std::uint8_t *bytes, std::size_t size);
std::optional<Answer> decodeAnswer(const std::uint8_t *bytes, std::size_t size);

} // namespace dio::served

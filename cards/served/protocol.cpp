#include "cards/served/protocol.h"

#include <cstring>

namespace dio::served {

namespace {

// Field offsets, the same in requests and answers up to the operation.
constexpr std::size_t VersionAt = 0;
constexpr std::size_t OperationAt = 1;
constexpr std::size_t ReservedOrErrorAt = 2;
constexpr std::size_t FirstWordAt = 4; // a in a request, value in an answer
constexpr std::size_t SecondWordAt = 8;
constexpr std::size_t ThirdWordAt = 12;

template <typename Value>
void put(Frame &frame, std::size_t at, Value value)
{
    std::memcpy(frame.data() + at, &value, sizeof value);
}

template <typename Value>
Value take(const std::uint8_t *bytes, std::size_t at)
{
    Value value;
    std::memcpy(&value, bytes + at, sizeof value);
    return value;
}

bool isOperation(std::uint8_t operation)
{
    return operation >= static_cast<std::uint8_t>(Operation::Hello) && operation <= LastOperation;
}

Frame header(Operation operation)
{
    Frame frame{};
    frame[VersionAt] = ProtocolVersion;
    frame[OperationAt] = static_cast<std::uint8_t>(operation);
    return frame;
}

} // namespace

Frame encode(const Request &request)
{
    Frame frame = header(request.operation);
    put(frame, FirstWordAt, request.a);
    put(frame, SecondWordAt, request.b);
    put(frame, ThirdWordAt, request.c);
    return frame;
}

Frame encode(const Answer &answer)
{
    Frame frame = header(answer.operation);
    put(frame, ReservedOrErrorAt, answer.error);
    put(frame, FirstWordAt, answer.value);
    return frame;
}

std::string requestFault(const std::uint8_t *bytes, std::size_t size)
{
    if (size != FrameSize)
        return "a frame of " + std::to_string(size) + " bytes, not " + std::to_string(FrameSize);
    if (bytes[VersionAt] != ProtocolVersion)
        return "a frame of protocol version " + std::to_string(bytes[VersionAt]) + ", not "
               + std::to_string(ProtocolVersion);
    if (!isOperation(bytes[OperationAt]))
        return "a frame of an unknown operation, " + std::to_string(bytes[OperationAt]);
    if (take<std::uint16_t>(bytes, ReservedOrErrorAt) != 0)
        return "a frame with reserved bits set";
    return {};
}

std::optional<Request> decodeRequest(const std::uint8_t *bytes, std::size_t size)
{
    if (!requestFault(bytes, size).empty())
        return std::nullopt;
    return Request{static_cast<Operation>(bytes[OperationAt]), take<std::int32_t>(bytes, FirstWordAt),
                   take<std::int32_t>(bytes, SecondWordAt), take<std::int32_t>(bytes, ThirdWordAt)};
}

std::optional<Answer> decodeAnswer(const std::uint8_t *bytes, std::size_t size)
{
    if (size != FrameSize || bytes[VersionAt] != ProtocolVersion || !isOperation(bytes[OperationAt]))
        return std::nullopt;
    for (std::size_t at = SecondWordAt; at < FrameSize; ++at) {
        if (bytes[at] != 0)
            return std::nullopt;
    }
    return Answer{static_cast<Operation>(bytes[OperationAt]), take<std::uint16_t>(bytes, ReservedOrErrorAt),
                  take<std::int32_t>(bytes, FirstWordAt)};
}

} // namespace dio::served

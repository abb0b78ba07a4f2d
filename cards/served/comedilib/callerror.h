#pragma once

// The error that comedi_errno() answers and comedi_perror() prints: that of the last call on
// this thread that failed, whether this library answered it on the served card or comedilib
// answered it on a device of its own. comedilib keeps its own error; this keeps ours and whose
// the last one is.

#include <optional>
#include <type_traits>

namespace dio::served::comedilib {

// A call answered here failed with `error`, an errno value or one of comedilib's own.
void setCallError(int error);
// A call went to comedilib, which keeps its error itself.
void leaveErrorToComedilib();
// The error of the last call answered here; none when the last call went to comedilib.
std::optional<int> callError();

// What a call that fails returns: none for a pointer, -1 for a number, as comedilib does.
template <class Result>
Result failure()
{
    if constexpr (std::is_pointer_v<Result>)
        return nullptr;
    else
        return Result(-1);
}

// A failed call: leaves `error` and returns what the failure of a call of this type returns.
template <class Result = int>
Result fail(int error)
{
    setCallError(error);
    return failure<Result>();
}

// Says on standard error, once in the program's life for each name, that the simulated card
// does not answer `call`: "zoblet-dio: comedi_command is not answered by the simulated card".
void sayNotAnswered(const char *call);

} // namespace dio::served::comedilib

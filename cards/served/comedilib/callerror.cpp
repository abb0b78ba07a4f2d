#include "cards/served/comedilib/callerror.h"

#include "base/message.h"

#include <mutex>
#include <set>
#include <string>

namespace dio::served::comedilib {

namespace {

// Per thread, as comedilib's error is per call: a thread's failure does not become another's.
thread_local bool lastErrorIsOurs = false;
thread_local int ourLastError = 0;

} // namespace

void setCallError(int error)
{
    lastErrorIsOurs = true;
    ourLastError = error;
}

void leaveErrorToComedilib()
{
    lastErrorIsOurs = false;
}

std::optional<int> callError()
{
    if (!lastErrorIsOurs)
        return std::nullopt;
    return ourLastError;
}

void sayNotAnswered(const char *call)
{
    // Never destroyed: a program may still call comedilib from its own exit handlers.
    static std::mutex &mutex = *new std::mutex;
    static std::set<std::string> &said = *new std::set<std::string>;
    const std::lock_guard lock(mutex);
    if (said.insert(call).second)
        printError(std::string(call) + " is not answered by the simulated card");
}

} // namespace dio::served::comedilib

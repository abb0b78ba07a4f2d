#pragma once

// ProgramEnd: the program's end, after the shown panel's own close steps. A panel may leave its
// lines driven when it closes (a stepper holds its pattern, a keypad panel its column), which is
// right while the program runs, but nothing would switch them off after it. The ending guard
// stands by for a program that gets stuck before this.

#include "app/session/endingguard.h"

#include <chrono>

namespace dio {
class SafeCard;
class Trace;
} // namespace dio

class ProgramEnd {
public:
    // Starts the guard over `card`, with the patience it gives the orderly close; `card` and
    // `trace` (none, or the --trace) must outlive this.
    ProgramEnd(dio::SafeCard &card, dio::Trace *trace,
               std::chrono::milliseconds guardsPatience = EndingGuard::OrderlyPatience);

    const EndingGuard &guard() const { return m_guard; }

    // Writes 0 to every port driven non-zero during the run, in the trace as "programEnd", and
    // stands the guard down; once.
    void run();

private:
    dio::SafeCard &m_card;
    dio::Trace *m_trace;
    EndingGuard m_guard;
    bool m_ran = false;
};

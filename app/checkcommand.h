#pragma once

// zoblet-dio --check-card: the loopback check of the card's 48 lines without any window or
// display, for a terminal, an ssh session or a script. It prints one row per line and a
// summary, and returns the exit status: 0 every line passes, 1 a line fails or the report could
// not be written whole, 2 the user did not confirm, 3 the card did not open or stopped answering
// (one line, with what the card said of why).
//
// The simulated card gets a sound loopback cable plugged in. On a real card the check first
// warns that every line will be driven and asks on the terminal; `confirmed` (--yes) skips the
// question, and without a terminal to ask on it refuses.
//
// Plain C++ without Qt, so that the test machine of the real comedi stack runs it as it is.

#include "comedicalls.h"

#include <cstdio>
#include <memory>
#include <string>

namespace dio {
class Trace;
}

struct CheckConsole {
    std::FILE *in;    // where the answer comes from
    std::FILE *out;   // the report: standard output, as a failed write to it is told
    std::FILE *err;   // the question and the error lines
    bool interactive; // `in` and `err` are a terminal that a user reads and answers on
};

// `device` is "sim" or a comedi device file, reached through `calls` (comedilib's when none is
// given). Calls go into `trace`, when there is one, under the window name "checkCard"; the lines
// are recorded into `vcdFile`, when one is named.
int runCardCheck(const std::string &device, bool confirmed, dio::Trace *trace, const CheckConsole &console,
                 const std::string &vcdFile = {}, std::unique_ptr<dio::comedi::ComediCalls> calls = nullptr);

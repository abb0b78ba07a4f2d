#pragma once

// zoblet-dio --check-card: the loopback check of the card's 48 lines without any window or
// display, for a terminal, an ssh session or a script. It prints one row per line and a
// summary, and returns the exit status: 0 every line passes, 1 a line fails (in any run) or a
// report could not be created or written whole, 2 the user did not confirm, 3 the card did not
// open or stopped answering (one line, with what the card said of why), 128 + N an ending
// signal N ended it after the run under way, which leaves the lines as inputs, its record whole.
//
// The simulated card gets a sound loopback cable plugged in. On a real card the check first
// warns that every line will be driven and asks on the terminal; `confirmed` (--yes) skips the
// question, and without a terminal to ask on it refuses.
//
// The check may run several times over (--repeat), to catch a line that fails now and then, and
// also write its report in a form that other programs read (--report) to a file, or to standard
// output in place of the text table.
//
// The user's names of the lines (--names) go into the report and the record beside the lines' own.
//
// Plain C++ without Qt, so that the test machine of the real comedi stack runs it as it is.

#include "cards/checkreports.h"
#include "cards/comedi/comedicalls.h"
#include "cards/comedi/comedicard.h"
#include "commands/commandcard.h"
#include "cards/linelabels.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace dio {
class Trace;
}

struct CheckRequest {
    std::string device = "sim"; // "sim" or a comedi device file
    bool confirmed = false;     // --yes: a real card's lines are driven without asking
    int runs = 1;               // --repeat
    std::string vcdFile = {};   // the lines are recorded into it, when one is named
    std::optional<dio::ReportFormat> reportFormat = {}; // --report: the report also in this format,
    std::string reportFile = {};                        // into this file; "-": standard output
    std::optional<dio::comedi::ComediCard::Subdevices> subdevices = {}; // --subdevices: CN1's and CN2's
    dio::LineLabels labels = {}; // the user's names of the lines, for the report and the record
    dio::ActiveLowLines activeLow = {}; // the lines they make active-low, for the report
};

// A real card is reached through `calls` (comedilib's when none is given). Calls go into
// `trace`, when there is one, under the window name "checkCard".
int runCardCheck(const CheckRequest &request, dio::Trace *trace, const CommandConsole &console,
                 std::unique_ptr<dio::comedi::ComediCalls> calls = nullptr);

#pragma once

// The card check's report for other programs to read, one test per line, each line named as
// the text table names it (connector, port and bit, channel) and by its line name (CN1.PA3):
//
//   tap     the Test Anything Protocol, version 13, as `prove` reads it, a failing line with a
//           YAML diagnostic that gives its message and its time:
//             TAP version 13
//             # Loopback check of the simulated card
//             1..48
//             ok 1 - CN1.PA0 (CN1 port 0 (A) bit 0, channel 0): passes
//             not ok 11 - CN1.PB2 (CN1 port 1 (B) bit 2, channel 10): stuck at 1
//               ---
//               message: "channel 10 (CN1 port 1 (B) bit 2): stuck at 1"
//               severity: fail
//               duration_ms: 0.081
//               ...
//   junit   JUnit XML, as CI servers read it: one test suite, with the check's time, the local
//           time it started (ISO 8601 without a zone, as the JUnit schema has it) and the host
//           it ran on; one test case per line, named by its line name within its connector, with
//           its time, and a failure for each failing line whose message names the channel and
//           the verdict
//   csv     a header and one row per line:
//             connector,port,bit,channel,line,name,result
//             CN1,0 (A),0,0,CN1.PA0,pump,passes
// A line that the user named (--names) carries that name too: in the csv's name column, and
// beside its line name elsewhere, "CN1.PA0 (pump)".

#include "cards/cardcheck.h"
#include "cards/linelabels.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace dio {

enum class ReportFormat { Tap, Junit, Csv };

// The format called `name` ("tap", "junit" or "csv"), or nothing.
std::optional<ReportFormat> reportFormatNamed(std::string_view name);

// When and where a check ran.
struct CheckOccasion {
    std::chrono::system_clock::time_point started;
    std::string host;
};

// The report of a completed check in `format`; `title` says which check it was ("Loopback check
// of the simulated card"), as one line of printable text; `labels` are the user's names of the
// lines, `activeLow` the lines they make active-low, whose stuck levels describe() tells as theirs.
std::string formatReport(ReportFormat format, const CardCheckReport &report, const std::string &title,
                         const CheckOccasion &occasion, const LineLabels &labels = {},
                         const ActiveLowLines &activeLow = {});

} // namespace dio

#pragma once

// zoblet-dio --serve and --run: the simulated card served to the user's other programs without
// any window.
//
// --serve holds a simulated card with the loopback cable from CN1 to CN2 and serves it until an
// ending signal comes, for scripts and CI: the commands, and programs started with --run, reach
// it meanwhile. At its end every port that a client drove is written 0, and the clients' next
// calls fail.
//
// --run PROGRAM [ARGS...] runs a program that uses comedilib with the stand-in library preloaded,
// so that the device path it opens (/dev/comedi0 unless told another) reaches the served card:
// the one that a running zoblet-dio serves (its bench shows what the program does), or else one of
// its own, served only while the program runs. It ends with the program's exit status; an ending
// signal is passed on to the program.

#include "cards/linelabels.h"
#include "commands/commandcard.h"

#include <string>
#include <vector>

namespace dio {
class Trace;
}

struct ServeRequest {
    std::string vcdFile = {};             // the lines are recorded into it, when one is named
    dio::LineLabels labels = {};          // the user's names of the lines, for the record
    std::vector<std::string> program = {}; // --run: the program and its arguments; empty for --serve
    std::string devicePath = "/dev/comedi0"; // --run: the path that reaches the served card
};

int runServe(const ServeRequest &request, dio::Trace *trace, const CommandConsole &console);
int runProgram(const ServeRequest &request, dio::Trace *trace, const CommandConsole &console);

#pragma once

// zoblet-dio --interactive: one session on the card for a sequence of commands, read from
// standard input one a line, as gpioset's interactive mode reads them:
//   get NAME...                 the values, in the order asked, on one line: 1 0x5a 0xc
//   set NAME=VALUE...           writes lines, ports or halves of port C
//   direction GROUP=in|out...   sets groups' directions, writing the chip's other outputs back
//   toggle NAME...              flips each line of what is named (outputs only)
//   sleep PERIOD                waits, as a period of the watch is given: 10ms, 500us, 1.5s, 1m
//   watch NAME... [--num-events N] [--idle-timeout PERIOD]
//                               prints each edge as --watch does, until the count or the quiet
//                               time (either, or the one that the command line gave, is needed)
//   help                        the commands, on one line
//   exit                        ends the session, as the input's end does
// Each command is answered with one line on standard output: the values, "ok", or
// "error: WHY", after which the session goes on; a watch prints its events before its "ok".
// Blank lines and lines that start with # are skipped, unanswered. The names, the values and
// their errors are those of the line commands, whose code each command runs.
//
// Standard input that is a terminal (with standard error, which shows what is typed) gets the
// prompt "zoblet-dio> ", line editing and a history of the session's commands; other input is
// read as it comes, without a prompt.
//
// The card is opened once, as it is, and held for the whole session: a real card with
// comedi_lock, the served simulated card locked against its panels and other programs. On a
// real card the first command that drives asks on the terminal, once for the session (--yes,
// `confirmed`, skips it; without a terminal a drive is refused). What the session set stays set
// when it ends, as --set's does. An ending signal ends it after the command under way, with
// 128 + its number.
//
// Exit statuses: 0 every command done, 1 a command answered an error or standard output could
// not be written, 3 the card did not open or could not be held, 128 + N an ending signal N.
//
// Plain C++ without Qt.

#include "commands/linecommand.h"
#include "commands/linereader.h"

#include <memory>

namespace dio {
class Trace;
}

namespace dio::commands {

// Runs the session on the card that `session` names, with its names, the watch's settings and
// --yes from the command line, reading commands from `reader`. A real card is reached through
// `calls` (comedilib's when none is given). Calls go into `trace`, when there is one, under the
// window name "interactive".
int runInteractive(const LineRequest &session, LineReader &reader, dio::Trace *trace, const CommandConsole &console,
                   std::unique_ptr<dio::comedi::ComediCalls> calls = nullptr);

// The reader for the console of the program's standard streams: an editing one when the user
// types at a terminal, else one that reads standard input as it comes.
std::unique_ptr<LineReader> consoleReader(const CommandConsole &console);

} // namespace dio::commands

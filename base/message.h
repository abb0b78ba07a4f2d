#pragma once

// One-line messages: how the program tells its user what went wrong, or how a run went, on
// standard error: "zoblet-dio: cannot reach a graphical display (DISPLAY is not set); ...".

#include <cstdio>
#include <string>
#include <string_view>

namespace dio {

// "zoblet-dio: MESSAGE\n", for a writer that cannot use a stream (a thread that may not wait
// on standard error for long).
std::string errorLine(std::string_view message);

// Writes errorLine(message) to `stream`, standard error unless another is given.
void printError(std::string_view message, std::FILE *stream = stderr);

} // namespace dio

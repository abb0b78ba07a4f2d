#pragma once

// Where the interactive mode reads its commands: from a terminal with a prompt, line editing and
// a history of the session's commands (libedit, whose BSD licence fits the program's), or
// from a pipe or file as they come, without a prompt.
//
// A read that an ending signal breaks off, or that one came just before, ends as the input's end
// does, so that the session can end for the signal.

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace dio::commands {

class LineReader {
public:
    virtual ~LineReader() = default;

    // The next line, without its end; none at the end of the input, or when a signal broke the
    // wait. `prompt` is shown where the reader shows one.
    virtual std::optional<std::string> read(const std::string &prompt) = 0;
    // Keeps `line` in the history that the user goes back through, where there is one.
    virtual void remember(const std::string &line) = 0;
};

// Reads the descriptor `fd` as it comes; nothing else may read it meanwhile.
std::unique_ptr<LineReader> streamReader(int fd);

// Reads the terminal `in` with line editing, its prompt and echo on the terminal `out`, in the
// encoding that the locale's character type says (the process takes it from the environment).
std::unique_ptr<LineReader> editingReader(std::FILE *in, std::FILE *out);

} // namespace dio::commands

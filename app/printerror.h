#pragma once

// One line on standard error, as the program says what went wrong: "zoblet-dio: MESSAGE".

#include <cstdio>
#include <string_view>

inline void printError(std::string_view message)
{
    std::fprintf(stderr, "zoblet-dio: %.*s\n", int(message.size()), message.data());
}

#pragma once

// The signals with which a user or the system ends the program: a kill (SIGTERM), Ctrl+C
// (SIGINT), a closed terminal (SIGHUP) and Ctrl+\ (SIGQUIT). Whatever drives the card takes
// each of them as a request to leave the outputs off first. Plain C++, for the card check too.

#include <array>
#include <csignal>

inline constexpr std::array<int, 4> EndingSignals{SIGTERM, SIGINT, SIGHUP, SIGQUIT};

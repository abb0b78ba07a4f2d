#pragma once

// The command line:
//   zoblet-dio [-d|--device sim|PATH] [--subdevices A,B] [--names FILE] [--trace FILE] [--vcd FILE] [--lines]
//              [--check-card [--yes] [--report FORMAT FILE] [--repeat N]]
//              [--direction GROUP=in|out]... [--set NAME=VALUE]... [--hold-period PERIOD]
//              [--toggle PERIOD,...] [--yes] [--get NAME...]
//              [--watch NAME... [--period MS] [--num-events N] [--idle-timeout PERIOD] [--format FMT]
//               [--initial-state] [--edges rising|falling|both] [--debounce PERIOD]
//               [--event-clock monotonic|realtime] [--localtime|--utc] [--quiet]] [--active-low]
//              [--interactive] [--info] [--list-cards]
//              [--serve] [--run-device PATH] [--run PROGRAM [ARGS...]]
//              [-h|--help] [-v|--version]
// Each option is one entry of commandLineOptions(): its names, value and description (which
// the help and the man page print) and what its value does to Options. --report's FILE, a
// second value, is taken from the arguments by parseOptions() itself, and so are the further
// names after --direction, --set, --get and --watch ("--get CN1.PA CN2.PA"), and --run's program
// with every argument after it, which are the program's own.
//
// The line options' names are kept as given: what they name depends on the --names file, which
// is read after the options.

#include "cards/lines/linewatch.h"
#include "commands/watchformat.h"

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace dio {
struct ExitStatusMeaning;
}

struct Options {
    enum class Action { Run, Help, Version, Fail };

    Action action = Action::Run;
    // The paths are the arguments as argumentFromBytes() decodes them: argumentBytes() gives the
    // file's name back byte for byte.
    QString device = QStringLiteral("sim");
    QString traceFile; // empty: no trace; "-": standard output
    QString vcdFile;   // empty: the lines are not recorded
    bool lines = false;     // the Lines window alone, instead of the launcher
    bool checkCard = false; // the loopback check without any window, instead of the windows
    bool confirmed = false; // --yes: the check drives a real card's lines without asking
    int runs = 1;           // --repeat: how many times the check runs
    QString reportFormat;   // empty: no report; "tap", "junit" or "csv"
    QString reportFile;     // the report's file; "-": standard output
    std::optional<std::array<unsigned, 2>> subdevices; // the comedi subdevices of CN1 and CN2
    QString namesFile;      // empty: the lines have their own names only
    // The line options, each as given: "CN1.PA=out", "CN1.PA=0x5a", "CN2.PA".
    QStringList directions;
    QStringList sets;
    QStringList gets;
    QStringList watches;
    std::chrono::nanoseconds holdPeriod{0};            // the least time after each set
    std::vector<std::chrono::nanoseconds> togglePeriods; // a last one of 0 ends the toggles
    std::chrono::nanoseconds period = std::chrono::milliseconds(1);
    long long numEvents = 0; // 0: no limit
    std::optional<std::chrono::nanoseconds> idleTimeout;
    QString format;          // empty: the watch's own
    bool initialState = false;
    dio::lines::Edges edges = dio::lines::Edges::Both;
    std::chrono::nanoseconds debounce{0};
    // The realtime clock when asked for, or when a time on the wall clock is shown.
    dio::lines::EventClock eventClock = dio::lines::EventClock::Monotonic;
    EventTimeShown timeShown = EventTimeShown::Seconds; // by the watch's own format
    bool quiet = false;
    bool activeLow = false; // every line of the line options is active-low
    bool interactive = false; // commands from standard input, one a line, on the card held for them
    bool info = false;      // every line of the card, as gpioinfo tells GPIO lines
    bool listCards = false; // the cards of the machine, as gpiodetect tells GPIO chips
    bool serve = false;  // serve the simulated card without any window until ended
    QStringList program; // --run: the program and its arguments
    QString runDevice = QStringLiteral("/dev/comedi0"); // the path that reaches the served card in it
    QString error;     // one line, for Action::Fail

    bool lineCommand() const
    {
        return !directions.isEmpty() || !sets.isEmpty() || !gets.isEmpty() || !watches.isEmpty();
    }

    bool simulated() const { return device == QLatin1String("sim"); }
};

struct CommandLineOption {
    QCommandLineOption option;
    // Takes the option's value (empty for an option without one) into the options; returns an
    // error line, or an empty string when the value is good.
    std::function<QString(Options &, const QString &value)> apply;
};

// Every option, in the order that the help lists them.
const QList<CommandLineOption> &commandLineOptions();

// What an exit status of dio::exitStatusTable() means, as the help and the man page say it.
QString exitStatusMeaning(const dio::ExitStatusMeaning &exit);

// Parses the arguments after the program name.
Options parseOptions(const QStringList &arguments);

// What the program does, in one line.
QString programSummary();

QString helpText();

#pragma once

// The command line:
//   zoblet-dio [-d|--device sim|PATH] [--trace FILE] [--vcd FILE] [--lines]
//              [--check-card [--yes] [--report FORMAT FILE] [--repeat N]] [-h|--help] [-v|--version]
// Each option is one entry of commandLineOptions(): its names, value and description (which
// the help and the man page print) and what its value does to Options. --report's FILE, a
// second value, is taken from the arguments by parseOptions() itself.

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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
    QString error;     // one line, for Action::Fail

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

struct ExitStatus {
    QString status; // a number, or a rule such as "128+N"
    QString meaning;
};

// What the program's exit statuses mean.
const QList<ExitStatus> &exitStatuses();

// Parses the arguments after the program name.
Options parseOptions(const QStringList &arguments);

// What the program does, in one line.
QString programSummary();

QString helpText();

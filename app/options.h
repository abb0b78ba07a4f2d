#pragma once

// The command line:
//   zoblet-dio [-d|--device sim|/dev/comediN] [--trace FILE] [-h|--help] [-v|--version]

#include <QString>
#include <QStringList>

struct Options {
    enum class Action { Run, Help, Version, Fail };

    Action action = Action::Run;
    QString device = QStringLiteral("sim");
    QString traceFile; // empty: no trace; "-": standard output
    QString error;     // one line, for Action::Fail

    bool simulated() const { return device == QLatin1String("sim"); }
};

// Parses the arguments after the program name.
Options parseOptions(const QStringList &arguments);

QString helpText();

#include "options.h"

#include "checkreports.h"

#include <QCommandLineParser>

#include <algorithm>
#include <optional>

namespace {

const QString ProgramName = QStringLiteral("zoblet-dio");
constexpr qsizetype HelpWidth = 80;

QString needsValue(const QString &value, const QString &error)
{
    return value.isEmpty() ? error : QString();
}

QCommandLineOption option(const QStringList &names, const QString &description,
                          const QString &valueName = QString())
{
    return QCommandLineOption(names, description, valueName);
}

Options failure(const QString &error)
{
    Options options;
    options.action = Options::Action::Fail;
    options.error = error;
    return options;
}

// The parser's own words, as one line in the program's style.
QString parseError(const QCommandLineParser &parser)
{
    QString error = parser.errorText();
    if (error.endsWith(QLatin1Char('.')))
        error.chop(1);
    if (!error.isEmpty())
        error[0] = error[0].toLower();
    return error + QStringLiteral(" (see --help)");
}

// Breaks text into lines of at most width characters (a longer word keeps a line of its own).
QStringList wrapped(const QString &text, qsizetype width)
{
    QStringList lines;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > width) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// One entry of a two-column list: the term, then the text wrapped beside it.
QString listEntry(const QString &term, qsizetype termWidth, const QString &text)
{
    const QString indent(2 + termWidth + 2, QLatin1Char(' '));
    const QStringList lines = wrapped(text, HelpWidth - indent.size());
    QString entry = QStringLiteral("  ") + term.leftJustified(termWidth) + QStringLiteral("  ")
                    + lines.value(0) + QLatin1Char('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        entry += indent + lines[i] + QLatin1Char('\n');
    return entry;
}

// How an option reads in the help: "-d, --device sim|PATH", "    --trace FILE" (long names
// line up under the long names of options that have a short one).
QString helpTerm(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString term = names.join(QStringLiteral(", "));
    if (option.names().constFirst().size() > 1)
        term.prepend(QStringLiteral("    "));
    if (!option.valueName().isEmpty())
        term += QLatin1Char(' ') + option.valueName();
    return term;
}

// True when the value of the option that `argument` names is the next argument: "--trace" or
// "-d", but not "--trace=FILE", "-dsim" or an option without a value.
bool valueFollows(const QString &argument)
{
    QString name;
    if (argument.startsWith(QLatin1String("--")) && !argument.contains(QLatin1Char('=')))
        name = argument.mid(2);
    else if (argument.size() == 2 && argument.startsWith(QLatin1Char('-')))
        name = argument.mid(1);
    if (name.isEmpty())
        return false;
    const QList<CommandLineOption> &entries = commandLineOptions();
    return std::any_of(entries.begin(), entries.end(), [&name](const CommandLineOption &entry) {
        return entry.option.names().contains(name) && !entry.option.valueName().isEmpty();
    });
}

bool canBeReportFile(const QString &argument)
{
    return argument == QLatin1String("-") || !argument.startsWith(QLatin1Char('-'));
}

bool namesReport(const QString &argument)
{
    return argument == QLatin1String("--report") || argument.startsWith(QLatin1String("--report="));
}

// "--report FORMAT FILE" takes two values, which QCommandLineParser cannot: the argument after
// the format is taken out as the file before the parser sees the rest. One that starts with '-'
// (but "-" alone) is an option, not the file: a missing file is told as such, and "./-x" names
// a file called -x.
QStringList takeReportFile(const QStringList &arguments, std::optional<QString> &reportFile)
{
    QStringList rest;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        rest << argument;
        if (argument == QLatin1String("--")) {
            rest << arguments.mid(i + 1);
            break;
        }
        if (valueFollows(argument) && i + 1 < arguments.size())
            rest << arguments[++i];
        if (namesReport(argument) && i + 1 < arguments.size() && canBeReportFile(arguments[i + 1]))
            reportFile = arguments[++i];
    }
    return rest;
}

} // namespace

const QList<CommandLineOption> &commandLineOptions()
{
    static const QList<CommandLineOption> options{
        {option({QStringLiteral("d"), QStringLiteral("device")},
                QStringLiteral("the card to drive: sim (the default), a simulated card whose boards "
                               "are drawn on a bench window, or the path of a real card's comedi "
                               "device file, such as /dev/comedi0"),
                QStringLiteral("sim|PATH")),
         [](Options &options, const QString &value) {
             options.device = value;
             return needsValue(value, QStringLiteral("option --device needs a device: sim or the "
                                                     "path of a comedi device file"));
         }},
        {option({QStringLiteral("trace")},
                QStringLiteral("write every call made on the card to FILE as CSV (- for standard "
                               "output)"),
                QStringLiteral("FILE")),
         [](Options &options, const QString &value) {
             options.traceFile = value;
             return needsValue(value, QStringLiteral("option --trace needs a file name, or - for "
                                                     "standard output"));
         }},
        {option({QStringLiteral("vcd")},
                QStringLiteral("record every change of the card's 48 lines in FILE, a regular file, as a "
                               "Value Change Dump, for PulseView or GTKWave (with --check-card too)"),
                QStringLiteral("FILE")),
         [](Options &options, const QString &value) {
             options.vcdFile = value;
             // Not a file called "-": standard output, as for --trace, would be what was meant.
             if (value == QLatin1String("-"))
                 return QStringLiteral("option --vcd needs a file name: the record cannot go to standard "
                                       "output (./- names a file called -)");
             return needsValue(value, QStringLiteral("option --vcd needs a file name"));
         }},
        {option({QStringLiteral("lines")},
                QStringLiteral("open the Lines window alone, without the launcher: every line of the card "
                               "with its direction and level, set by hand (for a card with no board plugged "
                               "in); on a real card it asks before it first drives a line, and closing it "
                               "leaves the lines it drove low and the groups it made outputs inputs again")),
         [](Options &options, const QString &) {
             options.lines = true;
             return QString();
         }},
        {option({QStringLiteral("check-card")},
                QStringLiteral("check the card's 48 lines with a loopback cable joining CN1 to CN2, "
                               "without any window, and print one row per line and a summary; on a "
                               "real card it asks first, since it drives every line")),
         [](Options &options, const QString &) {
             options.checkCard = true;
             return QString();
         }},
        {option({QStringLiteral("yes")},
                QStringLiteral("with --check-card on a real card: drive its lines without asking "
                               "(for scripts)")),
         [](Options &options, const QString &) {
             options.confirmed = true;
             return QString();
         }},
        {option({QStringLiteral("report")},
                QStringLiteral("with --check-card: also write the check's report, one test or row per "
                               "line, to FILE (- for standard output, in place of the table) in FORMAT: tap "
                               "(for prove), junit (JUnit XML, for CI servers) or csv"),
                QStringLiteral("FORMAT FILE")),
         [](Options &options, const QString &value) {
             options.reportFormat = value;
             if (dio::reportFormatNamed(value.toStdString()))
                 return QString();
             return QStringLiteral("option --report needs a format, tap, junit or csv, not '%1'").arg(value);
         }},
        {option({QStringLiteral("repeat")},
                QStringLiteral("with --check-card: run the check N times; a line that fails in some runs "
                               "only is reported as intermittent, such as \"fails 3 of 50\""),
                QStringLiteral("N")),
         [](Options &options, const QString &value) {
             bool number = false;
             options.runs = value.toInt(&number);
             if (number && options.runs >= 1)
                 return QString();
             return QStringLiteral("option --repeat needs a number of runs, 1 or more, not '%1'").arg(value);
         }},
        // Help and version come last so that they win over whatever else the line asks for.
        {option({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help and exit")),
         [](Options &options, const QString &) {
             options.action = Options::Action::Help;
             return QString();
         }},
        {option({QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("show the version and exit")),
         [](Options &options, const QString &) {
             options.action = Options::Action::Version;
             return QString();
         }},
    };
    return options;
}

const QList<ExitStatus> &exitStatuses()
{
    static const QList<ExitStatus> statuses{
        {QStringLiteral("0"), QStringLiteral("the launcher (or, with --lines, the Lines window) was closed, the help or the version was shown, or "
                                             "every line passed the card check")},
        {QStringLiteral("1"), QStringLiteral("no graphical display could be reached or the display was lost, "
                                             "the trace, line record or report file could not be created, a "
                                             "resource limit is too small for the windows, a line failed the card "
                                             "check (in any of its runs), or the help, the version, the check's "
                                             "table or its report could not be written whole")},
        {QStringLiteral("2"), QStringLiteral("a bad option, or the card check was not confirmed")},
        {QStringLiteral("3"), QStringLiteral("the card check could not open the card, or the card stopped "
                                             "answering")},
        {QStringLiteral("128+N"), QStringLiteral("signal N (SIGTERM, SIGINT, SIGHUP or SIGQUIT) ended the "
                                                 "program, after the shown panel was closed and every port "
                                                 "driven during the run was written 0")},
    };
    return statuses;
}

namespace {

// The options that only the card check takes, given without it, and a report without its file.
QString checkOptionsError(const Options &options, const QCommandLineParser &parser)
{
    for (const QString &name : {QStringLiteral("yes"), QStringLiteral("report"), QStringLiteral("repeat")}) {
        if (parser.isSet(name) && !options.checkCard)
            return QStringLiteral("option --%1 goes with --check-card only").arg(name);
    }
    if (options.lines && options.checkCard)
        return QStringLiteral("options --lines and --check-card cannot go together");
    if (!options.reportFormat.isEmpty() && options.reportFile.isEmpty())
        return QStringLiteral("option --report needs a file name after its format (- for standard output)");
    return QString();
}

} // namespace

Options parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    for (const CommandLineOption &entry : commandLineOptions())
        parser.addOption(entry.option);
    std::optional<QString> reportFile;
    if (!parser.parse(QStringList{ProgramName} + takeReportFile(arguments, reportFile)))
        return failure(parseError(parser));
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument '%1' (see --help)")
                           .arg(parser.positionalArguments().constFirst()));

    Options options;
    QString error;
    for (const CommandLineOption &entry : commandLineOptions()) {
        if (!parser.isSet(entry.option))
            continue;
        const QString entryError = entry.apply(options, parser.value(entry.option));
        if (error.isEmpty())
            error = entryError;
    }
    if (options.action == Options::Action::Help || options.action == Options::Action::Version)
        return options;
    options.reportFile = reportFile.value_or(QString());
    if (error.isEmpty())
        error = checkOptionsError(options, parser);
    return error.isEmpty() ? options : failure(error);
}

QString programSummary()
{
    return QStringLiteral("Tests and demonstrates a PCI digital I/O card with two 8255 chips and "
                          "its boards.");
}

QString helpText()
{
    qsizetype synopsisWidth = 0;
    for (const CommandLineOption &entry : commandLineOptions())
        synopsisWidth = std::max(synopsisWidth, helpTerm(entry.option).size());

    QString text = QStringLiteral("Usage: %1 [options]\n%2\n\nOptions:\n")
                       .arg(ProgramName, wrapped(programSummary(), HelpWidth).join(QLatin1Char('\n')));
    for (const CommandLineOption &entry : commandLineOptions())
        text += listEntry(helpTerm(entry.option), synopsisWidth, entry.option.description());
    qsizetype statusWidth = 0;
    for (const ExitStatus &exit : exitStatuses())
        statusWidth = std::max(statusWidth, exit.status.size());
    text += QStringLiteral("\nExit status:\n");
    for (const ExitStatus &exit : exitStatuses())
        text += listEntry(exit.status, statusWidth, exit.meaning);
    return text;
}

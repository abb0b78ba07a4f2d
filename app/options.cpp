#include "app/options.h"

#include "base/exitstatus.h"
#include "cards/checkreports.h"
#include "commands/watchformat.h"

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

bool namesRun(const QString &argument)
{
    return argument == QLatin1String("--run") || argument.startsWith(QLatin1String("--run="));
}

// "--run PROGRAM [ARGS...]": the program and every argument after it are the program's, and are
// taken out before the parser sees the rest, which are the options of this program. An empty
// list that holds an empty string: --run without a program.
QStringList takeProgram(const QStringList &arguments, QStringList &program)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (!namesRun(argument)) {
            if (valueFollows(argument))
                ++i;
            continue;
        }
        program = argument == QLatin1String("--run") ? arguments.mid(i + 1)
                                                     : QStringList{argument.mid(6)} + arguments.mid(i + 1);
        if (program.isEmpty())
            program << QString();
        return arguments.mid(0, i);
    }
    return arguments;
}

// The options that take any number of names: "--get CN1.PA CN2.PA" is "--get CN1.PA --get CN2.PA".
const QStringList NameListOptions{QStringLiteral("direction"), QStringLiteral("set"), QStringLiteral("get"),
                                  QStringLiteral("watch")};

// True when `argument` is a long option that takes names: "--get" or "--get=CN1.PA".
bool takesNames(const QString &argument)
{
    if (!argument.startsWith(QLatin1String("--")))
        return false;
    return NameListOptions.contains(argument.mid(2).section(QLatin1Char('='), 0, 0));
}

// Gives each further name after a name option (up to the next option) an option of its own, so
// that QCommandLineParser sees one value per option. A name never starts with '-'.
QStringList spreadNames(const QStringList &arguments)
{
    QStringList spread;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        spread << argument;
        if (argument == QLatin1String("--")) {
            spread << arguments.mid(i + 1);
            break;
        }
        if (valueFollows(argument) && i + 1 < arguments.size())
            spread << arguments[++i];
        if (!takesNames(argument))
            continue;
        const QString option = argument.section(QLatin1Char('='), 0, 0);
        while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1Char('-')))
            spread << option << arguments[++i];
    }
    return spread;
}

// Adds a name option's value to its list; `error` when the value is empty.
QString lineOption(QStringList &list, const QString &value, const QString &error)
{
    list << value;
    return needsValue(value, error);
}

} // namespace

const QList<CommandLineOption> &commandLineOptions()
{
    static const QList<CommandLineOption> options{
        {option({QStringLiteral("d"), QStringLiteral("device")},
                QStringLiteral("the card to drive: sim (the default), a simulated card whose boards "
                               "are drawn on a bench window, or the path of a real card's comedi "
                               "device file, such as /dev/comedi0; on the simulated card --check-card, --lines, "
                               "--direction, --set, --get, --watch, --interactive and --info reach the card that a "
                               "running zoblet-dio serves (its bench's), and else a card of their own with a "
                               "loopback cable from CN1 to CN2"),
                QStringLiteral("sim|PATH")),
         [](Options &options, const QString &value) {
             options.device = value;
             return needsValue(value, QStringLiteral("option --device needs a device: sim or the "
                                                     "path of a comedi device file"));
         }},
        {option({QStringLiteral("subdevices")},
                QStringLiteral("with a real card: the two comedi subdevices, by number, that are CN1 and CN2, "
                               "for a card with more than two 8255s (by default the first two digital I/O "
                               "subdevices of 24 channels)"),
                QStringLiteral("A,B")),
         [](Options &options, const QString &value) {
             const QStringList parts = value.split(QLatin1Char(','));
             bool first = false;
             bool second = false;
             const uint a = parts.value(0).toUInt(&first);
             const uint b = parts.value(1).toUInt(&second);
             if (parts.size() != 2 || !first || !second)
                 return QStringLiteral("option --subdevices needs two subdevice numbers, as in 2,3, not '%1'").arg(value);
             if (a == b)
                 return QStringLiteral("option --subdevices needs two different subdevices, not %1 twice").arg(a);
             options.subdevices = std::array<unsigned, 2>{a, b};
             return QString();
         }},
        {option({QStringLiteral("names")},
                QStringLiteral("give lines names of your own from FILE, one \"LINE = NAME\" per line (such as "
                               "\"CN1.PA0 = pump\"; # starts a comment), to use in place of the lines' own names "
                               "and to show beside them in the windows, the watch, the check's report and the "
                               "record; the windows remember the file and use it in later runs until another is "
                               "given"),
                QStringLiteral("FILE")),
         [](Options &options, const QString &value) {
             options.namesFile = value;
             return needsValue(value, QStringLiteral("option --names needs a file name"));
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
                               "Value Change Dump, for PulseView or GTKWave (with --check-card and --watch too); - "
                               "streams it to standard output, for sigrok-cli -i - (./- names a file called -)"),
                QStringLiteral("FILE")),
         [](Options &options, const QString &value) {
             options.vcdFile = value;
             return needsValue(value, QStringLiteral("option --vcd needs a file name, or - for standard output"));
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
                QStringLiteral("with --check-card, --direction, --set or --interactive on a real card: drive its "
                               "lines without asking (for scripts)")),
         [](Options &options, const QString &) {
             options.confirmed = true;
             return QString();
         }},
        {option({QStringLiteral("report")},
                QStringLiteral("with --check-card: also write the check's report, one test or row per "
                               "line, to FILE (- for standard output, in place of the table) in FORMAT: tap "
                               "(for prove; a failing line's time in a YAML diagnostic), junit (JUnit XML, for CI "
                               "servers, with each line's time, the start and the host) or csv"),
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
        {option({QStringLiteral("direction")},
                QStringLiteral("set the direction of a group of lines, in or out: a port A or B (CN1.PA), a "
                               "half of port C (CN1.PCL, CN1.PCH) or the whole port C, writing the chip's other "
                               "outputs back; the direction stays when the program ends; on a real card it asks "
                               "first"),
                QStringLiteral("GROUP=in|out")),
         [](Options &options, const QString &value) {
             return lineOption(options.directions, value,
                               QStringLiteral("option --direction needs GROUP=in or GROUP=out, as in CN1.PA=out"));
         }},
        {option({QStringLiteral("set")},
                QStringLiteral("write a line (0 or 1), a port or a half of port C (such as 0x5a, 90 or 0b1011), "
                               "after the directions; an input is refused; what is set stays set when the "
                               "program ends; on a real card it asks first"),
                QStringLiteral("NAME=VALUE")),
         [](Options &options, const QString &value) {
             return lineOption(options.sets, value,
                               QStringLiteral("option --set needs NAME=VALUE, as in CN1.PA=0x5a"));
         }},
        {option({QStringLiteral("hold-period")},
                QStringLiteral("with --set: wait at least PERIOD after each set before the next step, as gpioset "
                               "does (such as 10ms; in milliseconds, or with a unit: us, ms, s or m), so that two "
                               "sets of one line make a pulse"),
                QStringLiteral("PERIOD")),
         [](Options &options, const QString &value) {
             const std::optional<std::chrono::nanoseconds> period = parsePeriod(value.toStdString());
             if (!period)
                 return QStringLiteral("option --hold-period needs a period such as 10ms, 500us or 2s, not '%1'").arg(value);
             options.holdPeriod = *period;
             return QString();
         }},
        {option({QStringLiteral("toggle")},
                QStringLiteral("with --set: after the sets, toggle the lines set after each period in turn, as "
                               "gpioset does, from the first again unless the last period is 0, which ends them "
                               "(--set CN1.PA0=1 --toggle 10ms,0 is one pulse of 10 ms; --toggle 500ms blinks "
                               "until stopped)"),
                QStringLiteral("PERIOD,...")),
         [](Options &options, const QString &value) {
             options.togglePeriods.clear();
             const QStringList periods = value.split(QLatin1Char(','));
             for (const QString &text : periods) {
                 const std::optional<std::chrono::nanoseconds> period = parsePeriod(text.toStdString());
                 if (!period)
                     return QStringLiteral("option --toggle needs periods such as 10ms,10ms,0, not '%1'").arg(value);
                 options.togglePeriods.push_back(*period);
             }
             const auto zero = std::find(options.togglePeriods.begin(), options.togglePeriods.end(),
                                         std::chrono::nanoseconds(0));
             if (zero != options.togglePeriods.end() && (zero + 1 != options.togglePeriods.end() || periods.size() == 1))
                 return QStringLiteral("option --toggle: only the last of its periods may be 0, which ends the "
                                       "toggles, not '%1'").arg(value);
             return QString();
         }},
        {option({QStringLiteral("get")},
                QStringLiteral("print the value of each line (0 or 1), port or half of port C (in hex) named, one "
                               "per line, in the order asked, after the sets; lines are named as CN1.PA3, ports as "
                               "CN2.PB, the halves of port C as CN1.PCL and CN1.PCH, or by channel, 0-47"),
                QStringLiteral("NAME...")),
         [](Options &options, const QString &value) {
             return lineOption(options.gets, value, QStringLiteral("option --get needs a line's name"));
         }},
        {option({QStringLiteral("watch")},
                QStringLiteral("watch the lines named (a port stands for its lines) and print one line per "
                               "change as it comes: the time on the monotonic clock, the line's name and rising "
                               "or falling; it runs until stopped (Ctrl+C) and then says how many periods it "
                               "missed"),
                QStringLiteral("NAME...")),
         [](Options &options, const QString &value) {
             return lineOption(options.watches, value, QStringLiteral("option --watch needs a line's name"));
         }},
        {option({QStringLiteral("period")},
                QStringLiteral("with --watch: read the lines every MS milliseconds (1 by default, 0.05 to 1000)"),
                QStringLiteral("MS")),
         [](Options &options, const QString &value) {
             bool number = false;
             const double milliseconds = value.toDouble(&number);
             if (!number || !(milliseconds >= 0.05 && milliseconds <= 1000))
                 return QStringLiteral("option --period needs a number of milliseconds from 0.05 to 1000, not '%1'")
                     .arg(value);
             options.period = std::chrono::nanoseconds(qRound64(milliseconds * 1e6));
             return QString();
         }},
        {option({QStringLiteral("num-events")},
                QStringLiteral("with --watch: end after N changes, with status 0 (0: no limit)"), QStringLiteral("N")),
         [](Options &options, const QString &value) {
             bool number = false;
             options.numEvents = value.toLongLong(&number);
             if (number && options.numEvents >= 0)
                 return QString();
             return QStringLiteral("option --num-events needs a number of events, 0 (no limit) or more, not '%1'")
                 .arg(value);
         }},
        {option({QStringLiteral("idle-timeout")},
                QStringLiteral("with --watch: end, with status 0, once no line has changed for PERIOD, in "
                               "milliseconds or with a unit: us, ms, s or m (such as 1s; 0: no limit)"),
                QStringLiteral("PERIOD")),
         [](Options &options, const QString &value) {
             const std::optional<std::chrono::nanoseconds> period = parsePeriod(value.toStdString());
             if (!period)
                 return QStringLiteral("option --idle-timeout needs a period such as 1s, 500ms or 250, not '%1'")
                     .arg(value);
             options.idleTimeout = period->count() > 0 ? period : std::nullopt;
             return QString();
         }},
        {option({QStringLiteral("format")},
                QStringLiteral("with --watch: print each change as FMT, with gpiomon's specifiers: %S the time in "
                               "seconds, %U and %L the time on the wall clock in UTC and local time, %o the line's "
                               "offset in its chip (0-23), %c the chip (CN1, CN2), %l the line's name, %e 1 rising "
                               "or 2 falling, %E rising or falling; and of this program: %C the channel (0-47), %n "
                               "your name of the line, %d both names, %v the level after it; %% a percent sign "
                               "(by default gpiomon's columns: the time, the edge and the line, between tabs)"),
                QStringLiteral("FMT")),
         [](Options &options, const QString &value) {
             options.format = value;
             if (value.isEmpty())
                 return QStringLiteral("option --format needs a format, such as \"%S %l %E\"");
             const std::string error = watchFormatError(value.toStdString());
             return error.empty() ? QString() : QStringLiteral("option --format: %1").arg(QString::fromStdString(error));
         }},
        {option({QStringLiteral("initial-state")},
                QStringLiteral("with --watch: first print each line's level as the watch starts, as high or low, "
                               "in the order the lines were asked for")),
         [](Options &options, const QString &) {
             options.initialState = true;
             return QString();
         }},
        {option({QStringLiteral("edges")},
                QStringLiteral("with --watch: print only the rising or only the falling changes, or both (the "
                               "default): rising, falling or both, as gpiomon's --edges"),
                QStringLiteral("EDGES")),
         [](Options &options, const QString &value) {
             using dio::lines::Edges;
             const QString edges = value.toLower();
             if (edges == QLatin1String("rising"))
                 options.edges = Edges::Rising;
             else if (edges == QLatin1String("falling"))
                 options.edges = Edges::Falling;
             else if (edges == QLatin1String("both"))
                 options.edges = Edges::Both;
             else
                 return QStringLiteral("option --edges needs rising, falling or both, not '%1'").arg(value);
             return QString();
         }},
        {option({QStringLiteral("debounce")},
                QStringLiteral("with --watch: print a change only once the line has held its new level for PERIOD, "
                               "with the time it took it, so that a contact's bounces and a photo-isolator's "
                               "glitches shorter than PERIOD are not printed (such as 5ms; 0: none), as gpiomon's "
                               "--debounce-period"),
                QStringLiteral("PERIOD")),
         [](Options &options, const QString &value) {
             const std::optional<std::chrono::nanoseconds> period = parsePeriod(value.toStdString());
             if (!period)
                 return QStringLiteral("option --debounce needs a period such as 5ms, 500us or 0, not '%1'").arg(value);
             options.debounce = *period;
             return QString();
         }},
        {option({QStringLiteral("event-clock")},
                QStringLiteral("with --watch: the clock of the changes' times, monotonic (the default) or realtime, "
                               "the wall clock, whose times the watch prints in UTC unless --localtime is given, "
                               "as gpiomon's --event-clock"),
                QStringLiteral("CLOCK")),
         [](Options &options, const QString &value) {
             using dio::lines::EventClock;
             const QString clock = value.toLower();
             if (clock == QLatin1String("monotonic"))
                 options.eventClock = EventClock::Monotonic;
             else if (clock == QLatin1String("realtime"))
                 options.eventClock = EventClock::Realtime;
             else if (clock == QLatin1String("hte"))
                 return QStringLiteral("option --event-clock: the card has no hardware timestamp engine (hte); "
                                       "the clocks are monotonic and realtime");
             else
                 return QStringLiteral("option --event-clock needs monotonic or realtime, not '%1'").arg(value);
             return QString();
         }},
        {option({QStringLiteral("localtime")},
                QStringLiteral("with --watch: print the times on the wall clock in the local time zone, as "
                               "2024-05-17T11:30:12.123456789 (the event clock is then realtime)")),
         [](Options &options, const QString &) {
             options.timeShown = EventTimeShown::LocalTime;
             return QString();
         }},
        {option({QStringLiteral("utc")},
                QStringLiteral("with --watch: print the times on the wall clock in UTC, as "
                               "2024-05-17T09:30:12.123456789Z (the event clock is then realtime)")),
         [](Options &options, const QString &) {
             options.timeShown = EventTimeShown::Utc;
             return QString();
         }},
        {option({QStringLiteral("quiet")},
                QStringLiteral("with --watch: print nothing, neither the changes nor the summary at the end, for a "
                               "script that waits for a change and then acts (with --num-events 1)")),
         [](Options &options, const QString &) {
             options.quiet = true;
             return QString();
         }},
        {option({QStringLiteral("active-low")},
                QStringLiteral("with --get, --set, --watch, --interactive and --info: take every line as "
                               "active-low, its level read, set "
                               "and watched inverted (1 is a low line, and its rising edge the line going low), as "
                               "gpiomon's --active-low; a names file marks lines of its own active-low, as in "
                               "\"CN1.PA = inputs active-low\"")),
         [](Options &options, const QString &) {
             options.activeLow = true;
             return QString();
         }},
        {option({QStringLiteral("interactive")},
                QStringLiteral("read commands from standard input, one a line, on the card held open and locked "
                               "for the whole session, and answer each with one line on standard output (the "
                               "values, ok, or error: and why): get NAME..., set NAME=VALUE..., direction "
                               "GROUP=in|out..., toggle NAME..., sleep PERIOD, watch NAME... [--num-events N] "
                               "[--idle-timeout PERIOD] (with the watch's options given here), help, exit; a "
                               "terminal gets a prompt, line editing and history; on a real card the first drive "
                               "asks first; what it sets stays set")),
         [](Options &options, const QString &) {
             options.interactive = true;
             return QString();
         }},
        {option({QStringLiteral("info")},
                QStringLiteral("print every line of the card, one a line, as gpioinfo does for GPIO lines: its "
                               "name, your name of it (- for none), its direction, its level and whether another "
                               "program holds its chip (free or held); it drives nothing")),
         [](Options &options, const QString &) {
             options.info = true;
             return QString();
         }},
        {option({QStringLiteral("list-cards")},
                QStringLiteral("list the comedi devices (/dev/comedi0, ...), as gpiodetect does for GPIO chips: "
                               "each card's board and driver and which of its subdevices are digital I/O of 24 "
                               "lines, an 8255 each; and the simulated card when a zoblet-dio serves it")),
         [](Options &options, const QString &) {
             options.listCards = true;
             return QString();
         }},
        {option({QStringLiteral("serve")},
                QStringLiteral("serve the simulated card, with the loopback cable from CN1 to CN2, without any "
                               "window until ended (Ctrl+C), so that the commands and programs started with "
                               "--run reach one card (for scripts and CI); the windows on the simulated card serve "
                               "the bench's card the same way while they run; at the end every port that a "
                               "program drove is written 0")),
         [](Options &options, const QString &) {
             options.serve = true;
             return QString();
         }},
        {option({QStringLiteral("run")},
                QStringLiteral("run PROGRAM, a program written for comedilib, with the arguments after it, on the "
                               "simulated card: the device path it opens (/dev/comedi0, or the one --run-device names) "
                               "reaches the card that a running zoblet-dio serves (so its bench shows what the program "
                               "does), or else one of this program's own while PROGRAM runs; other device paths "
                               "reach real cards as always; ends with PROGRAM's exit status"),
                QStringLiteral("PROGRAM [ARGS...]")),
         [](Options &, const QString &) { return QString(); }},
        {option({QStringLiteral("run-device")},
                QStringLiteral("with --run: the device path that reaches the simulated card in PROGRAM, in place of "
                               "/dev/comedi0"),
                QStringLiteral("PATH")),
         [](Options &options, const QString &value) {
             options.runDevice = value;
             if (!value.startsWith(QLatin1Char('/')))
                 return QStringLiteral("option --run-device needs an absolute device path, such as /dev/comedi1, "
                                       "not '%1'").arg(value);
             return QString();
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

namespace {

// The first of the line options given, as "--get".
QString firstLineOption(const QCommandLineParser &parser)
{
    for (const QString &name : NameListOptions) {
        if (parser.isSet(name))
            return QStringLiteral("--") + name;
    }
    return QString();
}

// The modes that serve the simulated card, --serve and --run, with another mode or a real card.
QString servingError(const Options &options, const QCommandLineParser &parser)
{
    const bool run = !options.program.isEmpty();
    if (parser.isSet(QStringLiteral("run-device")) && !run)
        return QStringLiteral("option --run-device goes with --run only");
    if (!options.serve && !run)
        return QString();
    const QString name = options.serve ? QStringLiteral("--serve") : QStringLiteral("--run");
    QString other;
    if (options.serve && run)
        other = QStringLiteral("--run");
    else if (options.checkCard)
        other = QStringLiteral("--check-card");
    else if (options.lineCommand())
        other = firstLineOption(parser);
    else if (options.lines)
        other = QStringLiteral("--lines");
    if (!other.isEmpty())
        return QStringLiteral("option %1 does not go with %2: run them one after the other").arg(name, other);
    if (!options.simulated())
        return QStringLiteral("option %1 goes with the simulated card only: programs reach a real card through "
                              "comedilib themselves").arg(name);
    return QString();
}

// A time on the wall clock asked for (--localtime, --utc, %U or %L) with the monotonic event
// clock, or shown two ways.
QString eventClockError(const Options &options, const QCommandLineParser &parser)
{
    if (parser.isSet(QStringLiteral("localtime")) && parser.isSet(QStringLiteral("utc")))
        return QStringLiteral("option --localtime does not go with --utc: the times are shown one way");
    if (!parser.isSet(QStringLiteral("event-clock")) || options.eventClock != dio::lines::EventClock::Monotonic)
        return QString();
    if (options.timeShown != EventTimeShown::Seconds)
        return QStringLiteral("option %1 shows the wall clock's time, and does not go with --event-clock monotonic")
            .arg(options.timeShown == EventTimeShown::Utc ? QStringLiteral("--utc") : QStringLiteral("--localtime"));
    if (showsWallClock(options.format.toStdString()))
        return QStringLiteral("option --format: %U and %L show the wall clock's time, and do not go with "
                              "--event-clock monotonic");
    return QString();
}

// The event clock and the default format's time once the options agree: the wall clock for a
// time shown on it, and its times in UTC unless asked otherwise, as gpiomon has them.
void settleEventClock(Options &options)
{
    using dio::lines::EventClock;
    if (options.timeShown != EventTimeShown::Seconds || showsWallClock(options.format.toStdString()))
        options.eventClock = EventClock::Realtime;
    if (options.eventClock == EventClock::Realtime && options.timeShown == EventTimeShown::Seconds)
        options.timeShown = EventTimeShown::Utc;
}

// The modes that run alone (--interactive, --info, --list-cards) with another mode: the first two given.
QString aloneModeError(const Options &options, const QCommandLineParser &parser)
{
    QStringList modes;
    if (options.interactive)
        modes << QStringLiteral("--interactive");
    if (options.info)
        modes << QStringLiteral("--info");
    if (options.listCards)
        modes << QStringLiteral("--list-cards");
    if (modes.isEmpty())
        return QString();
    if (options.checkCard)
        modes << QStringLiteral("--check-card");
    if (options.lineCommand())
        modes << firstLineOption(parser);
    if (options.lines)
        modes << QStringLiteral("--lines");
    if (options.serve)
        modes << QStringLiteral("--serve");
    if (!options.program.isEmpty())
        modes << QStringLiteral("--run");
    if (modes.size() == 1)
        return QString();
    return QStringLiteral("option %1 does not go with %2: run them one after the other").arg(modes[0], modes[1]);
}

// --vcd - with what prints on standard output too, which would mix into the record.
QString vcdStreamError(const Options &options)
{
    if (options.vcdFile != QLatin1String("-"))
        return QString();
    QString other;
    if (options.traceFile == QLatin1String("-"))
        other = QStringLiteral("--trace -");
    else if (options.checkCard)
        other = QStringLiteral("--check-card");
    else if (!options.gets.isEmpty())
        other = QStringLiteral("--get");
    else if (!options.watches.isEmpty() && !options.quiet)
        other = QStringLiteral("--watch");
    else if (options.info)
        other = QStringLiteral("--info");
    else if (options.listCards)
        other = QStringLiteral("--list-cards");
    else if (!options.program.isEmpty())
        other = QStringLiteral("--run's program");
    if (other.isEmpty())
        return QString();
    return QStringLiteral("option --vcd - streams the record to standard output, where %1 prints too: give --vcd "
                          "a file%2")
        .arg(other, other == QLatin1String("--watch") ? QStringLiteral(", or --quiet to the watch") : QString());
}

// Options that go only with others, given without them; modes that exclude each other; a
// report without its file.
QString combinationError(const Options &options, const QCommandLineParser &parser)
{
    for (const QString &name : {QStringLiteral("report"), QStringLiteral("repeat")}) {
        if (parser.isSet(name) && !options.checkCard)
            return QStringLiteral("option --%1 goes with --check-card only").arg(name);
    }
    if (parser.isSet(QStringLiteral("yes")) && !options.checkCard && !options.interactive && options.directions.isEmpty()
        && options.sets.isEmpty())
        return QStringLiteral("option --yes goes with --check-card, --direction, --set or --interactive only");
    for (const QString &name : {QStringLiteral("hold-period"), QStringLiteral("toggle")}) {
        if (parser.isSet(name) && options.sets.isEmpty())
            return QStringLiteral("option --%1 goes with --set only").arg(name);
    }
    for (const QString &name : {QStringLiteral("period"), QStringLiteral("num-events"), QStringLiteral("idle-timeout"),
                                QStringLiteral("format"), QStringLiteral("initial-state"), QStringLiteral("edges"),
                                QStringLiteral("debounce"), QStringLiteral("event-clock"), QStringLiteral("localtime"),
                                QStringLiteral("utc"), QStringLiteral("quiet")}) {
        if (parser.isSet(name) && options.watches.isEmpty() && !options.interactive)
            return QStringLiteral("option --%1 goes with --watch only").arg(name);
    }
    if (const QString clock = eventClockError(options, parser); !clock.isEmpty())
        return clock;
    if (options.activeLow && !options.lineCommand() && !options.interactive && !options.info)
        return QStringLiteral("option --active-low goes with --get, --set, --watch, --interactive or --info only");
    if (const QString alone = aloneModeError(options, parser); !alone.isEmpty())
        return alone;
    if (options.checkCard && options.lineCommand())
        return QStringLiteral("option --check-card does not go with %1: run them one after the other")
            .arg(firstLineOption(parser));
    if (options.lines && (options.checkCard || options.lineCommand()))
        return QStringLiteral("option --lines opens a window, and does not go with %1")
            .arg(options.checkCard ? QStringLiteral("--check-card") : firstLineOption(parser));
    if (const QString serving = servingError(options, parser); !serving.isEmpty())
        return serving;
    if (const QString stream = vcdStreamError(options); !stream.isEmpty())
        return stream;
    if (options.subdevices && options.simulated())
        return QStringLiteral("option --subdevices goes with a real card only: the simulated card has two 8255s");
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
    QStringList program;
    const QStringList ours = takeProgram(arguments, program);
    std::optional<QString> reportFile;
    if (!parser.parse(QStringList{ProgramName} + spreadNames(takeReportFile(ours, reportFile))))
        return failure(parseError(parser));
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument '%1' (see --help)")
                           .arg(parser.positionalArguments().constFirst()));

    Options options;
    QString error;
    for (const CommandLineOption &entry : commandLineOptions()) {
        if (!parser.isSet(entry.option))
            continue;
        // A name option takes each of its values; any other, the last one given.
        const QStringList values = NameListOptions.contains(entry.option.names().constLast())
                                       ? parser.values(entry.option)
                                       : QStringList{parser.value(entry.option)};
        for (const QString &value : values) {
            const QString entryError = entry.apply(options, value);
            if (error.isEmpty())
                error = entryError;
        }
    }
    if (options.action == Options::Action::Help || options.action == Options::Action::Version)
        return options;
    options.reportFile = reportFile.value_or(QString());
    options.program = program;
    if (error.isEmpty() && !program.isEmpty() && program.constFirst().isEmpty())
        error = QStringLiteral("option --run needs a program to run, as in --run ./blink");
    if (error.isEmpty())
        error = combinationError(options, parser);
    if (!error.isEmpty())
        return failure(error);
    settleEventClock(options);
    return options;
}

QString programSummary()
{
    return QStringLiteral("Tests and demonstrates a PCI digital I/O card with two 8255 chips and "
                          "its boards.");
}

QString exitStatusMeaning(const dio::ExitStatusMeaning &exit)
{
    return QString::fromUtf8(exit.meaning.data(), qsizetype(exit.meaning.size()));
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
    for (const dio::ExitStatusMeaning &exit : dio::exitStatusTable())
        statusWidth = std::max(statusWidth, qsizetype(exit.status.size()));
    text += QStringLiteral("\nExit status:\n");
    for (const dio::ExitStatusMeaning &exit : dio::exitStatusTable())
        text += listEntry(QString::fromStdString(exit.status), statusWidth, exitStatusMeaning(exit));
    return text;
}

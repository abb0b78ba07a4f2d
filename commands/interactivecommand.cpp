#include "commands/interactivecommand.h"

#include "base/exitstatus.h"
#include "base/printable.h"
#include "cards/trace.h"
#include "cards/tracedcard.h"
#include "cards/vcdwriter.h"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <sstream>

namespace dio::commands {
namespace {

using dio::ExitStatus;
using Words = std::vector<std::string>;

const std::string Prompt = "zoblet-dio> ";
const std::string Commands = "get NAME..., set NAME=VALUE..., direction GROUP=in|out..., toggle NAME..., sleep PERIOD, "
                             "watch NAME... [--num-events N] [--idle-timeout PERIOD], help, exit";

Words wordsOf(const std::string &line)
{
    std::istringstream stream(line);
    Words words;
    for (std::string word; stream >> word;)
        words.push_back(word);
    return words;
}

std::string lower(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// What a line command's step says on its console, kept: its line on what went wrong becomes the
// command's answer.
class Captured {
public:
    Captured() : m_file(open_memstream(&m_text, &m_size)) {}
    ~Captured()
    {
        std::fclose(m_file);
        std::free(m_text);
    }
    Captured(const Captured &) = delete;
    Captured &operator=(const Captured &) = delete;

    CommandConsole console(const CommandConsole &real) const { return {real.in, real.out, m_file, false}; }

    // Everything said, as it was said.
    std::string said()
    {
        std::fflush(m_file);
        return std::string(m_text, m_size);
    }

    // What was said as one line, without the program's name before each of its lines.
    std::string line()
    {
        constexpr std::string_view Name = "zoblet-dio: ";
        std::istringstream lines(said());
        std::string joined;
        for (std::string line; std::getline(lines, line);) {
            if (line.compare(0, Name.size(), Name) == 0)
                line.erase(0, Name.size());
            joined += (joined.empty() ? "" : "; ") + line;
        }
        return joined;
    }

private:
    char *m_text = nullptr;
    std::size_t m_size = 0;
    std::FILE *m_file;
};

// A command's answer: its line, and whether it tells of a failure.
struct Reply {
    std::string text;
    bool failed = false;
};

Reply done(std::string text = "ok")
{
    return {std::move(text), false};
}

Reply failed(std::string why)
{
    return {std::move(why), true};
}

// The line commands' errors name their option ("option --set: ..."); here the command is named.
std::string asCommand(const std::string &error)
{
    constexpr std::string_view Option = "option --";
    return error.compare(0, Option.size(), Option) == 0 ? error.substr(Option.size()) : error;
}

class Session {
public:
    Session(const LineRequest &session, CommandCard &checked, std::vector<std::string> &said, Card &card,
            VcdWriter *record, const CommandConsole &console, LineReader &reader)
        : m_session(session), m_checked(checked), m_said(said), m_card(card), m_lines(card), m_record(record),
          m_console(console), m_reader(reader), m_confirmed(session.confirmed || checked.simulated)
    {
    }

    int run()
    {
        bool anyFailed = false;
        while (true) {
            const std::optional<std::string> line = m_reader.read(Prompt);
            if (firstEndingSignal() != 0)
                return endedBySignal(firstEndingSignal());
            if (!line)
                break;
            const Words words = wordsOf(*line);
            if (words.empty() || words.front().front() == '#')
                continue;
            m_reader.remember(*line);
            if (lower(words.front()) == "exit")
                break;
            m_said.clear();
            const Reply reply = perform(lower(words.front()), Words(words.begin() + 1, words.end()));
            if (firstEndingSignal() != 0)
                return endedBySignal(firstEndingSignal());
            if (const int error = writeOut(m_console, (reply.failed ? "error: " : "") + reply.text + '\n'); error != 0) {
                sayNotWritten(m_console, error);
                return unlessEnded(ExitStatus::Failed);
            }
            anyFailed = anyFailed || reply.failed;
            if (m_record)
                m_record->flush();
        }
        return exitCode(anyFailed ? ExitStatus::Failed : ExitStatus::Done);
    }

private:
    Reply perform(const std::string &command, const Words &arguments)
    {
        if (command == "get")
            return get(arguments);
        if (command == "set")
            return drive(arguments, LineArguments{.sets = arguments}, "set needs NAME=VALUE, as in set CN1.PA3=1");
        if (command == "direction")
            return drive(arguments, LineArguments{.directions = arguments},
                         "direction needs GROUP=in|out, as in direction CN1.PA=out");
        if (command == "toggle")
            return toggle(arguments);
        if (command == "sleep")
            return sleep(arguments);
        if (command == "watch")
            return watch(arguments);
        if (command == "help")
            return done("commands: " + Commands);
        return failed("unknown command \"" + printable(command) + "\"; the commands are " + Commands);
    }

    // The session's request with `arguments` resolved into it; none, with the reason, for an
    // argument that names no line or whose value does not fit.
    std::pair<std::optional<LineRequest>, std::string> resolved(const LineArguments &arguments) const
    {
        LineRequest request = m_session;
        std::string error;
        if (!resolveLineArguments(arguments, request, error))
            return {std::nullopt, asCommand(error)};
        return {std::move(request), {}};
    }

    std::string cardFailed(const std::string &what) const { return outcomeLine(m_said, m_checked.name + ": ", what); }

    Reply get(const Words &names)
    {
        if (names.empty())
            return failed("get needs a line's name, as in get CN2.PA0");
        const auto [request, error] = resolved(LineArguments{.gets = names});
        if (!request)
            return failed(error);
        std::string values;
        for (const lines::LineSpan span : request->gets) {
            unsigned value = 0;
            if (!m_lines.get(span, value))
                return failed(cardFailed("the card did not answer a read of " + lines::nameOf(span)));
            values += (values.empty() ? "" : " ") + shownValue(span, value ^ request->activeLowBits(span));
        }
        return done(values);
    }

    // On a real card, the question before the session's first drive; a reply when it is refused.
    std::optional<Reply> refusedToDrive()
    {
        if (m_confirmed)
            return std::nullopt;
        const std::string warning = "this session changes lines of " + m_checked.name
                                    + ", and what it sets stays set when it ends; a board plugged in may switch its "
                                      "relays or turn its motor";
        if (!m_console.interactive)
            return failed(warning + ": refused without a terminal to confirm on; start the session with --yes to "
                                    "drive the card");
        say(m_console, warning + ".");
        const std::optional<std::string> answer = m_reader.read("Change them? [y/N] ");
        if (!answer || !agrees(*answer))
            return failed("nothing was changed");
        m_confirmed = true;
        return std::nullopt;
    }

    Reply drive(const Words &arguments, const LineArguments &asLineArguments, const std::string &usage)
    {
        if (arguments.empty())
            return failed(usage);
        auto [request, error] = resolved(asLineArguments);
        if (!request)
            return failed(error);
        return drive(std::move(*request));
    }

    Reply drive(LineRequest request)
    {
        if (const std::optional<Reply> refused = refusedToDrive())
            return *refused;
        request.confirmed = true;
        Captured said;
        if (runDrives(request, m_card, m_lines, m_checked, m_said, said.console(m_console)) == ExitStatus::Done)
            return done();
        return failed(said.line());
    }

    // Each span set to its value flipped, as a set: refused the same way for a line that is an
    // input. The value is the one that a get tells, which a set of an active-low line turns back.
    Reply toggle(const Words &names)
    {
        if (names.empty())
            return failed("toggle needs a line's name, as in toggle CN1.PA0");
        auto [request, error] = resolved(LineArguments{.gets = names});
        if (!request)
            return failed(error);
        for (const lines::LineSpan span : request->gets) {
            unsigned value = 0;
            if (!m_lines.get(span, value))
                return failed(cardFailed("the card did not answer a read of " + lines::nameOf(span)));
            request->sets.emplace_back(span, ~(value ^ request->activeLowBits(span)) & span.maxValue());
        }
        request->gets.clear();
        return drive(std::move(*request));
    }

    Reply sleep(const Words &arguments)
    {
        if (arguments.size() != 1)
            return failed("sleep needs one period, as in sleep 10ms");
        const std::optional<Nanoseconds> period = parsePeriod(arguments.front());
        if (!period)
            return failed("sleep: \"" + printable(arguments.front()) + "\" is no period: such as 10ms, 500us, 1.5s or 1m");
        sleepUnlessEnded(monotonicNow() + *period);
        return done();
    }

    // The watch's own options after its names; "" when they are taken, or why not.
    static std::string takeWatchOptions(const Words &arguments, Words &names, LineRequest &request)
    {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const std::string &word = arguments[i];
            if (word.empty() || word.front() != '-') {
                names.push_back(word);
                continue;
            }
            if (word != "--num-events" && word != "--idle-timeout")
                return "watch takes --num-events N and --idle-timeout PERIOD, not \"" + printable(word) + "\"";
            if (++i == arguments.size())
                return "watch " + word + " needs a value";
            const std::string &value = arguments[i];
            if (word == "--idle-timeout") {
                const std::optional<Nanoseconds> period = parsePeriod(value);
                if (!period)
                    return "watch --idle-timeout needs a period such as 1s or 500ms, not \"" + printable(value) + "\"";
                request.watch.idleTimeout = period->count() > 0 ? period : std::nullopt;
                continue;
            }
            long long count = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
            if (error != std::errc() || end != value.data() + value.size() || count < 0)
                return "watch --num-events needs a number of events, not \"" + printable(value) + "\"";
            request.watch.eventLimit = count;
        }
        return {};
    }

    Reply watch(const Words &arguments)
    {
        LineRequest request = m_session;
        Words names;
        if (const std::string error = takeWatchOptions(arguments, names, request); !error.empty())
            return failed(error);
        if (names.empty())
            return failed("watch needs a line's name, as in watch CN2.PA0 --num-events 2");
        std::string error;
        if (!resolveLineArguments(LineArguments{.watches = names}, request, error))
            return failed(asCommand(error));
        if (request.watch.eventLimit == 0 && !request.watch.idleTimeout)
            return failed("watch needs an end: --num-events N or --idle-timeout PERIOD");
        Captured said;
        if (runWatch(request, m_card, m_checked, m_said, m_record, said.console(m_console)) != exitCode(ExitStatus::Done))
            return failed(said.line());
        std::fputs(said.said().c_str(), m_console.err);
        return done();
    }

    const LineRequest &m_session;
    CommandCard &m_checked;
    std::vector<std::string> &m_said;
    Card &m_card;
    lines::CardLines m_lines;
    VcdWriter *m_record;
    const CommandConsole &m_console;
    LineReader &m_reader;
    bool m_confirmed;
};

} // namespace

int runInteractive(const LineRequest &session, LineReader &reader, Trace *trace, const CommandConsole &console,
                   std::unique_ptr<comedi::ComediCalls> calls)
{
    std::vector<std::string> said;
    CommandCard checked = makeCommandCard(session.device, session.subdevices, std::move(calls), said);
    if (!checked.note.empty())
        say(console, checked.note);
    std::unique_ptr<TracedCard> traced;
    if (trace)
        traced = std::make_unique<TracedCard>(*checked.card, *trace, "interactive");
    Card &card = traced ? *traced : *checked.card;
    if (!card.openAsIs()) {
        say(console, outcomeLine(said, checked.name + ": the card did not open; ", "no command was run"));
        return exitCode(ExitStatus::CardUnusable);
    }
    if (const std::string why = checked.lock ? checked.lock() : std::string(); !why.empty()) {
        say(console, checked.name + ": " + why + "; no command was run");
        return exitCode(ExitStatus::CardUnusable);
    }
    // From here an ending signal ends the session after the command under way, its record whole.
    const EndingSignalsNoted noted;
    std::unique_ptr<VcdWriter> record;
    if (!startRecord(session.vcdFile, checked, session.names.lineLabels(), console, record))
        return exitCode(ExitStatus::Failed);
    return Session(session, checked, said, card, record.get(), console, reader).run();
}

std::unique_ptr<LineReader> consoleReader(const CommandConsole &console)
{
    return console.interactive ? editingReader(console.in, console.err) : streamReader(::fileno(console.in));
}

} // namespace dio::commands

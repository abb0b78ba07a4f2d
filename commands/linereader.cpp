#include "commands/linereader.h"

#include "base/endingsignals.h"

#include <histedit.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cwchar>

namespace dio::commands {
namespace {

// Waits until `fd` has input; false, at once, when an ending signal has come or comes meanwhile.
// The signals are let in only while it waits, so that one that comes just before the wait
// breaks it rather than passing unseen while the program waits for input that may never come.
bool waitForInput(int fd)
{
    const sigset_t ending = endingSignalSet();
    sigset_t before;
    sigprocmask(SIG_BLOCK, &ending, &before);
    pollfd ready{fd, POLLIN, 0};
    while (firstEndingSignal() == 0 && ::ppoll(&ready, 1, nullptr, &before) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return firstEndingSignal() == 0;
}

class StreamReader final : public LineReader {
public:
    explicit StreamReader(int fd) : m_fd(fd) {}

    std::optional<std::string> read(const std::string &) override
    {
        std::string line;
        while (true) {
            if (m_next == m_end && !fill())
                return line.empty() ? std::nullopt : std::optional(line);
            const char c = m_buffer[m_next++];
            if (c == '\n')
                return line;
            line += c;
        }
    }

    void remember(const std::string &) override {}

private:
    // False at the input's end, on an error or for an ending signal.
    bool fill()
    {
        while (waitForInput(m_fd)) {
            const ssize_t count = ::read(m_fd, m_buffer, sizeof m_buffer);
            if (count < 0 && errno == EINTR)
                continue;
            m_next = 0;
            m_end = count > 0 ? std::size_t(count) : 0;
            return count > 0;
        }
        return false;
    }

    int m_fd;
    char m_buffer[4096];
    std::size_t m_next = 0;
    std::size_t m_end = 0;
};

class EditingReader final : public LineReader {
public:
    EditingReader(std::FILE *in, std::FILE *out)
        : m_fd(::fileno(in)), m_editor(el_init("zoblet-dio", in, out, out)), m_history(history_init())
    {
        HistEvent event;
        history(m_history, &event, H_SETSIZE, HistorySize);
        el_set(m_editor, EL_EDITOR, "emacs");
        el_set(m_editor, EL_HIST, history, m_history);
        el_set(m_editor, EL_CLIENTDATA, this);
        el_set(m_editor, EL_PROMPT, &EditingReader::prompt);
        el_set(m_editor, EL_GETCFN, &EditingReader::readKey);
    }
    ~EditingReader() override
    {
        el_end(m_editor);
        history_end(m_history);
    }
    EditingReader(const EditingReader &) = delete;
    EditingReader &operator=(const EditingReader &) = delete;

    std::optional<std::string> read(const std::string &prompt) override
    {
        m_prompt = prompt;
        int count = 0;
        const char *line = el_gets(m_editor, &count);
        if (!line || count <= 0)
            return std::nullopt;
        std::string read(line, std::size_t(count));
        if (!read.empty() && read.back() == '\n')
            read.pop_back();
        return read;
    }

    void remember(const std::string &line) override
    {
        HistEvent event;
        history(m_history, &event, H_ENTER, line.c_str());
    }

private:
    static constexpr int HistorySize = 500;

    static EditingReader &of(EditLine *editor)
    {
        void *self = nullptr;
        el_get(editor, EL_CLIENTDATA, &self);
        return *static_cast<EditingReader *>(self);
    }

    static char *prompt(EditLine *editor) { return of(editor).m_prompt.data(); }

    // A key as libedit reads one, in the terminal's encoding, but waiting as waitForInput() does:
    // 1 for a key, 0 at the input's end, -1 for an error or an ending signal.
    static int readKey(EditLine *editor, wchar_t *key)
    {
        const int fd = of(editor).m_fd;
        std::mbstate_t state{};
        while (waitForInput(fd)) {
            char byte = 0;
            const ssize_t count = ::read(fd, &byte, 1);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return int(count);
            const std::size_t decoded = std::mbrtowc(key, &byte, 1, &state);
            if (decoded == std::size_t(-1))
                state = {}; // a byte of no character: dropped, as libedit drops it
            else if (decoded != std::size_t(-2))
                return 1;
        }
        return -1;
    }

    int m_fd;
    EditLine *m_editor;
    History *m_history;
    std::string m_prompt;
};

} // namespace

std::unique_ptr<LineReader> streamReader(int fd)
{
    return std::make_unique<StreamReader>(fd);
}

std::unique_ptr<LineReader> editingReader(std::FILE *in, std::FILE *out)
{
    // libedit takes the keys in the terminal's encoding, which the locale tells: UTF-8 names
    // of the user's own are typed as they are written.
    std::setlocale(LC_CTYPE, "");
    return std::make_unique<EditingReader>(in, out);
}

} // namespace dio::commands

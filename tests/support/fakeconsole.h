#pragma once

// FakeConsole: a console for the headless commands, whose answer to a question is given and
// whose outputs are kept, for a test to read.

#include "commands/commandcard.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

class FakeConsole {
public:
    // `interactive`: the user reads and answers on a terminal.
    explicit FakeConsole(const QByteArray &answer = {}, bool interactive = false)
        : m_answer(answer.isEmpty() ? QByteArray(" ") : answer), // fmemopen takes no empty buffer
          m_in(fmemopen(m_answer.data(), std::size_t(m_answer.size()), "r")),
          m_out(open_memstream(&m_outText, &m_outSize)), m_err(open_memstream(&m_errText, &m_errSize)),
          m_interactive(interactive)
    {
    }
    ~FakeConsole()
    {
        std::fclose(m_in);
        std::fclose(m_out);
        std::fclose(m_err);
        std::free(m_outText);
        std::free(m_errText);
    }
    FakeConsole(const FakeConsole &) = delete;
    FakeConsole &operator=(const FakeConsole &) = delete;

    CommandConsole console() const { return {m_in, m_out, m_err, m_interactive}; }
    QString output()
    {
        std::fflush(m_out);
        return QString::fromUtf8(m_outText, qsizetype(m_outSize));
    }
    QString errors()
    {
        std::fflush(m_err);
        return QString::fromUtf8(m_errText, qsizetype(m_errSize));
    }

private:
    QByteArray m_answer;
    std::FILE *m_in;
    char *m_outText = nullptr;
    std::size_t m_outSize = 0;
    std::FILE *m_out;
    char *m_errText = nullptr;
    std::size_t m_errSize = 0;
    std::FILE *m_err;
    bool m_interactive;
};

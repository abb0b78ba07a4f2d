#pragma once

// MemoryTrace: the call trace written into memory, for tests to read back the calls made since
// the last clear(), one line each, as the trace writes them but without the time:
//   "frm16Relay,WriteDigitalPort,0,0,1,"

#include "cards/trace.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

class MemoryTrace {
public:
    // The trace's header line is not one of the calls.
    MemoryTrace() : m_stream(open_memstream(&m_buffer, &m_size)), m_trace(m_stream) { clear(); }
    ~MemoryTrace()
    {
        std::fclose(m_stream);
        std::free(m_buffer);
    }
    MemoryTrace(const MemoryTrace &) = delete;
    MemoryTrace &operator=(const MemoryTrace &) = delete;

    dio::Trace &trace() { return m_trace; }

    QStringList calls() const
    {
        std::fflush(m_stream);
        QStringList lines = QString::fromUtf8(m_buffer + m_start, qsizetype(m_size - m_start))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.section(QLatin1Char(','), 1);
        return lines;
    }

    void clear()
    {
        std::fflush(m_stream);
        m_start = m_size;
    }

private:
    char *m_buffer = nullptr;
    std::size_t m_size = 0;
    std::size_t m_start = 0;
    std::FILE *m_stream;
    dio::Trace m_trace;
};

#include "app/session/linerecord.h"

#include "app/argumentbytes.h"
#include "base/message.h"

LineRecord::LineRecord(const QString &path, dio::LineObservers &observers, dio::VcdWriter::Clock clock,
                       const dio::LineLabels &labels)
{
    if (path.isEmpty())
        return;
    std::string error;
    m_writer = dio::VcdWriter::create(
        argumentBytes(path), observers, std::move(clock), [](const std::string &line) { dio::printError(line); }, error,
        labels);
    if (!m_writer) {
        dio::printError(error);
        m_refused = true;
        return;
    }
    QObject::connect(&m_flushes, &QTimer::timeout, [this] { m_writer->flush(); });
    m_flushes.start(dio::VcdWriter::FlushInterval);
}

void LineRecord::finish()
{
    m_flushes.stop();
    m_writer.reset();
}

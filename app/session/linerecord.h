#pragma once

// LineRecord: the --vcd record of the card's lines from start-up on, written out a few times a
// second.

#include "cards/linelabels.h"
#include "cards/lineobserver.h"
#include "cards/vcdwriter.h"

#include <QString>
#include <QTimer>

#include <memory>

class LineRecord {
public:
    // Records nothing when `path` is empty; says on standard error why it cannot record.
    LineRecord(const QString &path, dio::LineObservers &observers, dio::VcdWriter::Clock clock,
               const dio::LineLabels &labels);

    bool refused() const { return m_refused; }

    // Writes out what is left, with the record's closing time, and records no more.
    void finish();

private:
    std::unique_ptr<dio::VcdWriter> m_writer;
    QTimer m_flushes;
    bool m_refused = false;
};

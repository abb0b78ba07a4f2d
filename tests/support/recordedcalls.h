#pragma once

// Calls as a test card records them, in the trace's format without the time.

#include "cards/card.h"

#include <QString>
#include <QStringList>

// A write of 0 to each of the six ports, in order, with `result`: "frm16Relay,WriteDigitalPort,0,0,1,",
// or without the window's column when `window` is empty.
inline QStringList zeroWrites(int result, const QString &window = {})
{
    const QString prefix = window.isEmpty() ? QString() : window + QLatin1Char(',');
    QStringList calls;
    for (int port = 0; port < dio::PortCount; ++port)
        calls << prefix + QStringLiteral("WriteDigitalPort,%1,0,%2,").arg(port).arg(result);
    return calls;
}

#include "kivocx.h"

#include "card.h"
#include "linenames.h"
#include "trace.h"

namespace {

dio::Card *programCard = nullptr;
dio::Trace *programTrace = nullptr;

// Out of line, and record() inline, so that a call made without a trace costs no more than the
// test of programTrace: passing the optional arguments through the stack on every call cost
// about 14 ns, more than a whole call on a fast card (perf/kivocx_overhead).
[[gnu::noinline]] void writeTrace(const QWidget &control, const char *call, std::optional<int> arg1,
                                  std::optional<int> arg2, bool result, std::optional<int> value)
{
    programTrace->record(control.window()->objectName().toStdString(), call, arg1, arg2, result, value);
}

} // namespace

TKivOcx::TKivOcx(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TKivOcx::useCard(dio::Card *card, dio::Trace *trace)
{
    programCard = card;
    programTrace = trace;
}

QString TKivOcx::lineName(int channel)
{
    return QString::fromStdString(dio::lines::spokenName(dio::lines::LineSpan::line(channel)));
}

bool TKivOcx::selectsProgramCard() const
{
    return programCard && (m_deviceName.isEmpty() || m_deviceName == QLatin1String("Device0"));
}

inline bool TKivOcx::record(const char *call, std::optional<int> arg1, std::optional<int> arg2,
                            bool result, std::optional<int> value) const
{
    if (programTrace)
        writeTrace(*this, call, arg1, arg2, result, value);
    return result;
}

bool TKivOcx::OpenDevice()
{
    m_opened = selectsProgramCard() && programCard->open();
    return record("OpenDevice", {}, {}, m_opened);
}

bool TKivOcx::WriteDigitalChannel(int channel, WordBool value)
{
    const bool ok = m_opened && programCard->writeChannel(channel, value != 0);
    return record("WriteDigitalChannel", channel, value, ok);
}

bool TKivOcx::ReadDigitalChannel(int channel, WordBool &value)
{
    bool on = false;
    const bool ok = m_opened && programCard->readChannel(channel, on);
    value = ok && on ? WordTrue : WordFalse;
    return record("ReadDigitalChannel", channel, {}, ok, value);
}

bool TKivOcx::WriteDigitalPort(int port, Smallint value)
{
    const bool ok = m_opened && programCard->writePort(port, value);
    return record("WriteDigitalPort", port, value, ok);
}

bool TKivOcx::ReadDigitalPort(int port, Smallint &value)
{
    int levels = 0;
    const bool ok = m_opened && programCard->readPort(port, levels);
    value = ok ? Smallint(levels) : Smallint(0);
    return record("ReadDigitalPort", port, {}, ok, value);
}

bool TKivOcx::ConfigureDigitalPorts(int device, Smallint controlWord)
{
    const bool ok = m_opened && programCard->configure(device, controlWord);
    return record("ConfigureDigitalPorts", device, controlWord, ok);
}

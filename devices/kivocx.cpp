#include "devices/kivocx.h"

#include "cards/card.h"
#include "cards/lines/linenames.h"
#include "cards/trace.h"

namespace {

// Out of line, and record() inline, so that a call made without a trace costs no more than the
// test of the trace: passing the optional arguments through the stack on every call cost about
// 14 ns, more than a whole call on a fast card (perf/kivocx_overhead).
[[gnu::noinline]] void writeTrace(dio::Trace &trace, const QWidget &control, const char *call,
                                  std::optional<int> arg1, std::optional<int> arg2, bool result,
                                  std::optional<int> value)
{
    trace.record(control.window()->objectName().toStdString(), call, arg1, arg2, result, value);
}

} // namespace

TKivOcx::TKivOcx(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TKivOcx::useCard(dio::Card *card, dio::Trace *trace)
{
    m_card = card;
    m_trace = trace;
}

void handCardToControls(QWidget &window, dio::Card *card, dio::Trace *trace)
{
    for (TKivOcx *control : window.findChildren<TKivOcx *>())
        control->useCard(card, trace);
}

QString TKivOcx::lineName(int channel)
{
    return QString::fromStdString(dio::lines::spokenName(dio::lines::LineSpan::line(channel)));
}

bool TKivOcx::selectsGivenCard() const
{
    return m_card && (m_deviceName.isEmpty() || m_deviceName == QLatin1String("Device0"));
}

inline bool TKivOcx::record(const char *call, std::optional<int> arg1, std::optional<int> arg2,
                            bool result, std::optional<int> value) const
{
    if (m_trace)
        writeTrace(*m_trace, *this, call, arg1, arg2, result, value);
    return result;
}

bool TKivOcx::OpenDevice()
{
    m_opened = selectsGivenCard() && m_card->open();
    return record("OpenDevice", {}, {}, m_opened);
}

bool TKivOcx::WriteDigitalChannel(int channel, WordBool value)
{
    const bool ok = m_opened && m_card->writeChannel(channel, value != 0);
    return record("WriteDigitalChannel", channel, value, ok);
}

bool TKivOcx::ReadDigitalChannel(int channel, WordBool &value)
{
    bool on = false;
    const bool ok = m_opened && m_card->readChannel(channel, on);
    value = ok && on ? WordTrue : WordFalse;
    return record("ReadDigitalChannel", channel, {}, ok, value);
}

bool TKivOcx::WriteDigitalPort(int port, Smallint value)
{
    const bool ok = m_opened && m_card->writePort(port, value);
    return record("WriteDigitalPort", port, value, ok);
}

bool TKivOcx::ReadDigitalPort(int port, Smallint &value)
{
    int levels = 0;
    const bool ok = m_opened && m_card->readPort(port, levels);
    value = ok ? Smallint(levels) : Smallint(0);
    return record("ReadDigitalPort", port, {}, ok, value);
}

bool TKivOcx::ConfigureDigitalPorts(int device, Smallint controlWord)
{
    const bool ok = m_opened && m_card->configure(device, controlWord);
    return record("ConfigureDigitalPorts", device, controlWord, ok);
}

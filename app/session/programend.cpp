#include "app/session/programend.h"

#include "cards/safecard.h"
#include "cards/tracedcard.h"

#include <optional>

ProgramEnd::ProgramEnd(dio::SafeCard &card, dio::Trace *trace, std::chrono::milliseconds guardsPatience)
    : m_card(card), m_trace(trace), m_guard(card, guardsPatience)
{
}

void ProgramEnd::run()
{
    if (m_ran)
        return;
    m_ran = true;
    std::optional<dio::TracedCard> traced;
    if (m_trace)
        traced.emplace(m_card, *m_trace, "programEnd");
    dio::Card &card = traced ? static_cast<dio::Card &>(*traced) : m_card;
    card.switchOff(m_card.drivenPorts());
    m_guard.standDown();
}

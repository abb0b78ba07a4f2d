#pragma once

// OpenWatchingCard: a card in front of another that passes every call on and, after each open()
// that succeeded, says so; an open() that its owner does not allow (the card is locked) fails. A panel's Initialize opens the card and with it sets every line, so
// that whoever shares the card (the Lines window) learns when a panel has taken the lines over,
// and only then: a panel that shows and closes without opening the card changes nothing.

#include "cards/forwardingcard.h"

#include <functional>
#include <utility>

class OpenWatchingCard final : public dio::ForwardingCard {
public:
    using Opened = std::function<void()>;
    using MayOpen = std::function<bool()>;

    OpenWatchingCard(dio::Card &card, Opened opened, MayOpen mayOpen = {})
        : ForwardingCard(card), m_opened(std::move(opened)), m_mayOpen(std::move(mayOpen))
    {
    }

    bool open() override
    {
        if (m_mayOpen && !m_mayOpen())
            return false;
        const bool opened = m_card.open();
        if (opened && m_opened)
            m_opened();
        return opened;
    }

private:
    Opened m_opened;
    MayOpen m_mayOpen;
};

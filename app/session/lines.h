#pragma once

// Lines: the Lines window of the windows' run, over the program's card, its calls traced under
// its own name, told by the card's observers of every change of direction. On a real card it
// asks before it first drives a line, and shows why the card does not open.

#include "app/session/cardreports.h"
#include "cards/lineobserver.h"
#include "cards/tracedcard.h"
#include "lineswindow/lineswindow.h"

#include <optional>

class Lines {
public:
    // `card`, `observers`, `trace` (none, or the --trace) and the facts' reports must outlive this.
    Lines(dio::Card &card, dio::LineObservers &observers, dio::Trace *trace, const CardFacts &facts);
    ~Lines();
    Lines(const Lines &) = delete;
    Lines &operator=(const Lines &) = delete;

    LinesWindow &window() { return m_window; }

    // Shows the window in front, with the keyboard.
    void open();

private:
    dio::Card &traced(dio::Card &card, dio::Trace *trace);

    std::optional<dio::TracedCard> m_traced;
    LinesWindow m_window;
    CardReports *m_reports = nullptr;
};

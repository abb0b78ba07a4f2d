#pragma once

// Session: the windows' run, from the first showing to the program's end. It owns the card
// stack (the card the options choose; the SafeCard in front of it, which the program's end
// switches off; the card that the panels' controls are handed, which tells the Lines window when
// a panel's Initialize takes the lines over), the program's end with its guard, the --vcd
// record, the Lines window, the eight windows (or, for --lines, the Lines window alone) and, on
// the simulated card, the bench. However the run ends, it ends with every port that was driven
// non-zero written 0. On the simulated card it serves the card to the user's other programs while
// it runs, or, when another zoblet-dio serves it already, runs on that one's card.

#include "app/displayloss.h"
#include "app/rememberedchoices.h"
#include "app/session/bench.h"
#include "app/session/chosencard.h"
#include "app/session/linerecord.h"
#include "app/session/lines.h"
#include "app/session/openwatchingcard.h"
#include "app/session/programend.h"
#include "app/session/serving.h"
#include "app/signals.h"
#include "app/windows.h"
#include "cards/lines/linenames.h"
#include "cards/safecard.h"

#include <QList>

#include <memory>
#include <optional>

class QApplication;
class QWidget;
struct Options;

namespace dio {
class Trace;
}

// What start-up knows when the windows' run begins; each must outlive the session.
struct SessionStart {
    const Options &options;
    const dio::lines::LineNames &names; // those of --names, or none
    dio::Trace *trace = nullptr;        // the --trace, or none
};

class Session {
public:
    explicit Session(const SessionStart &start);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Shows the first window and runs the event loop until the program ends; its exit status.
    // A session runs once.
    int run(QApplication &app);

private:
    bool startRecord();
    void makeWindows(QApplication &app);
    void handCardToPanels();
    void showWindows();
    void endWithoutDisplay();

    const SessionStart m_start;
    ChosenCard m_chosen;
    dio::SafeCard m_safeCard;
    ProgramEnd m_end;
    std::optional<RememberedChoices> m_choices;
    dio::lines::LineNames m_windowNames;
    std::optional<LineRecord> m_record;
    std::unique_ptr<Serving> m_serving; // on the simulated card, unless another program serves it
    std::optional<Lines> m_lines;
    std::optional<OpenWatchingCard> m_panelsCard;
    std::unique_ptr<Windows> m_windows;
    QList<QWidget *> m_panels;
    QList<QWidget *> m_closable;
    std::optional<TerminationSignals> m_termination;
    std::optional<DisplayLoss> m_displayLoss;
    std::optional<Bench> m_bench;
};

#include "app/session/session.h"

#include "app/main8255.h"
#include "app/options.h"
#include "app/programicon.h"
#include "app/session/namesfile.h"
#include "base/exitstatus.h"
#include "base/message.h"
#include "cards/sim/simcard.h"
#include "devices/kivocx.h"

#include <QApplication>
#include <QDir>

#include <algorithm>

namespace {

// What an ending signal or the loss of the display does before the program ends: the panel
// that shows, and the Lines window, close as the operator would close them. False when none
// was closed.
bool closeShownPanel(const QList<QWidget *> &closable)
{
    bool closed = false;
    for (QWidget *window : closable) {
        if (window->isVisible() && window->close())
            closed = true;
    }
    return closed;
}

bool anyShown(const QList<QWidget *> &windows)
{
    return std::any_of(windows.begin(), windows.end(), [](const QWidget *window) { return window->isVisible(); });
}

// The names of the lines in the windows: those of --names, whose file is remembered for the next
// run, or else those of the file remembered from an earlier run, while it can be read.
dio::lines::LineNames namesForWindows(const Options &options, const dio::lines::LineNames &given,
                                      RememberedChoices &choices)
{
    if (!options.namesFile.isEmpty()) {
        choices.setNamesFile(QDir::current().absoluteFilePath(options.namesFile));
        return given;
    }
    const std::optional<dio::lines::LineNames> remembered =
        loadNames(choices.namesFile(), " (the names file of the last run; the lines keep their own names)");
    return remembered ? *remembered : given;
}

} // namespace

Session::Session(const SessionStart &start)
    : m_start(start), m_chosen(start.options), m_safeCard(m_chosen.card()), m_end(m_safeCard, start.trace)
{
}

Session::~Session() = default;

int Session::run(QApplication &app)
{
    if (!m_end.guard().started()) {
        dio::printError("cannot guard the program's end: " + m_end.guard().whyNotStarted());
        return dio::exitCode(dio::ExitStatus::Failed);
    }
    if (!startRecord())
        return dio::exitCode(dio::ExitStatus::Failed);
    makeWindows(app);
    showWindows();
    const int status = app.exec();
    // The launcher closed with the Lines window open: it leaves the lines as it found them.
    closeShownPanel({&m_lines->window()});
    m_end.run();
    m_serving.reset(); // the clients' next calls fail
    return status;
}

// The remembered choices, the names of the lines in the windows, and the record of the lines
// under those names; false when the record cannot be made.
bool Session::startRecord()
{
    m_choices.emplace([](const QString &line) { dio::printError(line.toLocal8Bit().toStdString()); });
    m_windowNames = namesForWindows(m_start.options, m_start.names, *m_choices);
    m_record.emplace(m_start.options.vcdFile, m_chosen.lineObservers(), m_chosen.clock(),
                     m_windowNames.lineLabels());
    return !m_record->refused();
}

// The Lines window, and the eight windows unless it shows alone; an ending signal, or the loss
// of the display, closes the one that shows.
void Session::makeWindows(QApplication &app)
{
    m_lines.emplace(m_safeCard, m_chosen.lineObservers(), m_start.trace, m_chosen.facts());
    m_lines->window().setLabels(m_windowNames.lineLabels());
    m_lines->window().setActiveLow(m_windowNames.activeLowLines());
    if (m_chosen.simulated())
        m_serving = Serving::start(m_safeCard, m_start.trace);
    // The panels' Initialize takes the lines over from the Lines window, unless a client of the
    // served card holds its lock.
    m_panelsCard.emplace(
        m_safeCard, [this] { m_lines->window().panelOpenedCard(); },
        [this] { return !m_serving || m_serving->lockForPanels(); });
    if (!m_start.options.lines) {
        m_windows = std::make_unique<Windows>();
        handCardToPanels();
        m_panels = m_windows->inCreationOrder().mid(1);
        if (m_serving)
            m_serving->releaseWhenHidden(m_panels);
        m_lines->window().setPanelShown([this] { return anyShown(m_panels); });
        m_windows->frmMain->offerLines([this] { m_lines->open(); });
    } else {
        QObject::connect(&m_lines->window(), &LinesWindow::closed, &app, &QCoreApplication::quit);
    }
    m_closable = QList<QWidget *>(m_panels) << &m_lines->window();
    m_termination.emplace([this] { closeShownPanel(m_closable); });
    m_displayLoss.emplace([this] { endWithoutDisplay(); });
}

// Every window's digital I/O control calls the panels' card, traced under its window's name.
void Session::handCardToPanels()
{
    for (QWidget *window : m_windows->inCreationOrder())
        handCardToControls(*window, &*m_panelsCard, m_start.trace);
}

// The first window, the launcher or the Lines window alone, and after it the bench on the
// simulated card.
void Session::showWindows()
{
    QWidget &first = m_windows ? static_cast<QWidget &>(*m_windows->frmMain) : m_lines->window();
    showWithProgramIcon(first);
    dio::sim::SimCard *simulated = m_chosen.simulated();
    if (!simulated)
        return;
    m_bench.emplace(*simulated, first, m_windows ? m_windows->inCreationOrder() : QList<QWidget *>(), *m_choices);
    m_bench->window().offerLines([this] { m_lines->open(); });
    m_bench->window().setLabels(m_windowNames.lineLabels());
    m_lines->window().setContention([simulated](int device) { return simulated->contendedLines(device); });
}

// Run when the display is lost, right before Qt ends the program with status 1.
void Session::endWithoutDisplay()
{
    const bool closed = closeShownPanel(m_closable);
    m_end.run();
    m_serving.reset();
    m_record->finish();
    dio::printError(closed ? "lost the connection to the display; the shown panel was closed, and the program ends"
                           : "lost the connection to the display; the program ends");
}

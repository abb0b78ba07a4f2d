#include "app/session/lines.h"

#include "app/main8255.h"

#include <QMessageBox>

Lines::Lines(dio::Card &card, dio::LineObservers &observers, dio::Trace *trace, const CardFacts &facts)
    : m_window(traced(card, trace), observers)
{
    if (!facts.realDevice.isEmpty()) {
        m_window.setWindowTitle(QStringLiteral("Lines: %1").arg(facts.realDevice));
        m_window.askBeforeDriving(facts.realDevice, [](const QString &question) {
            return TfrmMain::confirmationBox(question)->exec() == QMessageBox::Yes;
        });
    } else {
        m_window.setWindowTitle(QStringLiteral("Lines: simulated card"));
    }
    if (facts.reports) {
        m_reports = facts.reports;
        m_reports->listener = [this](const QString &line) { m_window.showCardReport(line); };
    }
}

Lines::~Lines()
{
    if (m_reports)
        m_reports->listener = nullptr;
}

void Lines::open()
{
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

dio::Card &Lines::traced(dio::Card &card, dio::Trace *trace)
{
    if (!trace)
        return card;
    return m_traced.emplace(card, *trace, "frmLines");
}

#include "app/session/bench.h"

#include "app/benchchoices.h"
#include "timing/realtimescheduling.h"

Bench::Bench(dio::sim::SimCard &card, QWidget &first, const QList<QWidget *> &windows, RememberedChoices &choices)
    : m_window(card), m_afterLauncher(first, m_window)
{
    m_window.followPanels(windows);
    keepBenchChoices(m_window, choices);
    dio::timing::RealtimeScheduling::setRefusalListener([this](const QString &reason) {
        m_window.showStepperNote(QStringLiteral("The motor runs without real-time scheduling, so a busy "
                                                "machine may delay its steps: ")
                                 + reason);
    });
}

Bench::~Bench()
{
    dio::timing::RealtimeScheduling::setRefusalListener(nullptr);
}

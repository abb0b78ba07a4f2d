#pragma once

// Bench: the bench that draws the simulated card's boards in the windows' run. It is made once
// the first window shows, and shows right after that window is drawn, so that neither the
// first window's showing nor its first paint waits for the bench.

#include "app/showafterfirstpaint.h"
#include "bench/benchwindow.h"

#include <QList>

class RememberedChoices;
class QWidget;

namespace dio::sim {
class SimCard;
}

class Bench {
public:
    // Shown after `first` is drawn; follows the panels among `windows`. The boards and the
    // recordings' folder are those of the last run, and kept for the next. While the bench
    // lives, a refusal of real-time scheduling for the motor shows on it.
    Bench(dio::sim::SimCard &card, QWidget &first, const QList<QWidget *> &windows, RememberedChoices &choices);
    ~Bench();
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    BenchWindow &window() { return m_window; }

private:
    BenchWindow m_window;
    const ShowAfterFirstPaint m_afterLauncher;
};

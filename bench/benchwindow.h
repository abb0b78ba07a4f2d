#pragma once

// BenchWindow: the simulated card's bench. For each connector it shows the board plugged in,
// which the user can change, and a monitor of the connector's 24 lines. It is the simulated
// card's only face: closed, it ends a recording under way, and the next panel to show brings it
// back, without taking the keyboard from the panel. It fits itself to the boards plugged in.
//
// The bench hears of every change of the card's lines; the first one asks for a refresh, in
// which each view repaints what changed. A refresh runs as soon as the code that changed the
// lines returns, or a sixtieth of a second after the last one if that is later. While no
// line changes, nothing runs.

#include "cards/linelabels.h"
#include "cards/lineobserver.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>

class BoardView;
class LineMonitor;
class LineRecorder;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace dio::sim {
class SimCard;
}

class BenchWindow : public QWidget, private dio::LineObserver {
    Q_OBJECT

public:
    explicit BenchWindow(dio::sim::SimCard &card);
    ~BenchWindow() override;

    // Plugs in the boards that the panel window of that name drives, if any; a board of the
    // right kind already in place stays, with its state.
    void plugBoardsFor(const QString &windowName);

    // From now on, each time one of these windows is shown, plugs in the boards it drives, and
    // the bench shows if it was closed.
    void followPanels(const QList<QWidget *> &windows);

    static constexpr int NothingPlugged = -1;

    // Plugs a board of boardKinds()[kind] into a connector, or into both for a board that spans
    // them; NothingPlugged leaves it empty.
    void plug(int connector, int kind);
    // The kind of the board that the card has on a connector, or NothingPlugged.
    int pluggedKind(int connector) const;

    // Shows a "Lines..." button that calls `open`.
    void offerLines(std::function<void()> open);
    QPushButton *linesButton() const { return m_linesButton; }

    // What the bench says under a stepper board about the motor's pace (real-time scheduling
    // refused); empty says nothing.
    void showStepperNote(const QString &note);
    QLabel *stepperNote(int connector) const { return m_connectors[connector].stepperNote; }

    BoardView *view(int connector) const { return m_connectors[connector].view; }
    LineMonitor *monitor(int connector) const { return m_connectors[connector].monitor; }
    // The user's own names of the lines, for the monitors' tooltips.
    void setLabels(const dio::LineLabels &labels);
    // Whether a refresh waits to run.
    bool refreshPending() const { return m_refreshPending; }

    // "Record lines...": the card's lines into a file, from the bench.
    LineRecorder *recorder;

    QSize sizeHint() const override;
    void setVisible(bool visible) override;

signals:
    // A board was plugged into the connector, or unplugged (by the user or for a panel).
    void plugged(int connector);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    struct ConnectorUi {
        QComboBox *choice = nullptr;
        QVBoxLayout *boardPlace = nullptr;
        BoardView *view = nullptr;
        QLabel *stepperNote = nullptr;
        LineMonitor *monitor = nullptr;
    };

    QWidget *makeConnectorBox(int connector);
    // Shows what is plugged into a connector: its choice, and its view when `withView`.
    void showPlugged(int connector, int kind, bool withView);
    void showStepperNotes();
    // The size of what is plugged in now, smaller too, and the whole window on its screen.
    void fitToBoards();
    void linesChanged(int connector, dio::ConnectorLines lines, dio::Nanoseconds now) override;
    void refreshWhenDue();
    void refreshViews();

    dio::sim::SimCard &m_card;
    QWidget *m_top; // the recorder and the Lines button
    QPushButton *m_linesButton;
    QWidget *m_boards;
    QScrollArea *m_scroller;
    std::array<ConnectorUi, dio::DeviceCount> m_connectors;
    QString m_stepperNote;
    std::atomic<bool> m_refreshPending = false; // set from the ending guard's thread too
    dio::Nanoseconds m_lastRefresh{0};
    QTimer m_refresh; // for a refresh that comes too soon after the last
};

#pragma once

// MixedPanel: what the two mixed-board windows (8 relay / 8 photo and 8 photo / 8 SSR) share.
// They behave identically and differ only in layout, texts and names, so each window builds
// its own controls with the helpers below and the logic lives here once.
//
// Both 8255s are programmed with 0x90 (port A input, ports B and C output). Every 300 ms the
// panel reads the 8 inputs of the chosen connector into lamps, then writes its 8 outputs from
// toggles:
//
//   "Port A": channels 0-7   -> LED1-LED8   (lamp n shows channel n-1);
//             Toggle8-Toggle15  -> channels 8-15  (toggle n drives channel n)
//   "Port B": channels 24-31 -> LED24-LED31 (lamp n shows channel n);
//             Toggle32-Toggle39 -> channels 32-39
//
// Closing switches every toggle and lamp off and writes 0 to all six ports.

#include "panels/panelwindow.h"

class QComboBox;
class QGroupBox;
class QPushButton;
class QTimer;
class TKivOcx;

class MixedPanel : public PanelWindow {
    Q_OBJECT

public slots:
    void btnIniClick();
    void btnCloseClick();
    void FormClose() override;

protected:
    // `outputPart` is what the board calls each of its outputs ("Relay", "SSR"), for the
    // toggles' accessible names.
    MixedPanel(QWidget *parent, const QString &name, const QString &caption, const Frame &frame,
               const QString &outputPart);

    // The timer's tick, called by each window's own timer handler.
    void pollChosenConnector();

    // The parts that both windows have, each placed where its window wants it. The logic
    // works on the combo box, the timer and the device control made here.
    QComboBox *addPortChoice(const QString &name, const QRect &geometry);
    QPushButton *addIniButton(const QPoint &topLeft);
    QPushButton *addCloseButton(const QPoint &topLeft);
    TKivOcx *addDevice(const QPoint &topLeft);
    QTimer *addTimer(const QString &name);

    // How a row of lamps or toggles looks; an empty tooltip means none.
    struct Look {
        QSize size;
        Qt::CursorShape cursor;
        QString toolTip;
    };

    // Controls numbered `first` to `last`, one per place of a row (48 px apart) from
    // `firstPlace` in `parent`.
    void addLamps(QWidget *parent, int first, int last, QPoint firstPlace, const Look &look);
    void addToggles(QWidget *parent, int first, int last, QPoint firstPlace, const Look &look);

private:
    // The lamps, toggles and channels of one connector.
    struct ConnectorSet {
        int firstLamp;
        int firstInputChannel;
        int firstToggle;
        int firstOutputChannel;
    };
    static constexpr ConnectorSet PortASet{1, 0, 8, 8};
    static constexpr ConnectorSet PortBSet{24, 24, 32, 32};

    static const ConnectorSet &setOfLamp(int lamp);
    static const ConnectorSet &setOfToggle(int toggle);
    const ConnectorSet *chosenSet() const;
    void showConnectorSet(const ConnectorSet &hidden, const ConnectorSet &shown);
    void readInputs(const ConnectorSet &set);
    void writeOutputs(const ConnectorSet &set);
    void closeSteps();

    QComboBox *m_portChoice = nullptr;
    QTimer *m_timer = nullptr;
    TKivOcx *m_device = nullptr;
    QString m_outputPart;
};

#pragma once

// TfrmLCD: the character LCD panel, for an HD44780 module on CN1 driven over its 8-bit bus:
//
//   port 0: data DB0-DB7    port 1: written 0, unused    port 2: bit 5 RS, bit 6 E, bit 7 R/W
//
// Initialize sets the module up, every character typed into mmoManual goes to it, and the
// self-test sends a rising run of character codes on each tick. Refresh, Close and closing
// the window set it up again, which clears it. After each E strobe the panel waits as long
// as a real module needs before it takes the next byte.
//
// Shown modelessly while the launcher is disabled; whenever it hides, it enables the launcher
// again and gives it the focus.

#include "panels/panelwindow.h"

#include <chrono>
#include <cstdint>
#include <functional>

class GrowingTextBox;
class QFrame;
class QPushButton;
class QTimer;
class TKivOcx;

class TfrmLCD : public PanelWindow {
    Q_OBJECT

public:
    using Pause = std::function<void(std::chrono::microseconds)>;

    // `launcher` is the window to give back; it is not this window's parent, since disabling
    // the launcher would disable this window too.
    explicit TfrmLCD(QWidget *launcher);

    // The wait after each E strobe. Tests put their own in place, so that nothing sleeps.
    void setPause(Pause pause) { m_pause = std::move(pause); }

    // Where the self-test's count stands; one count for the whole program, 0 at start.
    static int selfTestCount();
    static void setSelfTestCount(int count);

    QFrame *Panel1;
    GrowingTextBox *mmoManual;
    QPushButton *btnIni;
    QPushButton *btnClose;
    TKivOcx *KivOcx1;
    QPushButton *btnAutotest;
    QPushButton *btnRef;
    QTimer *tmrLCD;

public slots:
    void btnIniClick();
    void btnRefClick();
    void btnAutotestClick();
    void btnCloseClick();
    void FormClose() override;
    void mmoManualKeyPress(std::uint8_t key);
    void tmrLCDTimer();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addTextBox();
    void appendToText(QChar character);
    void zeroPorts(bool controlPortToo);
    void closeSteps();

    QWidget *m_launcher;
    Pause m_pause;
};

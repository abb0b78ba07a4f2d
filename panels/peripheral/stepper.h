#pragma once

// TfrmStepper: the stepper motor panel, shown modally by the launcher. The motor control
// board takes its phase lines from port 0 (port A of CN1). While the motor runs, every tick
// of Timer1 writes the seven phase patterns to port 0, forwards for "Clockwise" and backwards
// for "CounterClockwise", each followed by the delay in SpinEdit1: the tick blocks until the
// next pattern is due. The delay after a tick's last pattern is waited out at the start of the
// next tick, so that what runs between two ticks (the timer itself, a repaint) takes its time
// from that delay instead of lengthening it.
//
// The caption of btnStart is the run state: "&ON" stopped, "O&FF" running. While it runs,
// "Close", "Initialize" and Esc are off, so only the window's frame can close it; closing
// then stops the motor first, exactly as "O&FF" does, so that it never steps on behind a
// hidden window.

#include "panels/panelwindow.h"

#include <functional>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class TKivOcx;
class TToggle;

class TfrmStepper : public PanelWindow {
    Q_OBJECT

public:
    explicit TfrmStepper(QWidget *parent);

    QLabel *Label2;
    QGroupBox *GroupBox1;
    TKivOcx *KivOcx1;
    QPushButton *btnINI;
    QPushButton *btnStart;
    QSpinBox *SpinEdit1;
    QPushButton *btnClose;
    QGroupBox *Direction;
    QRadioButton *rbtnCW;
    QRadioButton *rbtnCCW;
    TToggle *Toggle1;
    QTimer *Timer1;

    // The pace of the patterns: startDelay after each write, with the delay in milliseconds,
    // and awaitDue before each write, which blocks until the delay started last has passed;
    // motorRunning, when set, as the motor starts and stops. By default a precise wait to
    // absolute deadlines, with real-time scheduling while the motor runs; tests put in one that
    // does not sleep.
    struct StepPace {
        std::function<void(int milliseconds)> startDelay;
        std::function<void()> awaitDue;
        std::function<void(bool running)> motorRunning = {};
    };
    void setStepPace(StepPace pace) { m_stepPace = std::move(pace); }

public slots:
    void btnINIClick();
    void btnStartClick();
    void btnCloseClick();
    void Timer1Timer();
    void FormClose() override;

private:
    bool isStopped() const;
    void writeStep(int pattern);
    int stepDelay() const;
    void tellMotorRunning(bool running);

    StepPace m_stepPace;
};

#pragma once

// The program's eight windows, each created once, hidden, in the order start-up creates them.

#include <QList>

#include <memory>

class TfrmMain;
class Tfrm16Relay;
class Tfrm8SSR8pho;
class Tfrm16Photo;
class TfrmLCD;
class TfrmKeyboard;
class Tfrm8Relay8Photo;
class TfrmStepper;
class QWidget;

struct Windows {
    // Creates the windows in this order: frmMain first, then the panels in the order below.
    Windows();
    ~Windows();
    Windows(const Windows &) = delete;
    Windows &operator=(const Windows &) = delete;

    // The panels shown modally are the launcher's children, so that their modality blocks
    // the launcher alone; the LCD and keypad panels are not, since the launcher disables
    // itself while they show.
    std::unique_ptr<TfrmMain> frmMain;
    Tfrm16Relay *frm16Relay;
    Tfrm8SSR8pho *frm8SSR8pho;
    Tfrm16Photo *frm16Photo;
    std::unique_ptr<TfrmLCD> frmLCD;
    std::unique_ptr<TfrmKeyboard> frmKeyboard;
    Tfrm8Relay8Photo *frm8Relay8Photo;
    TfrmStepper *frmStepper;

    // All eight, frmMain first, in the order of creation.
    QList<QWidget *> inCreationOrder() const;
};

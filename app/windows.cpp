#include "windows.h"

#include "LCDKeyb.h"
#include "LCDdisplay.h"
#include "main8255.h"
#include "pho8SSR8.h"
#include "photo16.h"
#include "photo8relay8.h"
#include "relay16.h"
#include "stepper.h"

Windows::Windows()
    : frmMain(std::make_unique<TfrmMain>(*this)),
      frm16Relay(new Tfrm16Relay(frmMain.get())),
      frm8SSR8pho(new Tfrm8SSR8pho(frmMain.get())),
      frm16Photo(new Tfrm16Photo(frmMain.get())),
      frmLCD(std::make_unique<TfrmLCD>(frmMain.get())),
      frmKeyboard(std::make_unique<TfrmKeyboard>(frmMain.get())),
      frm8Relay8Photo(new Tfrm8Relay8Photo(frmMain.get())),
      frmStepper(new TfrmStepper(frmMain.get()))
{
}

Windows::~Windows() = default;

QList<QWidget *> Windows::inCreationOrder() const
{
    return {frmMain.get(), frm16Relay, frm8SSR8pho, frm16Photo,
            frmLCD.get(), frmKeyboard.get(), frm8Relay8Photo, frmStepper};
}

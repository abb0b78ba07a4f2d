#include "app/windows.h"

#include "panels/peripheral/LCDKeyb.h"
#include "panels/peripheral/LCDdisplay.h"
#include "app/main8255.h"
#include "panels/io/pho8SSR8.h"
#include "panels/io/photo16.h"
#include "panels/io/photo8relay8.h"
#include "panels/io/relay16.h"
#include "panels/peripheral/stepper.h"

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

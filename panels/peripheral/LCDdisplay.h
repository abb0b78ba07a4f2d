#pragma once

// TfrmLCD: the character LCD panel. Shown modelessly while the launcher is disabled; whenever it hides it
// enables the launcher again and gives it the focus. The window holds no controls yet.

#include "panelwindow.h"

class TfrmLCD : public PanelWindow {
    Q_OBJECT

public:
    // `launcher` is the window to give back; it is not this window's parent, since disabling
    // the launcher would disable this window too.
    explicit TfrmLCD(QWidget *launcher);

public slots:
    void FormClose() override;

private:
    QWidget *m_launcher;
};

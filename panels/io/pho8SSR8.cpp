#include "panels/io/pho8SSR8.h"

#include "devices/numbered.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

Tfrm8SSR8pho::Tfrm8SSR8pho(QWidget *parent)
    : MixedPanel(parent, QStringLiteral("frm8SSR8pho"),
                 QStringLiteral("8 Photo Input / 8 SSR Output Board"),
                 {QPoint(192, 107), insideOf(QSize(434, 344)), true, false},
                 QStringLiteral("SSR"))
{
    cbo8SSR8pho = addPortChoice(QStringLiteral("cbo8SSR8pho"), {16, 24, 81, 21});
    btnIni = addIniButton({120, 24});
    KivOcx1 = addDevice({296, 24});
    tmr8SSR8pho = addTimer(QStringLiteral("tmr8SSR8pho"));

    GroupBox1 = addGroupBox(QStringLiteral("GroupBox1"), QStringLiteral("TB1 (8 Photo Input)"),
                            {16, 64, 393, 89});
    addPlaceLabels(GroupBox1, 1, {16, 64});
    addLamps(GroupBox1, 1, 8, {8, 16},
             {QSize(41, 49), Qt::ArrowCursor, QStringLiteral("Monitoring...")});
    addLamps(GroupBox1, 24, 31, {8, 16}, {QSize(41, 50), Qt::ForbiddenCursor, QString()});
    for (int n : {24, 28, 29, 31})
        findLed(this, n)->setToolTip(QStringLiteral("Monitoring..."));

    GroupBox2 = addGroupBox(QStringLiteral("GroupBox2"), QStringLiteral("TB2 (8 SSR Output)"),
                            {16, 176, 393, 89});
    addPlaceLabels(GroupBox2, 9, {8, 64});
    const Look toggleLook{QSize(33, 41), Qt::PointingHandCursor, QString()};
    addToggles(GroupBox2, 8, 15, {8, 16}, toggleLook);
    for (int n = 9; n <= 15; ++n)
        findToggle(this, n)->setToolTip(QStringLiteral("Click LED to  ON/OFF"));
    addToggles(GroupBox2, 32, 39, {8, 0}, toggleLook);

    btnClose = addCloseButton({336, 280});

    // Close, the two group boxes, Initialize, the connector choice. A group box takes no focus
    // itself: its place goes to the toggles in it, in the order they were made (the lamps in
    // GroupBox1 take none). The window opens with the focus on the first of the order.
    QList<QWidget *> tabOrder{btnClose};
    for (int n = 8; n <= 15; ++n)
        tabOrder << findToggle(this, n);
    for (int n = 32; n <= 39; ++n)
        tabOrder << findToggle(this, n);
    tabOrder << btnIni << cbo8SSR8pho;
    setTabOrderOf(tabOrder);
    btnClose->setFocus();

    connect(tmr8SSR8pho, &QTimer::timeout, this, &Tfrm8SSR8pho::tmr8SSR8phoTimer);
}

void Tfrm8SSR8pho::tmr8SSR8phoTimer()
{
    pollChosenConnector();
}

#include "panels/io/photo8relay8.h"

#include "devices/numbered.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QTimer>

Tfrm8Relay8Photo::Tfrm8Relay8Photo(QWidget *parent)
    : MixedPanel(parent, QStringLiteral("frm8Relay8Photo"),
                 QStringLiteral("8 Output Relay / 8 Photo Isolator"),
                 {QPoint(215, 128), QSize(428, 335)},
                 QStringLiteral("Relay"))
{
    const QSize toggleSize(33, 41);
    const Look toggleLook{toggleSize, Qt::PointingHandCursor, QStringLiteral("Click on LED to ON/OFF")};

    GroupBox1 = addGroupBox(QStringLiteral("GroupBox1"), QStringLiteral("TB2 (8 Output Relay)"),
                            {8, 56, 401, 97});
    addToggles(GroupBox1, 8, 15, {16, 24}, toggleLook);
    addToggles(GroupBox1, 32, 35, {16, 24}, toggleLook);
    addPlaceLabels(GroupBox1, 1, {24, 72});

    btnIni = addIniButton({120, 16});
    cbo8re8Pho = addPortChoice(QStringLiteral("cbo8re8Pho"), {32, 16, 73, 21});
    cbo8re8Pho->setToolTip(QStringLiteral("Set Port Here"));

    grpPortB = addGroupBox(QStringLiteral("grpPortB"), QStringLiteral("TB1 (Input Photo Isolator)"),
                           {8, 176, 401, 97});
    addLamps(grpPortB, 24, 31, {8, 16},
             {QSize(41, 49), Qt::ArrowCursor, QStringLiteral("Monitoring...")});
    addLamps(grpPortB, 1, 8, {8, 16},
             {QSize(41, 50), Qt::ForbiddenCursor, QStringLiteral("Monitoring...")});
    addPlaceLabels(grpPortB, 9, {16, 72});

    KivOcx1 = addDevice({336, 16});
    btnClose = addCloseButton({336, 304});
    tmrTimer88 = addTimer(QStringLiteral("tmrTimer88"));

    // On the screen these are the places of Toggle12-Toggle15 in the upper box.
    addToggles(this, 36, 39, {216, 80}, toggleLook);

    QList<QWidget *> tabOrder{GroupBox1, btnIni, cbo8re8Pho, grpPortB, btnClose};
    for (int n = 36; n <= 39; ++n)
        tabOrder << findToggle(this, n);
    setTabOrderOf(tabOrder);

    connect(tmrTimer88, &QTimer::timeout, this, &Tfrm8Relay8Photo::tmrTimer88Timer);
}

void Tfrm8Relay8Photo::tmrTimer88Timer()
{
    pollChosenConnector();
}

#pragma once

// Lookup of a window's numbered lamps and toggles: "Led<n>" and "Toggle<n>", the name compared
// without regard to case (windows name their lamps LED0, LED1, ...). nullptr when absent.

#include "led.h"
#include "toggle.h"

#include <QString>
#include <QWidget>

template <typename Control>
Control *findNumbered(const QWidget *window, const char *format, int number)
{
    const QString name = QString::asprintf(format, number);
    for (Control *control : window->findChildren<Control *>()) {
        if (control->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return control;
    }
    return nullptr;
}

inline TLED *findLed(const QWidget *window, int number)
{
    return findNumbered<TLED>(window, "Led%d", number);
}

inline TToggle *findToggle(const QWidget *window, int number)
{
    return findNumbered<TToggle>(window, "Toggle%d", number);
}

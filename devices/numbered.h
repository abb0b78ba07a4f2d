#pragma once

// Lookup of a window's numbered lamps and toggles: "Led<n>" and "Toggle<n>", the name compared
// without regard to case (windows name their lamps LED0, LED1, ...). nullptr when absent.

#include "devices/led.h"
#include "devices/toggle.h"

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

// Hides `count` numbered controls from `hiddenFirst` on, then shows `count` from `shownFirst`
// on, each run in ascending order: how a panel shows one connector's set in the place of the
// other's. Hidden controls keep their Value.
template <typename Control>
void showSetInsteadOf(const QWidget *window, const char *format, int shownFirst, int hiddenFirst, int count)
{
    for (int n = hiddenFirst; n < hiddenFirst + count; ++n)
        findNumbered<Control>(window, format, n)->hide();
    for (int n = shownFirst; n < shownFirst + count; ++n)
        findNumbered<Control>(window, format, n)->show();
}

inline TLED *findLed(const QWidget *window, int number)
{
    return findNumbered<TLED>(window, "Led%d", number);
}

inline TToggle *findToggle(const QWidget *window, int number)
{
    return findNumbered<TToggle>(window, "Toggle%d", number);
}

inline void showLedsInsteadOf(const QWidget *window, int shownFirst, int hiddenFirst, int count)
{
    showSetInsteadOf<TLED>(window, "Led%d", shownFirst, hiddenFirst, count);
}

inline void showTogglesInsteadOf(const QWidget *window, int shownFirst, int hiddenFirst, int count)
{
    showSetInsteadOf<TToggle>(window, "Toggle%d", shownFirst, hiddenFirst, count);
}

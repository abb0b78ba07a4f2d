#pragma once

// Qt ends a program with an abort when its platform cannot start: no X server answers on
// DISPLAY, DISPLAY is not set, or QT_QPA_PLATFORM names a platform that Qt cannot start.
// startApplication() creates the application and, in those cases, prints one line saying
// what is wrong and ends the program with status 1 instead. The messages Qt gives while it
// starts are held back, and passed on as they came once the platform has started.

#include <QApplication>

#include <memory>

std::unique_ptr<QApplication> startApplication(int &argc, char **argv);

#pragma once

// Qt ends a program with an abort when its platform cannot start: no X server answers on
// DISPLAY, DISPLAY is not set, or QT_QPA_PLATFORM names a platform that Qt cannot start.
// startApplication() creates the application and, in those cases, prints one line saying
// what is wrong and ends the program with status 1 instead. The messages Qt gives while it
// starts are held back, and passed on as they came once the platform has started.
//
// On X it hands the server its images over the connection rather than in shared memory
// (QT_XCB_NO_MITSHM, unless the user chose): with shared memory, each repaint of a region that
// the server may still be reading first waits for the server's answer, and an answer that comes
// late (the server busy) held the stepper's thread for 30 to 40 ms about once a run at 1 ms;
// without it the image goes out without a wait. The bench repaints small regions, so the
// copy through the connection costs little.
//
// On a Wayland session with XWayland it uses XWayland, unless QT_QPA_PLATFORM says otherwise.

#include <QApplication>

#include <memory>

std::unique_ptr<QApplication> startApplication(int &argc, char **argv);

#pragma once

// DisplayLoss: when the connection to the X server breaks (the server ended, or a client
// such as xkill closed our connection), Qt warns once and ends the program on the spot, from
// inside the event loop. Nothing of the program would run before the end, so a panel would be
// left as it was: relays on, a line pattern on the card, and no window to switch them off.
//
// While a DisplayLoss lives, the first message that Qt gives on the user-interface thread
// once the connection is broken runs `beforeTheEnd` first (the program closes the shown panel
// there, as its close path switches the outputs off); then Qt ends the program with status 1.
// On a platform other than X (the offscreen one of the tests) it does nothing.

#include <QtGlobal>

#include <functional>

class DisplayLoss {
public:
    explicit DisplayLoss(std::function<void()> beforeTheEnd);
    ~DisplayLoss();
    DisplayLoss(const DisplayLoss &) = delete;
    DisplayLoss &operator=(const DisplayLoss &) = delete;

private:
    static void takeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text);

    std::function<void()> m_beforeTheEnd;
    QtMessageHandler m_previousHandler;
    bool m_ran = false;
};

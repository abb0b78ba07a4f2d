#include "app/displayloss.h"

#include <QGuiApplication>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

DisplayLoss *current = nullptr;

// The offscreen platform also answers for X11, without a connection.
bool displayConnectionBroken()
{
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    return connection && xcb_connection_has_error(connection) != 0;
}

bool onUserInterfaceThread()
{
    return qGuiApp && QThread::currentThread() == qGuiApp->thread();
}

} // namespace

DisplayLoss::DisplayLoss(std::function<void()> beforeTheEnd)
    : m_beforeTheEnd(std::move(beforeTheEnd))
{
    current = this;
    m_previousHandler = qInstallMessageHandler(takeMessage);
}

DisplayLoss::~DisplayLoss()
{
    qInstallMessageHandler(m_previousHandler);
    current = nullptr;
}

// Qt's own words come first; the end follows as soon as this returns. Messages given while
// `beforeTheEnd` runs only pass through.
void DisplayLoss::takeMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    DisplayLoss *loss = current;
    if (!loss)
        return;
    loss->m_previousHandler(type, context, text);
    if (loss->m_ran || !onUserInterfaceThread() || !displayConnectionBroken())
        return;
    loss->m_ran = true;
    loss->m_beforeTheEnd();
}

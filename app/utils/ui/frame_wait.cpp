#include "utils/ui/frame_wait.h"

#include <QCoro/QCoroTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QTimer>

QCoro::Task<void> waitForNextFrame(QQuickWindow *window, std::chrono::milliseconds timeout)
{
    if (!window)
        co_return;
    // One timer of this wait's own is what it awaits; the frame, the window's end and the time-out
    // each fire it. (Awaiting the window's signal with a time-out would tie the time-out to the
    // window: a window destroyed first would end neither, and the wait would never end.)
    QTimer done;
    done.setSingleShot(true);
    // frameSwapped comes from the render thread: the connection queues it to this one.
    QObject::connect(window, &QQuickWindow::frameSwapped, &done, [&done] { done.start(0); }, Qt::QueuedConnection);
    QObject::connect(window, &QObject::destroyed, &done, [&done] { done.start(0); });
    done.start(timeout);
    window->update();
    co_await done;
}

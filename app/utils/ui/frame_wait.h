#pragma once

#include <QCoro/QCoroTask>
#include <chrono>

class QQuickWindow;

// Until the window has shown its next frame, for at most `timeout`. The wait ends in every case:
// on the frame, at the time-out, or when the window is destroyed meanwhile (a window rebuilt for
// a language), so a caller that holds a turn (a start question) always gives it back. A null
// window ends it at once.
QCoro::Task<void> waitForNextFrame(QQuickWindow *window, std::chrono::milliseconds timeout);

#pragma once

#include <QSize>

class QWindow;

namespace quillora {

// The smallest window the app draws in: a phone held upright. The app is locked upright on a
// phone, so no page has a layout of its own for a window lower than that.
inline constexpr QSize kMinimumWindowSize(360, 560);

// Gives the window that minimum. A window manager keeps the student's resizes to it; a resize
// below it that comes anyway (a desktop without a window manager, a program resizing the window)
// is taken back up to the minimum, and the window's content is not resized down in between.
void keepMinimumWindowSize(QWindow *window);

} // namespace quillora

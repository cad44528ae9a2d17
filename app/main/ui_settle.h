#pragma once

#include <QStringList>

#include <functional>

class QQuickItem;
class QQuickWindow;

namespace quillora {

// What is still moving or loading in a window: animations and transitions that will end (endless
// loops such as a spinner or a mascot's idle motion do not count, nor an animation named
// "countdown", such as a toast's remaining time, nor anything inside an item whose `runsForEver`
// property is true, such as a carousel that turns its pages by itself for as long as it is shown), Loaders and images loading, busy indicators
// turning, views and wheels that flick or whose content moves by code. Used to capture a
// screen or to act on it only once it has come to rest.
class UiSettle {
public:
    explicit UiSettle(QQuickWindow *window);
    ~UiSettle();

    // Which busy indicators, loading images and views count: by default those that are visible;
    // a walk passes its own look, which also leaves out what a dialog or sheet covers (a save
    // button's spinner waiting behind the question the save asks).
    void setShownCheck(std::function<bool(QQuickItem *)> shown);

    // One look at the window; empty when nothing is busy. Compares content positions with the
    // previous look, so call it once per frame or so.
    QStringList busy();

    // Looks every frame until `quietLooks` looks in a row found nothing busy, or `timeoutMs`
    // passed; true when the window came to rest. *stillBusy names what was busy at the end.
    bool waitUntilSettled(int timeoutMs, QStringList *stillBusy = nullptr, int quietLooks = 3);
    // The same, until `timeUp` says the time is up (a caller's own clock).
    bool waitUntilSettled(const std::function<bool()> &timeUp, QStringList *stillBusy = nullptr, int quietLooks = 3);

private:
    struct Data;
    Data *d;
};

} // namespace quillora

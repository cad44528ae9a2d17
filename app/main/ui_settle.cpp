#include "main/ui_settle.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace quillora {

struct UiSettle::Data {
    QPointer<QQuickWindow> window;
    // Where each flickable's content stood at the last look: a view that moves by code (a list's
    // highlight moving to a page) reports no "moving", but its content does move.
    QHash<QObject *, QPointF> contentPositions;
    std::function<bool(QQuickItem *)> shownCheck;
};

namespace {

void collectObjects(QObject *object, QSet<QObject *> &seen, QList<QObject *> &out)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    out << object;
    for (QObject *child : object->children())
        collectObjects(child, seen, out);
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        for (QQuickItem *child : item->childItems())
            collectObjects(child, seen, out);
    }
}

QString describe(const char *what, QObject *object)
{
    QString text = QString::fromLatin1(what);
    if (!object->objectName().isEmpty())
        text += QLatin1Char(' ') + object->objectName();
    if (QObject *parent = object->parent())
        text += QStringLiteral(" in ") + QString::fromLatin1(parent->metaObject()->className());
    return text;
}

// A popup of the window's overlay drawn above the item, over its centre (a page or sheet opened
// over the screen the item is on).
bool coveredByPopup(QQuickItem *item)
{
    QQuickWindow *window = item->window();
    if (!window)
        return false;
    QQuickItem *overlay = nullptr;
    for (QQuickItem *child : window->contentItem()->childItems())
        if (child->inherits("QQuickOverlay"))
            overlay = child;
    if (!overlay)
        return false;
    QList<QQuickItem *> layers = overlay->childItems();
    std::stable_sort(layers.begin(), layers.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    qsizetype own = -1;
    for (QQuickItem *i = item; i; i = i->parentItem())
        if (i->parentItem() == overlay)
            own = layers.indexOf(i);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (qsizetype i = own + 1; i < layers.size(); ++i) {
        QQuickItem *layer = layers.at(i);
        if (layer->isVisible() && layer->inherits("QQuickPopupItem")
            && layer->mapRectToScene(QRectF(0, 0, layer->width(), layer->height())).contains(centre))
            return true;
    }
    return false;
}

} // namespace

UiSettle::UiSettle(QQuickWindow *window)
    : d(new Data{window, {}, {}})
{
}

void UiSettle::setShownCheck(std::function<bool(QQuickItem *)> shown)
{
    d->shownCheck = std::move(shown);
}

UiSettle::~UiSettle()
{
    delete d;
}

QStringList UiSettle::busy()
{
    QStringList busy;
    if (!d->window)
        return busy;
    QSet<QObject *> seen;
    QList<QObject *> objects;
    collectObjects(d->window, seen, objects);
    const auto shown = [this](QObject *object) {
        auto *item = qobject_cast<QQuickItem *>(object);
        return item && item->isVisible() && (!d->shownCheck || d->shownCheck(item));
    };
    QHash<QObject *, QPointF> positions;
    for (QObject *o : std::as_const(objects)) {
        if (o->inherits("QQuickAbstractAnimation")) {
            // A countdown (a toast's remaining time) runs while the student goes on.
            if (o->property("running").toBool() && !o->property("paused").toBool() && o->property("loops").toInt() != -1
                && o->objectName() != QLatin1String("countdown"))
                busy << describe("animation", o);
        } else if (o->inherits("QQuickTransition")) {
            if (o->property("running").toBool())
                busy << describe("transition", o);
        } else if (o->inherits("QQuickLoader")) {
            if (o->property("status").toInt() == 2)
                busy << describe("loader", o);
        } else if (o->inherits("QQuickImageBase")) {
            if (o->property("status").toInt() == 2 && shown(o))
                busy << describe("image", o);
        } else if (o->inherits("QQuickBusyIndicator")) {
            // One under a sheet or page (a row busy while the page it opened is shown) is out of view.
            if (o->property("running").toBool() && shown(o) && !coveredByPopup(static_cast<QQuickItem *>(o)))
                busy << describe("busy indicator", o);
        } else if (o->inherits("QQuickPathView")) {
            // A wheel (a tumbler) turns by its offset, not by a content position.
            const QPointF position(o->property("offset").toReal(), 0);
            positions.insert(o, position);
            const auto last = d->contentPositions.constFind(o);
            const bool moved = last != d->contentPositions.constEnd() && *last != position;
            if ((moved || o->property("moving").toBool()) && shown(o))
                busy << describe("wheel", o);
        } else if (o->inherits("QQuickFlickable")) {
            const QPointF position(o->property("contentX").toReal(), o->property("contentY").toReal());
            positions.insert(o, position);
            const auto last = d->contentPositions.constFind(o);
            const bool moved = last != d->contentPositions.constEnd() && *last != position;
            if ((moved || o->property("moving").toBool()) && shown(o))
                busy << describe("view", o);
        }
    }
    d->contentPositions = positions;
    return busy;
}

bool UiSettle::waitUntilSettled(int timeoutMs, QStringList *stillBusy, int quietLooks)
{
    QElapsedTimer timer;
    timer.start();
    int quiet = 0;
    QStringList last;
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QEventLoop loop;
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
        if (!d->window)
            return true;
        last = busy();
        quiet = last.isEmpty() ? quiet + 1 : 0;
        if (quiet >= quietLooks)
            return true;
    }
    if (stillBusy)
        *stillBusy = last;
    return false;
}

} // namespace quillora

#include "main/ui_settle.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QRegularExpression>
#include <QQuickWindow>
#include <QSet>
#include <QThread>
#include <QTimer>

namespace quillora {

struct UiSettle::Data {
    QPointer<QQuickWindow> window;
    // Where each flickable's content stood at the last look: a view that moves by code (a list's
    // highlight moving to a page) reports no "moving", but its content does move.
    // The guard tells a view that is still there from a new one built where a destroyed one was.
    struct Seen {
        QPointer<QObject> view;
        QPointF position;
    };
    QHash<QObject *, Seen> contentPositions;
    std::function<bool(QQuickItem *)> shownCheck;
};

namespace {

// Every object of the window, depth first, except what sits in an item marked `runsForEver` (the
// empty chat's carousel, which turns its pages and cards while the app waits for the student):
// what the app moves for ever by design never comes to rest, and does not keep a screen from it.
void collectObjects(QObject *object, QSet<QObject *> &seen, QList<QObject *> &out)
{
    if (!object || seen.contains(object))
        return;
    seen.insert(object);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (item && item->property("runsForEver").toBool())
        return;
    out << object;
    for (QObject *child : object->children())
        collectObjects(child, seen, out);
    if (item) {
        for (QQuickItem *child : item->childItems())
            collectObjects(child, seen, out);
    }
}

// The QML type of an object: a type declared in a file is named after the file (its class is
// "WeekDayCalendar_QMLTYPE_44"), an inline object that adds properties after its base type
// ("QQuickListView_QML_12"), and a built-in type without its "QQuick" prefix (nor the "QmlImpl"
// of a Window).
QString typeName(const QObject *object)
{
    static const QRegularExpression qmlSuffix(QStringLiteral("(_QML(TYPE)?_\\d+)+$"));
    QString name = QString::fromLatin1(object->metaObject()->className());
    name.remove(qmlSuffix);
    if (name.startsWith(QLatin1String("QQuick")) && name.size() > 6)
        name = name.mid(6);
    if (name.endsWith(QLatin1String("QmlImpl")))
        name.chop(7);
    return name;
}

// The object as the QML that made it names it: its type, its id or else its objectName, and the
// component it belongs to ("ListView weeks in WeekDayCalendar").
QString nameOf(const QObject *object)
{
    if (!object)
        return QStringLiteral("(none)");
    QString text = typeName(object);
    QQmlContext *context = qmlContext(object);
    const QString id = context ? context->nameForObject(object) : QString();
    if (!id.isEmpty())
        text += QLatin1Char(' ') + id;
    else if (!object->objectName().isEmpty())
        text += QStringLiteral(" \"%1\"").arg(object->objectName());
    if (context && context->contextObject() && context->contextObject() != object)
        text += QStringLiteral(" in ") + typeName(context->contextObject());
    // The components the item sits in, inner first ("in KitBusyIndicator in DayDiary"): the same
    // kit part is used on many screens.
    const QObject *component = context && context->contextObject() ? context->contextObject() : object;
    for (int level = 0; level < 2; ++level) {
        const QObject *outer = nullptr;
        for (QObject *up = component->parent(); up && !outer; up = up->parent()) {
            QQmlContext *upContext = qmlContext(up);
            if (upContext && upContext->contextObject() && upContext->contextObject() != component)
                outer = upContext->contextObject();
        }
        if (!outer)
            break;
        text += QStringLiteral(" in ") + typeName(outer);
        component = outer;
    }
    return text;
}

// The property a Behavior animates and the object it is on.
QString behaviorTarget(const QObject *behavior)
{
    const QVariant target = behavior->property("targetProperty");
    if (target.canConvert<QQmlProperty>()) {
        const QQmlProperty property = target.value<QQmlProperty>();
        if (property.isValid()) {
            QString text = property.name() + QStringLiteral(" of ") + nameOf(property.object());
            // A fade that runs on with nothing of it drawn is worth telling apart.
            if (auto *item = qobject_cast<QQuickItem *>(property.object()); item && !item->isVisible())
                text += QStringLiteral(", hidden");
            return text;
        }
    }
    return QStringLiteral("a property of ") + nameOf(behavior->parent());
}

QString describeAnimation(const QObject *animation)
{
    QString text = QStringLiteral("animation ") + nameOf(animation);
    // An animation inside a Behavior (or a group inside one) runs on the Behavior's property.
    for (const QObject *up = animation->parent(); up; up = up->parent()) {
        if (up->inherits("QQuickBehavior"))
            return text + QStringLiteral(" (Behavior on ") + behaviorTarget(up) + QLatin1Char(')');
        if (!up->inherits("QQuickAbstractAnimation"))
            break;
    }
    QStringList properties;
    const QString property = animation->property("property").toString();
    const QString more = animation->property("properties").toString();
    if (!property.isEmpty())
        properties << property;
    if (!more.isEmpty())
        properties << more;
    if (!properties.isEmpty())
        text += QStringLiteral(" of ") + properties.join(QLatin1Char(','));
    if (auto *target = animation->property("target").value<QObject *>())
        text += QStringLiteral(" on ") + nameOf(target);
    return text;
}

QString describe(const char *what, const QObject *object, const QString &detail = {})
{
    QString text = QString::fromLatin1(what) + QLatin1Char(' ') + nameOf(object);
    if (!detail.isEmpty())
        text += QLatin1Char(' ') + detail;
    return text;
}

// Which content coordinates of a view changed since the last look, and how.
QString movedDetail(const QPointF &before, const QPointF &now, bool moving, const char *xName, const char *yName)
{
    QStringList parts;
    if (before.x() != now.x())
        parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(xName)).arg(before.x()).arg(now.x());
    if (before.y() != now.y())
        parts << QStringLiteral("%1 %2 -> %3").arg(QLatin1String(yName)).arg(before.y()).arg(now.y());
    if (parts.isEmpty() && moving)
        parts << QStringLiteral("moving");
    return parts.join(QStringLiteral(", "));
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
    QHash<QObject *, Data::Seen> positions;
    for (QObject *o : std::as_const(objects)) {
        if (o->inherits("QQuickAbstractAnimation")) {
            // A countdown (a toast's remaining time) runs while the student goes on.
            if (o->property("running").toBool() && !o->property("paused").toBool() && o->property("loops").toInt() != -1
                && o->objectName() != QLatin1String("countdown"))
                busy << describeAnimation(o);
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
            positions.insert(o, {o, position});
            const auto last = d->contentPositions.constFind(o);
            const bool moved = last != d->contentPositions.constEnd() && last->view && last->position != position;
            const bool moving = o->property("moving").toBool();
            if ((moved || moving) && shown(o))
                busy << describe("wheel", o, movedDetail(moved ? last->position : position, position, moving, "offset", ""));
        } else if (o->inherits("QQuickFlickable")) {
            const QPointF position(o->property("contentX").toReal(), o->property("contentY").toReal());
            positions.insert(o, {o, position});
            const auto last = d->contentPositions.constFind(o);
            const bool moved = last != d->contentPositions.constEnd() && last->view && last->position != position;
            const bool moving = o->property("moving").toBool();
            if ((moved || moving) && shown(o))
                busy << describe("view", o, movedDetail(moved ? last->position : position, position, moving, "contentX", "contentY"));
        }
    }
    d->contentPositions = positions;
    return busy;
}

bool UiSettle::waitUntilSettled(int timeoutMs, QStringList *stillBusy, int quietLooks)
{
    QElapsedTimer timer;
    timer.start();
    return waitUntilSettled([&timer, timeoutMs] { return timer.elapsed() >= timeoutMs; }, stillBusy, quietLooks);
}

bool UiSettle::waitUntilSettled(const std::function<bool()> &timeUp, QStringList *stillBusy, int quietLooks)
{
    int quiet = 0;
    QStringList last;
    // What the last busy look found: a screen that goes back and forth between moving and at rest
    // may end its time on a quiet look, and the report still names what keeps moving.
    QStringList lastBusy;
    while (!timeUp()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QEventLoop loop;
        QTimer::singleShot(16, &loop, &QEventLoop::quit);
        loop.exec();
        if (!d->window)
            return true;
        last = busy();
        if (!last.isEmpty())
            lastBusy = last;
        quiet = last.isEmpty() ? quiet + 1 : 0;
        if (quiet >= quietLooks)
            return true;
    }
    if (stillBusy) {
        *stillBusy = last;
        if (last.isEmpty())
            for (const QString &item : std::as_const(lastBusy))
                *stillBusy << QStringLiteral("now and then: ") + item;
    }
    return false;
}

} // namespace quillora

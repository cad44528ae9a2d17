/*
 * Keeps the records of open bottom sheets and carries requests and answers between callers and the
 * QML layer that draws them. A request gets its id in start(), goes out through `requested` and
 * ends in respond(), which hands the value to a callback, the `closed` signal or a parked
 * coroutine. The id is the shared key of all these records, so it must be registered before
 * anything is emitted. SheetOptions settles how a sheet is framed and where a drag ends, and
 * SheetAttached finds the sheet around a piece of content.
 */
#include "components/kit/sheet_host.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcSheet, "quillora.sheet")

SheetOptions SheetOptions::fullScreenPage()
{
    SheetOptions options;
    options.fullHeight = true;
    options.dismissible = false;
    return options;
}

SheetOptions SheetOptions::plainPage()
{
    SheetOptions options = fullScreenPage();
    options.cornerRadius = 0;
    options.plain = true;
    return options;
}

SheetOptions SheetOptions::fitted(qreal margin)
{
    SheetOptions options;
    options.tall = true;
    options.margin = margin;
    return options;
}

// `sizes` must run from lowest to highest, because restingSize() reads its two ends as the limits;
// neither the order nor `initial` is checked here.
SheetOptions SheetOptions::draggable(const QList<qreal> &sizes, qreal initial, bool snap)
{
    SheetOptions options;
    options.sizes = sizes;
    options.initialSize = initial;
    options.snap = snap;
    return options;
}

QVariantMap SheetOptions::toMap() const
{
    QVariantMap map;
    map.insert(QStringLiteral("cornerRadius"), cornerRadius);
    map.insert(QStringLiteral("fullHeight"), fullHeight);
    map.insert(QStringLiteral("tall"), tall);
    map.insert(QStringLiteral("dismissible"), dismissible);
    map.insert(QStringLiteral("plain"), plain);
    map.insert(QStringLiteral("margin"), margin);
    if (!sizes.isEmpty()) {
        QVariantList list;
        for (const qreal size : sizes)
            list << size;
        map.insert(QStringLiteral("sizes"), list);
        map.insert(QStringLiteral("initialSize"), initialSize);
        map.insert(QStringLiteral("snap"), snap);
    }
    return map;
}

qreal SheetOptions::restingSize(const QList<qreal> &sizes, qreal size, qreal below, qreal velocity, bool snap,
    bool dismissible)
{
    constexpr qreal kFling = 800;
    constexpr qreal kSame = 0.005;
    if (sizes.isEmpty())
        return 0;
    const qreal lowest = sizes.first();
    const qreal highest = sizes.last();
    // Below the lowest size, a drag of more than a third of that size closes the sheet: with a
    // lowest of 0.3, a slow release 0.15 below it closes and one 0.05 below settles back at 0.3. A
    // fling closes it from any distance below.
    if (dismissible && below > 0 && (below > lowest / 3 || velocity > kFling))
        return 0;
    if (dismissible && size <= lowest + kSame && velocity > kFling)
        return 0;
    const qreal at = std::clamp(size, lowest, highest);
    if (!snap)
        return at;
    // A fling moves one size on: with sizes 0.3, 0.6 and 0.9, an upward fling at 0.6 gives 0.9 and
    // a downward one 0.3. The kSame margin keeps a rounding difference from making the present
    // size count as the next.
    if (velocity < -kFling) {
        for (const qreal s : sizes)
            if (s > at + kSame)
                return s;
        return highest;
    }
    if (velocity > kFling) {
        for (auto it = sizes.crbegin(); it != sizes.crend(); ++it)
            if (*it < at - kSame)
                return *it;
        return lowest;
    }
    // The strict comparison below leaves a tie with the lower size.
    qreal nearest = lowest;
    for (const qreal s : sizes)
        if (std::abs(s - at) < std::abs(nearest - at))
            nearest = s;
    return nearest;
}

SheetHost *SheetHost::instance()
{
    static SheetHost *single = new SheetHost();
    return single;
}

SheetHost *SheetHost::create(QQmlEngine *, QJSEngine *)
{
    // Without explicit C++ ownership the QML engine would take the singleton over and delete it,
    // while instance() went on returning the same pointer.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QObject *SheetHost::activeLayer() const
{
    // Newest first; a QPointer turns null when its layer is destroyed, so such entries are passed
    // over.
    for (auto it = m_layers.crbegin(); it != m_layers.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

void SheetHost::attach(QObject *layer)
{
    if (!layer)
        return;
    QObject *before = activeLayer();
    // A layer attached again moves to the end and becomes the active one, without a second entry.
    m_layers.removeAll(layer);
    m_layers.append(layer);
    if (activeLayer() != before)
        emit activeLayerChanged();
}

void SheetHost::detach(QObject *layer)
{
    QObject *before = activeLayer();
    m_layers.removeAll(layer);
    m_layers.removeAll(nullptr);
    if (activeLayer() != before)
        emit activeLayerChanged();
}

int SheetHost::start(const QVariant &content, const QVariantMap &properties, const QVariantMap &options, bool awaited,
    const QJSValue &onClosed)
{
    const int id = ++m_nextId;
    // Registered before any signal goes out, since a layer may answer from inside `requested` and
    // respond() ignores ids that are not pending.
    m_pending.insert(id);
    // Answers for awaited sheets are kept until await() takes them.
    if (awaited)
        m_awaited.insert(id);
    if (onClosed.isCallable())
        m_callbacks.insert(id, onClosed);
    emit openCountChanged();
    if (!activeLayer()) {
        qCDebug(lcSheet) << "no sheet layer, sheet" << id << "closes at once";
        respond(id, QVariant());
        return id;
    }
    emit requested(id, content, properties, options);
    return id;
}

QCoro::Task<QVariant> SheetHost::await(int id)
{
    // The layer may answer at once (inside the request) or much later; answers wait in m_results.
    // The caller's coroutine is parked under its sheet's id and resumed by respond(), not by a signal
    // connection: when two sheets close in one turn, a resumed caller may finish (and free its
    // frame) while the same emission is still being delivered to other connections.
    struct ResultAwaiter {
        SheetHost *host;
        int id;
        // True when respond() already ran inside start(); it found no waiter to resume then, so
        // the caller must not park.
        bool await_ready() const { return host->m_results.contains(id); }
        void await_suspend(std::coroutine_handle<> caller) { host->m_waiters.insert(id, caller); }
        void await_resume() const {}
    };
    ResultAwaiter answer{this, id};
    co_await answer;
    co_return m_results.take(id);
}

QCoro::Task<QVariant> SheetHost::open(const QUrl &content, const QVariantMap &properties, const SheetOptions &options)
{
    // start() runs during this call, not when the task is awaited, so the sheet is requested at
    // once and the reference arguments are not needed afterwards.
    return await(start(QVariant(content), properties, options.toMap(), true));
}

QCoro::Task<QVariant> SheetHost::open(QQmlComponent *content, const QVariantMap &properties, const SheetOptions &options)
{
    return await(start(QVariant::fromValue<QObject *>(content), properties, options.toMap(), true));
}

int SheetHost::open(const QVariant &content, const QVariantMap &properties, const QJSValue &onClosed, const QVariantMap &options)
{
    return start(content, properties, options, false, onClosed);
}

int SheetHost::open(const QVariant &content, const QVariantMap &properties)
{
    return start(content, properties, QVariantMap(), false);
}

void SheetHost::close(int id, const QVariant &result)
{
    // This only asks the layer to close; the sheet stays pending until respond() is called for it.
    if (m_pending.contains(id))
        emit closeRequested(id, result);
}

void SheetHost::respond(int id, const QVariant &result)
{
    // Removing the id first makes the first answer final, even if a slot or callback below answers
    // the same sheet again.
    if (!m_pending.remove(id))
        return; // unknown, or already answered
    const QVariant value = result.isNull() ? QVariant() : result;
    emit openCountChanged();
    if (m_awaited.remove(id))
        m_results.insert(id, value);
    QJSValue callback = m_callbacks.take(id);
    emit closed(id, value);
    if (callback.isCallable()) {
        QJSEngine *engine = qjsEngine(this);
        QJSValueList args;
        args << (engine ? engine->toScriptValue(value) : QJSValue(QJSValue::UndefinedValue));
        const QJSValue outcome = callback.call(args);
        if (outcome.isError())
            qCWarning(lcSheet) << "sheet callback failed:" << outcome.toString();
    }
    // The waiter is taken out before it is resumed, and resumed last, because its code runs right
    // here and may open or answer other sheets.
    if (const std::coroutine_handle<> caller = m_waiters.take(id))
        caller.resume();
}

qreal SheetHost::restingSize(const QVariantList &sizes, qreal size, qreal below, qreal velocity, bool snap,
    bool dismissible) const
{
    QList<qreal> list;
    for (const QVariant &value : sizes)
        list << value.toReal();
    // QML may list the sizes in any order, while the static function takes the first and last as
    // its limits.
    std::sort(list.begin(), list.end());
    return SheetOptions::restingSize(list, size, below, velocity, snap, dismissible);
}

namespace {
// The sheet that holds `object`: the first item up the visual parents that names its sheet in a
// "bottomSheet" property (the frame of BottomSheet.qml does).
QObject *enclosingSheet(QObject *object)
{
    // A non-visual attachee has no visual parent, so its QObject parents are climbed to the first
    // item.
    QObject *o = object;
    while (o && !qobject_cast<QQuickItem *>(o))
        o = o->parent();
    for (auto *item = qobject_cast<QQuickItem *>(o); item; item = item->parentItem()) {
        if (auto *sheet = item->property("bottomSheet").value<QObject *>())
            return sheet;
    }
    return nullptr;
}
} // namespace

SheetAttached::SheetAttached(QObject *attachee) : QObject(attachee) {}

bool SheetAttached::close(const QVariant &result)
{
    QObject *sheet = enclosingSheet(parent());
    if (!sheet) {
        qCWarning(lcSheet) << "Sheet.close() called outside a bottom sheet";
        return false;
    }
    // `done` is looked up by name at run time, so it must match the sheet's own method; the result
    // is false when the call cannot be made.
    return QMetaObject::invokeMethod(sheet, "done", Q_ARG(QVariant, result));
}

bool SheetAttached::setPopupOpen(bool open)
{
    QObject *sheet = enclosingSheet(parent());
    if (!sheet)
        return false;
    // A count rather than a flag: with two popups open, closing one leaves 1. A close without an
    // open stays at 0.
    const int count = sheet->property("popupsAbove").toInt() + (open ? 1 : -1);
    return sheet->setProperty("popupsAbove", std::max(0, count));
}

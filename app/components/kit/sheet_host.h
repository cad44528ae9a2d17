#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QVariant>

#include <coroutine>
#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQmlEngine;
class QJSEngine;

// How a bottom sheet is framed. Defaults: top corners rounded 24, at most 9/16 of the window high,
// closed by a drag, a tap on the scrim or the back key.
struct SheetOptions {
    qreal cornerRadius = 24;
    // The sheet may grow to the full window height (for long forms that scroll themselves).
    bool fullHeight = false;
    // The sheet fits its body up to the whole window's height instead of 9/16 of it (a body that
    // needs the room on a small phone, the date picker's month grid and buttons).
    bool tall = false;
    // False: only the content can close the sheet.
    bool dismissible = true;
    // The heights the student drags the sheet between, as fractions of the window's height,
    // lowest first; it opens at `initialSize`. With `snap` a release comes to rest at one of them,
    // without it wherever the sheet is (between the lowest and the highest). A dismissible sheet
    // dragged well below the lowest, or flung down from it, closes. Empty: one height (above).
    QList<qreal> sizes;
    qreal initialSize = 0;
    bool snap = true;
    // Drawn by its content alone: no drag handle, paper texture or white behind it.
    bool plain = false;
    // Floats as a card this far from the window's sides and bottom, all corners rounded.
    qreal margin = 0;

    QVariantMap toMap() const;

    // A full-screen page: the whole window, closed by its own buttons and the back key (not by a
    // drag or a tap outside).
    static SheetOptions fullScreenPage();
    // A full-screen page that shows only what its content draws (a photo as it is, on black).
    static SheetOptions plainPage();
    // A sheet that fits its body up to the window's height (`tall`), as a card `margin` from the
    // window's sides and bottom (no margin: a sheet along the bottom edge).
    static SheetOptions fitted(qreal margin = 0);
    // A sheet the student drags between `sizes` (see above), opening at `initial`.
    static SheetOptions draggable(const QList<qreal> &sizes, qreal initial, bool snap = true);

    // Where a sheet with drag sizes comes to rest when the student lets go: the size to settle at,
    // or 0 when it closes. `size` is where it stands (within the sizes), `below` how far it was
    // dragged below the lowest size (a fraction of the window's height), `velocity` the finger's
    // speed in pixels per second, downwards positive: a fling passes 800.
    static qreal restingSize(const QList<qreal> &sizes, qreal size, qreal below, qreal velocity, bool snap,
        bool dismissible);
};

// The bridge between code that awaits a bottom sheet and the sheet layer of the window. A caller
// gives the sheet's content (a QML component or its url) with initial properties and awaits the
// value the content closes the sheet with (Sheet.close(value) inside the content). A drag down, a
// tap on the scrim or the back key close it with no value (an invalid QVariant).
//
// Only the most recently attached layer shows sheets, so a page that brings its own layer (a
// review page) does not double the window's. Without any layer (no window, tests) a request
// answers at once with no value.
class SheetHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *activeLayer READ activeLayer NOTIFY activeLayerChanged)
    Q_PROPERTY(int openCount READ openCount NOTIFY openCountChanged)
public:
    static SheetHost *instance();
    static SheetHost *create(QQmlEngine *, QJSEngine *);

    QObject *activeLayer() const;
    int openCount() const { return int(m_pending.size()); }

    Q_INVOKABLE void attach(QObject *layer);
    Q_INVOKABLE void detach(QObject *layer);

    // Shows a sheet with the component at `content` and completes with its result.
    QCoro::Task<QVariant> open(const QUrl &content, const QVariantMap &properties = QVariantMap(),
        const SheetOptions &options = SheetOptions());
    QCoro::Task<QVariant> open(QQmlComponent *content, const QVariantMap &properties = QVariantMap(),
        const SheetOptions &options = SheetOptions());

    // For QML callers: shows a sheet and calls `onClosed(result)` when it closes (result undefined
    // when dismissed); the `closed` signal reports the same. `content` is a Component or a url;
    // `options` may hold cornerRadius, fullHeight, tall, dismissible, plain, margin, sizes, initialSize
    // and snap.
    // Returns the sheet's id.
    Q_INVOKABLE int open(const QVariant &content, const QVariantMap &properties, const QJSValue &onClosed,
        const QVariantMap &options = QVariantMap());
    Q_INVOKABLE int open(const QVariant &content, const QVariantMap &properties = QVariantMap());

    // Closes sheet `id` from outside its content (a caller that keeps the sheet open while it reacts).
    Q_INVOKABLE void close(int id, const QVariant &result = QVariant());

    // Called by the layer when sheet `id` has closed.
    Q_INVOKABLE void respond(int id, const QVariant &result);

    // For the sheets: SheetOptions::restingSize with the sizes as QML hands them over.
    Q_INVOKABLE qreal restingSize(const QVariantList &sizes, qreal size, qreal below, qreal velocity, bool snap,
        bool dismissible) const;

signals:
    void requested(int id, const QVariant &content, const QVariantMap &properties, const QVariantMap &options);
    void closeRequested(int id, const QVariant &result);
    void closed(int id, const QVariant &result);
    void activeLayerChanged();
    void openCountChanged();

private:
    SheetHost() = default;
    int start(const QVariant &content, const QVariantMap &properties, const QVariantMap &options, bool awaited,
        const QJSValue &onClosed = QJSValue());
    QCoro::Task<QVariant> await(int id);

    QList<QPointer<QObject>> m_layers;
    QSet<int> m_pending; // sheets shown and not yet closed
    QSet<int> m_awaited; // sheets a C++ caller awaits
    QHash<int, QVariant> m_results; // answers not yet taken by their awaiting caller
    QHash<int, std::coroutine_handle<>> m_waiters; // awaiting callers, resumed when their sheet answers
    QHash<int, QJSValue> m_callbacks;
    int m_nextId = 0;
};

// The handle a sheet's content uses to close its sheet: Sheet.close(result) from any item inside
// the content hands `result` to the caller; Sheet.close() closes it with no value.
class SheetAttached : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
public:
    explicit SheetAttached(QObject *attachee);
    // False when the attachee sits in no bottom sheet.
    Q_INVOKABLE bool close(const QVariant &result = QVariant());
    // A popup of the content (a drop-down's list) opens above the sheet (true) or closes (false).
    // While one is open the sheet is not modal, so that the popup receives the mouse wheel; the
    // popup must be modal itself. False when the attachee sits in no bottom sheet.
    Q_INVOKABLE bool setPopupOpen(bool open);
};

class Sheet : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Sheet is an attached property: call Sheet.close(result) inside a sheet's content.")
    QML_ATTACHED(SheetAttached)
public:
    static SheetAttached *qmlAttachedProperties(QObject *object) { return new SheetAttached(object); }
};

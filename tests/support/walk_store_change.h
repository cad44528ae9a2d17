#pragma once

// A finger held on an item while another device's change reaches the store: what a student sees
// when sync writes under a tap.
#include "walk.h"

#include "services/database/store_changes.h"
#include "services/sync/sync_service.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyleHints>
#include <QTest>

#include <functional>

namespace quillora::test {

// A finger goes down on the item, `change` runs (another device's write), and the finger comes up
// on the same spot. With `shown`, the finger stays down until the change shows on screen (a screen
// that reloads on a later turn of the event loop). By mouse, or on the touch screen.
inline void tapWhile(WalkApp &app, QQuickItem *item, const std::function<void()> &change,
    const std::function<bool()> &shown = {}, bool touch = false)
{
    QVERIFY2(item, qPrintable(app.visibleTexts().join(QStringLiteral(" | "))));
    app.settle();
    const QPointF spot = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    app.fingerDown(spot, touch);
    change();
    if (QTest::currentTestFailed())
        return;
    if (shown)
        QVERIFY2(app.waitFor(shown), qPrintable(QStringLiteral("the change never showed: ") + app.visibleTexts().join(QStringLiteral(" | "))));
    app.fingerUp(spot, touch);
}

// `change` written to `store` (the active profile's database, or another watched file such as the
// profile registry) through a connection of its own, its notice reaching the screens.
inline std::function<void()> storeWrite(const QSqlDatabase &store, const QString &change)
{
    return [store, change] {
        QSqlQuery write(store);
        QVERIFY2(write.exec(change), qPrintable(change + QStringLiteral(": ") + write.lastError().text()));
        StoreChanges::instance().flush();
    };
}

// A change written straight into the store stands for another device's, but this device's sync
// knows nothing of it: what the sync still has to send of a record (one the walk made through the
// app) goes up after the change, and the cloud's copy comes back and writes the record again, so a
// deleted row returns, seconds later or while the finger is still down. A walk whose change deletes
// such records calls this first: once the sync's start has taken what the account holds, the
// device goes off the network, and from then on the store changes by the walk's writes alone.
inline void goOfflineOnceSynced(WalkApp &app)
{
    QVERIFY2(app.waitFor([] {
        const SyncProgress progress = SyncService::instance().progress();
        return progress.running() && progress.pendingInitialScopes() == 0;
    }),
        "the sync never took what the account holds");
    app.setOffline(true);
}

inline void tapWhileTheStoreChanges(WalkApp &app, QQuickItem *item, const QSqlDatabase &store, const QString &change,
    const std::function<bool()> &shown = {})
{
    tapWhile(app, item, storeWrite(store, change), shown);
}

// The same on the active profile's database.
inline void tapWhileTheStoreChanges(WalkApp &app, QQuickItem *item, const QString &change,
    const std::function<bool()> &shown = {})
{
    tapWhileTheStoreChanges(app, item, app.db(), change, shown);
}

// A finger held on a list's row while `change` deletes a row above it: the finger comes up once
// the pressed row has moved up into the place left free, so the row that came from below lies
// under the finger at the release.
inline void tapWhileARowAboveGoes(WalkApp &app, QQuickItem *item, const std::function<void()> &change, bool touch = false)
{
    QVERIFY2(item, qPrintable(app.visibleTexts().join(QStringLiteral(" | "))));
    app.settle();
    const QPointer<QQuickItem> pressed(item);
    const qreal top = item->mapToScene(QPointF(0, 0)).y();
    tapWhile(app, item, change, [&] { return !pressed || pressed->mapToScene(QPointF(0, 0)).y() < top - 1; }, touch);
}

inline void tapWhileARowAboveGoes(WalkApp &app, QQuickItem *item, const QSqlDatabase &store, const QString &change)
{
    tapWhileARowAboveGoes(app, item, storeWrite(store, change));
}

inline void tapWhileARowAboveGoes(WalkApp &app, QQuickItem *item, const QString &change)
{
    tapWhileARowAboveGoes(app, item, app.db(), change);
}

} // namespace quillora::test

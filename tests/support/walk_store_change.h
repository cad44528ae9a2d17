#pragma once

// A finger held on an item while another device's change reaches the store: what a student sees
// when sync writes under a tap.
#include "walk.h"

#include "services/database/store_changes.h"

#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyleHints>
#include <QTest>

#include <functional>

namespace quillora::test {

// A finger goes down on the item, `change` is written through a connection of its own and its
// notice reaches the screens, and the finger comes up on the same spot. With `shown`, the finger
// stays down until the change shows on screen (a screen that reloads on a later turn of the event
// loop).
inline void tapWhileTheStoreChanges(WalkApp &app, QQuickItem *item, const QString &change,
    const std::function<bool()> &shown = {})
{
    QVERIFY2(item, qPrintable(app.visibleTexts().join(QStringLiteral(" | "))));
    app.settle();
    const QPoint spot = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    QTest::mousePress(app.window(), Qt::LeftButton, Qt::NoModifier, spot,
        QGuiApplication::styleHints()->mouseDoubleClickInterval() + 1);
    QSqlQuery write(app.db());
    QVERIFY2(write.exec(change), qPrintable(change + QStringLiteral(": ") + write.lastError().text()));
    StoreChanges::instance().flush();
    if (shown)
        QVERIFY2(app.waitFor(shown), qPrintable(QStringLiteral("the change never showed: ") + app.visibleTexts().join(QStringLiteral(" | "))));
    QTest::mouseRelease(app.window(), Qt::LeftButton, Qt::NoModifier, spot, 60);
    app.settle();
}

} // namespace quillora::test

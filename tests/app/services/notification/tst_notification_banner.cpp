/*
 * Checks the in-app banner from both ends: NotificationBanner as a plain object, and
 * NotificationBannerView loaded through a QML engine. In both cases the fake platform emits
 * bannerRequested and the test looks at what the banner then holds or draws. A tap travels back
 * the other way, through the platform's tapped signal, so listeners there need not know about the
 * banner.
 */
#include "platform/notifications/fake_local_notifications.h"
#include "services/notification/notification_banner.h"
#include "quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace quillora::platform;

using quillora::test::itemShowing;

class TestNotificationBanner : public QObject {
    Q_OBJECT

private slots:
    void aTapOnTheBannerIsATapOnTheNotification()
    {
        FakeLocalNotifications platform;
        NotificationBanner banner(platform);
        // The spy watches the platform, not the banner, because that is where a banner tap has to
        // come out.
        QSignalSpy taps(&platform, &LocalNotifications::tapped);

        emit platform.bannerRequested({49, "Maths test", "Chapter 4", QStringLiteral("event:1"), QDateTime()});
        QVERIFY(banner.shown());
        QCOMPARE(banner.title(), QStringLiteral("Maths test"));
        // A newer notification takes its place.
        emit platform.bannerRequested({50, "Latin", "Translate", QStringLiteral("event:2"), QDateTime()});
        QCOMPARE(banner.title(), QStringLiteral("Latin"));

        banner.tap();
        QVERIFY(!banner.shown());
        QCOMPARE(taps.size(), 1);
        // The payload is that of the second notification: the replaced one is dropped, not queued
        // behind it.
        QCOMPARE(taps.at(0).at(0).value<std::optional<QString>>(), std::optional<QString>("event:2"));
        banner.tap(); // nothing shown: nothing tapped
        QCOMPARE(taps.size(), 1);
    }

    // Titles and notes are the user's text: the banner shows them as typed, never as markup
    // (markup could hide text or fetch pictures from the network).
    void theBannerShowsTitlesAsTyped()
    {
        auto platform = std::make_unique<FakeLocalNotifications>();
        // Ownership moves to the LocalNotifications instance below; this pointer stays usable for
        // emitting until that instance is replaced.
        FakeLocalNotifications *fake = platform.get();
        LocalNotifications::setInstance(std::move(platform));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quillora\nItem { width: 400; height: 200; NotificationBannerView {} }",
            QUrl(QStringLiteral("file:///banner_test.qml")));
        std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(root, qPrintable(component.errorString()));

        emit fake->bannerRequested({1, "x", "y", QStringLiteral("event:1"), QDateTime()});
        // The items are looked up once and read again after the second request, so the view has to
        // update them in place.
        QQuickItem *title = itemShowing(root.get(), "x");
        QVERIFY(title);
        QQuickItem *body = itemShowing(root.get(), "y");
        QVERIFY(body);
        const qreal plainWidth = title->implicitWidth();
        const qreal plainBodyWidth = body->implicitWidth();
        emit fake->bannerRequested({2, "<b>x</b>", "<img src=\"https://example.org/a.png\">", QStringLiteral("event:2"), QDateTime()});
        QCOMPARE(title->property("text").toString(), QStringLiteral("<b>x</b>"));
        // Typed out, "<b>x</b>" is 8 characters against 1 for the plain "x"; drawn as markup it
        // would be a single bold x, far below 4 times the width.
        QVERIFY2(title->implicitWidth() > 4 * plainWidth, "the title was drawn as markup");
        QVERIFY2(body->implicitWidth() > 4 * plainBodyWidth, "the notes were drawn as markup");

        // The view goes first, while the platform it listens to still exists.
        root.reset();
        LocalNotifications::setInstance(nullptr);
    }
};

// Quick items and text measurement need a GUI application, so the guiless main would not do here.
QTEST_MAIN(TestNotificationBanner)
#include "tst_notification_banner.moc"

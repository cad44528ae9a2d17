#include "platform/notifications/fake_local_notifications.h"
#include "services/notification/notification_banner.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;

class TestNotificationBanner : public QObject {
    Q_OBJECT

private slots:
    void aTapOnTheBannerIsATapOnTheNotification()
    {
        FakeLocalNotifications platform;
        NotificationBanner banner(platform);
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
        QCOMPARE(taps.at(0).at(0).value<std::optional<QString>>(), std::optional<QString>("event:2"));
        banner.tap(); // nothing shown: nothing tapped
        QCOMPARE(taps.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotificationBanner)
#include "tst_notification_banner.moc"

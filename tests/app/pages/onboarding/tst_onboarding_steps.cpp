// The notification permission page: every way out stores the prompted flag before it continues
// and reports the answer with the page's origin; an already allowed permission skips the page.
#include "screen_fixture.h"
#include "cloud_await.h"
#include "pages/onboarding/onboarding_steps.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/notification/notification_router.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

// Each test builds the page state, awaits its tasks directly and reads the results from the two
// fakes and the preferences. No QML is loaded.
class TestOnboardingSteps : public QObject {
    Q_OBJECT

    FakeLocalNotifications *m_notifications = nullptr;
    FakeAnalyticsClient *m_analytics = nullptr;

    bool prompted() const { return Preferences::instance().getBool(NotificationPermissionPromptService::kPromptedKey); }

    // Joins name and screen as "name@screen", in the order logged, so one list comparison checks
    // both. Each event must carry parameters, and one without a screen_name ends in a bare "@".
    QStringList events() const
    {
        QStringList out;
        for (const auto &event : m_analytics->events) {
            QString screen;
            for (const auto &[key, value] : *event.parameters)
                if (key == "screen_name")
                    screen = value.toString();
            out << event.name + "@" + screen;
        }
        return out;
    }

private slots:
    void init()
    {
        // This object ends with init(), so only the pointers to its two fakes are kept for the
        // tests.
        const quillora::test::RecordingDevice device;
        m_notifications = device.notifications;
        m_analytics = device.analytics;
    }

    void alreadyAllowedContinuesAtOnce()
    {
        m_notifications->enabled = true;
        NotificationPermissionStepState page;
        // The spy is made before the check, because the page continues during that call.
        QSignalSpy continued(&page, &NotificationPermissionStepState::continued);
        await(page.checkPermissionStatus());
        QCOMPARE(continued.size(), 1);
        QVERIFY(prompted());
        // Nothing was asked, so nothing may be logged, although the prompted flag is stored.
        QVERIFY(m_analytics->events.isEmpty());
    }

    void answers_data()
    {
        QTest::addColumn<bool>("enable"); // false: "later"
        QTest::addColumn<QVariant>("systemAnswer");
        QTest::addColumn<QStringList>("logged");
        // A request logs two events, first the question and then the answer. Putting it off logs
        // one and never reaches the system prompt, so that row has an invalid QVariant.
        QTest::newRow("granted") << true << QVariant(true)
                                 << QStringList{"notification_permission_requested@home_soft_prompt",
                                        "notification_permission_granted@home_soft_prompt"};
        QTest::newRow("denied") << true << QVariant(false)
                                << QStringList{"notification_permission_requested@home_soft_prompt",
                                       "notification_permission_denied@home_soft_prompt"};
        QTest::newRow("later") << false << QVariant() << QStringList{"notification_permission_deferred@home_soft_prompt"};
    }

    void answers()
    {
        QFETCH(bool, enable);
        QFETCH(QVariant, systemAnswer);
        QFETCH(QStringList, logged);
        m_notifications->enabled = false;
        if (systemAnswer.isValid())
            m_notifications->permissionAnswer = systemAnswer.toBool();
        NotificationPermissionStepState page;
        page.setOrigin(NotificationPermissionPromptService::kSource);
        await(page.checkPermissionStatus());
        QVERIFY(!prompted()); // not allowed yet: the page waits for an answer
        QSignalSpy continued(&page, &NotificationPermissionStepState::continued);
        bool promptedWhenContinued = false;
        // The flag is read inside the signal handler, which runs during the emit. Reading it after
        // the await would also pass if the page stored it too late.
        connect(&page, &NotificationPermissionStepState::continued, this, [&] { promptedWhenContinued = prompted(); });
        // Only the chosen branch is called, so each row starts a single task.
        await(enable ? page.requestPermission() : page.deferPermission());
        QCOMPARE(continued.size(), 1);
        QVERIFY(promptedWhenContinued);
        QCOMPARE(events(), logged);
    }
};

// Runs with a core application only, since these tests open no window.
QTEST_GUILESS_MAIN(TestOnboardingSteps)
#include "tst_onboarding_steps.moc"

/*
 * Checks where a notification tap leads and when the app asks for permission to notify.
 * NotificationRouter::handle takes a payload, looks the event up through two injected functions
 * and leaves a request in NotificationNavigation, which the tests read through its notifier. The
 * soft prompt tests drive NotificationPermissionPromptService with a fake permission page and
 * compare its return value, stored mark and analytics. Much of this state is static, so init must
 * reset it before a test and cleanup must drop the callbacks that refer to the test.
 */
#include "platform/clock/clock.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/notification/notification_router.h"
#include "services/notification/notification_service.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;

class TestNotificationRouter : public QObject {
    Q_OBJECT

    FakeClock *m_clock = nullptr;
    // The fakes are owned by the singletons they are handed to. These plain pointers are for
    // steering and reading them, and dangle once cleanup has replaced the instances.
    FakeLocalNotifications *m_platform = nullptr;
    FakeAnalyticsClient *m_analytics = nullptr;
    // Lookups in call order, so that a test can check which id was tried first.
    QStringList m_lookups;

    static EventDiary storedEvent(const QString &id, const QDateTime &date)
    {
        EventDiary e;
        e.id = id;
        e.category = QStringLiteral("test");
        e.date = date;
        return e;
    }

private slots:
    // The order matters in one respect: each fake's address is taken before its unique_ptr is
    // moved into the singleton, which leaves the local pointer null.
    void init()
    {
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto clock = std::make_unique<FakeClock>(QDateTime(QDate(2025, 3, 21), QTime(10, 0)));
        m_clock = clock.get();
        Clock::setInstance(std::move(clock));
        auto platform = std::make_unique<FakeLocalNotifications>();
        m_platform = platform.get();
        LocalNotifications::setInstance(std::move(platform));
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
        // The filter remembers the last payload across tests, while the clock starts again at
        // 10:00, so an old tap could otherwise count as a repeat of a new one.
        NotificationRouter::resetRepeatFilter();
        NotificationNavigation::clear();
        m_lookups.clear();
        // Local id 42 and cloud id "r-7" exist.
        NotificationRouter::setEventLookup({
            [this](const QString &id) -> std::optional<EventDiary> {
                m_lookups << "local " + id;
                if (id == QLatin1String("42"))
                    return storedEvent("42", QDateTime(QDate(2025, 3, 24), QTime(9, 0)));
                return std::nullopt;
            },
            [this](const QString &remoteId) -> std::optional<EventDiary> {
                m_lookups << "remote " + remoteId;
                if (remoteId == QLatin1String("r-7"))
                    return storedEvent("7", QDateTime(QDate(2025, 4, 2), QTime(8, 0)));
                return std::nullopt;
            }});
    }

    void cleanup()
    {
        // The lookup functions capture this test object, and the permission page set by softPrompt
        // captures a local list by reference; neither may stay installed after the test.
        NotificationRouter::setEventLookup({});
        NotificationPermissionPromptService::setPermissionPage({});
        LocalNotifications::setInstance(nullptr);
        AnalyticsService::instance().setClient(nullptr);
        Clock::setInstance(nullptr);
    }

    void routesAnEventTapToItsDiaryDateOnce()
    {
        QSignalSpy changes(NotificationNavigation::notifier(), &NotificationNavigation::changed);
        // Both the gate page and the home page deliver the same tap.
        QVERIFY(NotificationRouter::handle(QStringLiteral("event:42")));
        m_clock->advanceMs(1000);
        // The payload differs by its blanks alone, so this also shows that repeats are compared
        // after trimming.
        QVERIFY(!NotificationRouter::handle(QStringLiteral(" event:42 ")));
        QCOMPARE(changes.size(), 1);
        const auto &request = NotificationNavigation::notifier()->request();
        QVERIFY(request);
        QCOMPARE(request->destination, NotificationDestination::diary);
        QCOMPARE(request->date, QDateTime(QDate(2025, 3, 24), QTime(9, 0)));

        // Exactly 2 s after the first delivery it is still a repeat; later it routes again.
        m_clock->advanceMs(1000);
        QVERIFY(!NotificationRouter::handle(QStringLiteral("event:42")));
        m_clock->advanceMs(1);
        // At 2001 ms the tap routes again. The rejected repeats at 1000 and 2000 ms did not
        // restart the window, or this one would be 1 ms after the last and rejected too.
        QVERIFY(NotificationRouter::handle(QStringLiteral("event:42")));
    }

    void findsAnEventByItsCloudId()
    {
        QVERIFY(NotificationRouter::handle(QStringLiteral("event:r-7")));
        // The cloud id is tried after the local one has found nothing; an event known by its local
        // id needs no second lookup to route.
        QCOMPARE(m_lookups, QStringList({"local r-7", "remote r-7"}));
        QCOMPARE(NotificationNavigation::notifier()->date(), QDateTime(QDate(2025, 4, 2), QTime(8, 0)));
    }

    void payloadsThatOpenNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("payload");
        QTest::newRow("absent") << std::optional<QString>();
        QTest::newRow("blank") << std::optional<QString>("   ");
        // Well formed, but neither lookup knows "abc", so the tap is not handled and no request is
        // left behind.
        QTest::newRow("no such event") << std::optional<QString>("event:abc");
        QTest::newRow("empty value") << std::optional<QString>("event:  ");
    }

    void payloadsThatOpenNothing()
    {
        QFETCH(std::optional<QString>, payload);
        QVERIFY(!NotificationRouter::handle(payload));
        QVERIFY(!NotificationNavigation::notifier()->pending());
    }

    void aBlankPayloadIsNotRememberedAsTheLastOne()
    {
        QVERIFY(NotificationRouter::handle(QStringLiteral("event:42")));
        // Clears the request but not the repeat filter; the last check below depends on the filter
        // still holding event:42.
        NotificationNavigation::clear();
        QVERIFY(!NotificationRouter::handle(QStringLiteral("  ")));
        // Still the repeat of event:42 within 2 s: the blank one did not replace it.
        QVERIFY(!NotificationRouter::handle(QStringLiteral("event:42")));
    }

    void softPrompt_data()
    {
        QTest::addColumn<int>("session");
        QTest::addColumn<bool>("alreadyPrompted");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("markedAfter");
        // The first session passes without a prompt and without a mark, which leaves the second
        // session free to ask.
        QTest::newRow("first open") << 1 << false << false << false << false;
        QTest::newRow("second open") << 2 << false << false << true << true;
        QTest::newRow("already prompted") << 3 << true << false << false << true;
        // Permission is already there, so no page opens, yet the mark is set and later sessions
        // will not ask.
        QTest::newRow("already allowed") << 2 << false << true << false << true;
    }

    void softPrompt()
    {
        QFETCH(int, session);
        QFETCH(bool, alreadyPrompted);
        QFETCH(bool, allowed);
        QFETCH(bool, shown);
        QFETCH(bool, markedAfter);
        if (alreadyPrompted)
            Preferences::instance().setBool(NotificationPermissionPromptService::kPromptedKey, true);
        m_platform->enabled = allowed;
        QStringList pages;
        // Stands in for the real page: it notes the source it was opened from and finishes at
        // once, so the prompt's task does not wait for a user.
        NotificationPermissionPromptService::setPermissionPage([&pages](QPointer<QObject>, QString source) -> QCoro::Task<void> {
            pages << source;
            co_return;
        });
        QObject homePage;
        auto &prompt = NotificationPermissionPromptService::instance();
        // The return value says whether the page was opened in this call, not whether permission
        // was granted.
        QCOMPARE(QCoro::waitFor(prompt.maybeShowSoftPrompt(&homePage, session)), shown);
        QCOMPARE(pages, shown ? QStringList{"home_soft_prompt"} : QStringList{});
        QCOMPARE(prompt.hasBeenPrompted(), markedAfter);
        QCOMPARE(m_analytics->names(), shown ? QStringList{"notification_soft_prompt_shown"} : QStringList{});
        // The event parameters are compared by position, so their order is part of what is
        // checked, along with the session number passed in above.
        if (shown) {
            const auto params = *m_analytics->events.constFirst().parameters;
            QCOMPARE(params.size(), 2);
            QCOMPARE(params.at(0).first, QStringLiteral("screen_name"));
            QCOMPARE(params.at(0).second.toString(), QStringLiteral("home"));
            QCOMPARE(params.at(1).first, QStringLiteral("session_number"));
            QCOMPARE(params.at(1).second.toLongLong(), session);
        }
    }
};

QTEST_GUILESS_MAIN(TestNotificationRouter)
#include "tst_notification_router.moc"

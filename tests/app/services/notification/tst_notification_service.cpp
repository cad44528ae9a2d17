/*
 * Checks how NotificationService turns diary events into scheduled notifications, keeps them in
 * step with changes, and passes taps on. A test builds events, runs one of the service's
 * coroutines to its end and then reads the fake platform, which keeps both a log of schedule calls
 * and the set still pending. A second group covers the daily homework checks, which use their own
 * ids and ask an injected query for the events of a day. Time, device language and preferences
 * come from fakes set in init, so the expected dates and texts are fixed.
 */
#include "app_localizations.h"
#include "components/dialogs/custom_dialog.h"
#include "components/dialogs/modal_host.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/notification/notification_payload.h"
#include "services/notification/notification_service.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace quillora::platform;

namespace {

// Expected times are built in this zone explicitly, so they do not depend on the zone of the
// machine running the tests.
const QTimeZone kRome("Europe/Rome");

// Builds a Rome wall-clock time. Around 30 March 2025 the offset from UTC goes from one hour to
// two, so equal wall times can differ in UTC.
QDateTime rome(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), kRome);
}

// The event's own date is fixed and plays no part in the reminder. With no reminder given,
// localNotification stays unset even though the switch defaults to on.
EventDiary makeEvent(const QString &id, const QString &category, std::optional<QDateTime> reminder = std::nullopt,
    bool reminderOn = true)
{
    EventDiary e;
    e.id = id;
    e.category = category;
    e.date = QDateTime(QDate(2025, 3, 22), QTime(8, 0));
    if (reminder)
        e.localNotification = CloudTimestamp::fromDate(*reminder);
    e.localNotificationActive = reminderOn;
    return e;
}

} // namespace

class TestNotificationService : public QObject {
    Q_OBJECT

    FakeClock *m_clock = nullptr;
    // Unlike the singletons, the service gets a plain pointer to this platform, so the test owns
    // both. Declared before the service, it is also destroyed after it.
    std::unique_ptr<FakeLocalNotifications> m_platform;
    std::unique_ptr<NotificationService> m_service;
    // Start-of-day arguments in the order the service asked for them, which lets a test match them
    // with the scheduled checks.
    QList<QDateTime> m_queriedDays;
    QHash<QDate, QList<EventDiary>> m_eventsByDay;

    // Blocks until the coroutine has finished while events are still processed, so the checks that
    // follow see its full effect.
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }

private slots:
    void init()
    {
        // The services ask and tell through the app's dialogs, as the app wires them.
        CustomDialog::installStudentPrompts();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        // One minute before the daily check at 16:00, so that Friday still counts as a day to
        // schedule.
        auto clock = std::make_unique<FakeClock>(rome(2025, 3, 21, 15, 59)); // a Friday
        m_clock = clock.get();
        Clock::setInstance(std::move(clock));
        // The English device language is what the expected texts rely on, since no language is
        // saved at the start.
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>("en_US", "Europe/Rome"));
        m_platform = std::make_unique<FakeLocalNotifications>();
        m_service = std::make_unique<NotificationService>(m_platform.get());
        m_queriedDays.clear();
        m_eventsByDay.clear();
        // The query is static and captures this object, which is why cleanup has to clear it. Days
        // without an entry give an empty list.
        NotificationService::setEventsOfDayQuery([this](const QDateTime &dayStart) {
            m_queriedDays.append(dayStart);
            return m_eventsByDay.value(dayStart.date());
        });
    }

    void cleanup()
    {
        // The service holds a pointer to the platform, so it has to go first.
        m_service.reset();
        m_platform.reset();
        NotificationService::setEventsOfDayQuery({});
        Clock::setInstance(nullptr);
        DeviceEnvironment::setInstance(nullptr);
    }

    void notificationIds_data()
    {
        QTest::addColumn<QString>("eventId");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("1") << "1" << 49;
        // The id is built from UTF-16 units as h = 31 * h + unit, starting at 0: "1" gives 49,
        // then "2" gives 31 * 49 + 50 = 1569. Ids must stay stable, because a reminder is later
        // found and cancelled by computing its id again.
        QTest::newRow("12") << "12" << 1569;
        QTest::newRow("ms id") << "1741947000000" << 500555193;
        QTest::newRow("profile-like id") << "p_1741947000000" << 1059204138;
        // Wraps at 2^32 and then lands above 2^31 - 1: the modulo applies.
        QTest::newRow("zzzzzz") << "zzzzzz" << 1461697985;
        // Surrogate pairs count as two UTF-16 units.
        QTest::newRow("non-ASCII") << QStringLiteral("èvent😀") << 1071616961;
    }

    void notificationIds()
    {
        QFETCH(QString, eventId);
        QFETCH(int, expected);
        QCOMPARE(NotificationService::notificationIdFor(eventId), expected);
    }

    void payloadParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isEvent");
        QTest::addColumn<QString>("value");
        QTest::newRow("written form") << NotificationPayload::event("42") << true << "42";
        QTest::newRow("capitals and blanks") << "  EVENT: 42  " << true << "42";
        QTest::newRow("bare id") << "42" << true << "42";
        // There is no kind before the colon, so the whole trimmed text is taken as an event id,
        // colon included.
        QTest::newRow("leading colon") << " :abc " << true << ":abc";
        // The prefix is removed for "event" alone; with another kind the full text becomes the id,
        // prefix and all.
        QTest::newRow("other kind") << "grade:7" << true << "grade:7";
        QTest::newRow("blanks only") << "   " << false << "";
    }

    void payloadParsing()
    {
        QFETCH(QString, text);
        QFETCH(bool, isEvent);
        QFETCH(QString, value);
        const NotificationPayloadData data = NotificationPayload::parse(text);
        QCOMPARE(data.type == NotificationPayloadType::event, isEvent);
        // The payload keeps the trimmed original text, capitals included; the cleaned id is in
        // value.
        QCOMPARE(data.payload, text.trimmed());
        QCOMPARE(data.value.has_value(), isEvent);
        if (isEvent)
            QCOMPARE(*data.value, value);
    }

    void reminderTexts_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedBody");
        const QString hundred(100, QLatin1Char('n'));
        QTest::newRow("untitled test") << "test" << "" << "" << "Tests" << "Event reminder";
        QTest::newRow("untitled homework") << "homework" << "" << "" << "Homework" << "Event reminder";
        // A category other than the two above falls back to the general reminder title.
        QTest::newRow("untitled other") << "study_plan" << "" << "" << "Reminders" << "Event reminder";
        // Blanks around a title are kept, so no trimming happens on the way to the platform.
        QTest::newRow("title kept as stored") << "test" << " Maths " << "n" << " Maths " << "n";
        QTest::newRow("100 units whole") << "reminder" << "t" << hundred << "t" << hundred;
        // The limit is on the notes, not on the finished body: 101 units become the first 100 plus
        // three dots, 103 in all.
        QTest::newRow("101 units cut") << "reminder" << "t" << hundred + "x" << "t" << hundred + "...";
    }

    void reminderTexts()
    {
        QFETCH(QString, category);
        QFETCH(QString, title);
        QFETCH(QString, notes);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedBody);
        EventDiary e = makeEvent("5", category, rome(2025, 3, 22, 9, 0));
        // An empty column means an event with no title set, which is not the same as one whose
        // title is an empty string.
        if (!title.isEmpty())
            e.title = title;
        e.notes = notes;
        run(m_service->scheduleEventNotification(e));
        const ScheduledNotification *n = m_platform->pendingById(NotificationService::notificationIdFor("5"));
        QVERIFY(n);
        QCOMPARE(n->title, expectedTitle);
        QCOMPARE(n->body, expectedBody);
        QCOMPARE(n->payload, std::optional<QString>("event:5"));
        QCOMPARE(n->when, rome(2025, 3, 22, 9, 0));
        // Comparing the time alone would pass for the same instant in another zone, so the zone is
        // checked separately.
        QCOMPARE(n->when.timeZone(), kRome);
    }

    void remindersInThePastOrSwitchedOffAreSkipped()
    {
        // The clock stands at 15:59, so this reminder is one minute late. The next two fail for
        // other reasons: one is switched off, one has no reminder time.
        run(m_service->scheduleEventNotification(makeEvent("1", "test", rome(2025, 3, 21, 15, 58))));
        run(m_service->scheduleEventNotification(makeEvent("2", "test", rome(2025, 3, 22, 9, 0), false)));
        run(m_service->scheduleEventNotification(makeEvent("3", "test")));
        QVERIFY(m_platform->scheduled.isEmpty());
        // The first scheduling call initialised the service once.
        QCOMPARE(m_platform->initializeCount, 1);
    }

    void reminderTextsFollowTheSavedLanguage()
    {
        Preferences::instance().setString("app_lang", "it");
        // Texts are chosen when a reminder is scheduled, so the same event scheduled again further
        // down picks up the changed language.
        run(m_service->scheduleEventNotification(makeEvent("7", "homework", rome(2025, 3, 22, 9, 0))));
        QCOMPARE(m_platform->scheduled.constLast().title, AppLocalizations::forLanguage("it").notificationSettingsHomeworkTitle());

        // Without a saved language the device language counts; one without a catalog gives English.
        Preferences::instance().remove("app_lang");
        // The cast holds because init installed a FakeDeviceEnvironment.
        static_cast<FakeDeviceEnvironment &>(DeviceEnvironment::instance()).setLocaleName("sv_SE");
        run(m_service->scheduleEventNotification(makeEvent("7", "homework", rome(2025, 3, 22, 9, 0))));
        QCOMPARE(m_platform->scheduled.constLast().title, QStringLiteral("Homework"));
    }

    void dailyCheckFromFridayBeforeFourAcrossDaylightSaving()
    {
        // Seen by the check on Friday the 21st, which looks at Saturday although the checks
        // themselves skip weekends.
        m_eventsByDay[QDate(2025, 3, 22)] = {makeEvent("10", "homework")}; // Saturday, not done
        EventDiary done = makeEvent("11", "homework");
        done.done = true;
        // The open test on the same day must not count as unfinished homework.
        m_eventsByDay[QDate(2025, 3, 25)] = {done, makeEvent("12", "test")}; // Tuesday: all homework done

        run(m_service->refreshDailyHomeworkCheckNotifications());

        // Ten weekdays in a row: Friday, a full week from the 24th, then Monday to Thursday. The
        // weekends of 22 and 29 March are left out.
        const QList<QDate> days{{2025, 3, 21}, {2025, 3, 24}, {2025, 3, 25}, {2025, 3, 26}, {2025, 3, 27},
            {2025, 3, 28}, {2025, 3, 31}, {2025, 4, 1}, {2025, 4, 2}, {2025, 4, 3}};
        QCOMPARE(m_platform->scheduled.size(), 10);
        for (int i = 0; i < 10; ++i) {
            const ScheduledNotification &n = m_platform->scheduled.at(i);
            // Ids follow the position in the series, not the date, so a later refresh reuses the
            // same ten.
            QCOMPARE(n.id, 7000 + i);
            QCOMPARE(n.when.date(), days.at(i));
            // 16:00 on the wall clock, before and after the switch to summer time on 30 March.
            QCOMPARE(n.when.time(), QTime(16, 0));
            // The wall time stays at 16:00 while UTC moves from 15:00 to 14:00. Adding 24 hours at
            // a time would drift to 17:00 after the change.
            QCOMPARE(n.when.toUTC().time(), days.at(i) < QDate(2025, 3, 30) ? QTime(15, 0) : QTime(14, 0));
            QCOMPARE(n.title, QStringLiteral("Homework for tomorrow"));
            // With no payload, a tap on a daily check has no event to open.
            QCOMPARE(n.payload, std::nullopt);
            // Each occurrence looks at the next calendar day.
            QCOMPARE(m_queriedDays.at(i), days.at(i).addDays(1).startOfDay(kRome));
        }
        QCOMPARE(m_platform->scheduled.at(0).body, QStringLiteral("You still have homework to finish for tomorrow."));
        // This is the check on Monday the 24th, which sees Tuesday's finished homework and its
        // unrelated test.
        QCOMPARE(m_platform->scheduled.at(1).body, QStringLiteral("All set for tomorrow. Great job!"));
        // Ids 7000-7009 were cleared before the new ones were scheduled.
        QCOMPARE(m_platform->calls.indexOf("cancel 7009") < m_platform->calls.indexOf("schedule 7000"), true);
    }

    void dailyCheckAfterFourStartsOnMonday()
    {
        // At 16:01 Friday's check is already past, so the ten days shift by one and end on Friday
        // 4 April.
        m_clock->set(rome(2025, 3, 21, 16, 1));
        run(m_service->refreshDailyHomeworkCheckNotifications());
        QCOMPARE(m_platform->scheduled.constFirst().when, rome(2025, 3, 24, 16, 0));
        QCOMPARE(m_platform->scheduled.constLast().when, rome(2025, 4, 4, 16, 0));
    }

    void dailyCheckSwitchedOffOrNotAllowedLeavesNone_data()
    {
        QTest::addColumn<bool>("prefOff");
        QTest::addColumn<bool>("allowed");
        // Each row changes one condition, so either of them alone must be enough to clear the
        // checks.
        QTest::newRow("preference false") << true << true;
        QTest::newRow("not allowed") << false << false;
    }

    void dailyCheckSwitchedOffOrNotAllowedLeavesNone()
    {
        QFETCH(bool, prefOff);
        QFETCH(bool, allowed);
        run(m_service->refreshDailyHomeworkCheckNotifications());
        // The preference has not been written yet, so a missing value counts as switched on.
        // Starting from ten pending checks makes the later empty list prove a removal.
        QCOMPARE(m_platform->pending.size(), 10);
        if (prefOff)
            Preferences::instance().setBool(NotificationService::kDailyCheckPrefKey, false);
        m_platform->enabled = allowed;
        run(m_service->refreshDailyHomeworkCheckNotifications());
        QVERIFY(m_platform->pending.isEmpty());
    }

    void cancelAllKeepsDailyChecks()
    {
        run(m_service->refreshDailyHomeworkCheckNotifications());
        run(m_service->scheduleEventNotification(makeEvent("42", "test", rome(2025, 3, 25, 9, 0))));
        run(m_service->scheduleEventNotification(makeEvent("43", "test", rome(2025, 3, 25, 9, 0))));
        // A daily-check id with an event payload still stays.
        m_platform->schedule({7003, "t", "b", QStringLiteral("event:9"), rome(2025, 3, 26, 16, 0)});
        // The result counts cancelled event reminders: 42 and 43, but not the check 7003 with its
        // event payload.
        QCOMPARE(QCoro::waitFor(m_service->cancelAllEventNotifications()), 2);
        // Still ten, because scheduling 7003 again replaced the pending entry with that id instead
        // of adding an eleventh.
        QCOMPARE(m_platform->pending.size(), 10);
        // The id range decides what survives, so an event payload alone does not mark an entry for
        // cancelling.
        for (const ScheduledNotification &n : std::as_const(m_platform->pending))
            QVERIFY(n.id >= 7000 && n.id <= 7009);
    }

    void ensureScheduledAddsOnlyMissingReminders()
    {
        run(m_service->scheduleEventNotification(makeEvent("1", "test", rome(2025, 3, 22, 9, 0))));
        // Empties the log of calls only; reminder 1 remains pending, and that is what the service
        // must notice.
        m_platform->scheduled.clear();
        // One event is a candidate, "2". The others are already pending, have a blank id, lie in
        // the past or are switched off.
        const QList<EventDiary> events{makeEvent("1", "test", rome(2025, 3, 22, 9, 0)),
            makeEvent("2", "test", rome(2025, 3, 22, 10, 0)), makeEvent("  ", "test", rome(2025, 3, 22, 10, 0)),
            makeEvent("3", "test", rome(2025, 3, 20, 10, 0)), makeEvent("4", "test", rome(2025, 3, 22, 10, 0), false)};
        run(m_service->ensureMultipleEventNotificationsScheduled(events));
        QCOMPARE(m_platform->scheduled.size(), 1);
        QCOMPARE(m_platform->scheduled.constFirst().payload, std::optional<QString>("event:2"));

        // Not allowed: nothing is filled in.
        m_platform->enabled = std::nullopt;
        m_platform->scheduled.clear();
        run(m_service->ensureMultipleEventNotificationsScheduled({makeEvent("5", "test", rome(2025, 3, 22, 9, 0))}));
        QVERIFY(m_platform->scheduled.isEmpty());
    }

    // An event changed on another device: its reminder ends as saving that event here leaves it.
    void pulledChangesMoveOrCancelReminders_data()
    {
        QTest::addColumn<std::optional<QDateTime>>("reminder"); // the pulled event's, none: no reminder
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<std::optional<QDateTime>>("pending"); // what rings afterwards, none: nothing
        QTest::addColumn<bool>("scheduleCalled");
        const QDateTime nine = rome(2025, 3, 22, 9, 0);
        const QDateTime ten = rome(2025, 3, 23, 10, 0);
        // No schedule call is expected although the reminder is still pending: an entry with the
        // same time is not set again.
        QTest::newRow("unchanged: left alone") << std::optional(nine) << true << std::optional(nine) << false;
        QTest::newRow("moved") << std::optional(ten) << true << std::optional(ten) << true;
        QTest::newRow("removed") << std::optional<QDateTime>() << true << std::optional<QDateTime>() << false;
        // A reminder that moved behind the clock cannot be scheduled, but the old one at nine must
        // not ring either.
        QTest::newRow("moved into the past") << std::optional(rome(2025, 3, 20, 10, 0)) << true
                                             << std::optional<QDateTime>() << false;
        // The old time is wrong by now, so it is cancelled even when the new one cannot be set.
        QTest::newRow("moved, not allowed: the old one goes") << std::optional(ten) << false
                                                              << std::optional<QDateTime>() << false;
    }

    void pulledChangesMoveOrCancelReminders()
    {
        QFETCH(std::optional<QDateTime>, reminder);
        QFETCH(bool, allowed);
        QFETCH(std::optional<QDateTime>, pending);
        QFETCH(bool, scheduleCalled);
        run(m_service->scheduleEventNotification(makeEvent("12", "test", rome(2025, 3, 22, 9, 0))));
        // Clears the log so that the last check sees calls made by the update, not the setup call
        // above.
        m_platform->scheduled.clear();
        if (!allowed)
            m_platform->enabled = false;
        // A pulled event without a reminder time also arrives with its switch off.
        run(m_service->updatePulledEventNotifications({makeEvent("12", "test", reminder, reminder.has_value())}));
        const ScheduledNotification *held = m_platform->pendingById(NotificationService::notificationIdFor("12"));
        QCOMPARE(held ? std::optional(held->when) : std::nullopt, pending);
        QCOMPARE(!m_platform->scheduled.isEmpty(), scheduleCalled);
    }

    void cancelOneUsesTheSameId()
    {
        run(m_service->scheduleEventNotification(makeEvent("12", "test", rome(2025, 3, 22, 9, 0))));
        run(m_service->cancelEventNotification("12"));
        QVERIFY(m_platform->pending.isEmpty());
        // 1569 is the id computed for "12", so cancelling derives it from the event id just as
        // scheduling did.
        QVERIFY(m_platform->calls.contains("cancel 1569"));
    }

    void tapsAreKeptUntilAListenerTakesThem()
    {
        run(m_service->initialize());
        m_platform->reportTap(QStringLiteral("event:42")); // the tap that started the app
        m_platform->reportTap(std::nullopt);               // a daily check: no payload, nothing
        // Connecting the spy is what makes it a listener, and this has to come after the taps for
        // the kept one to be tested.
        QSignalSpy spy(m_service.get(), &NotificationService::notificationClicked);
        // The kept tap may arrive after connecting, through the event loop, so this waits; the
        // count of one also shows that the empty tap was dropped.
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("event:42"));

        // With a listener, a tap goes straight through, and the kept one is not repeated.
        m_platform->reportTap(QStringLiteral("event:7"));
        // No waiting here: with a listener in place the signal comes before reportTap returns.
        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("event:7"));
        // Gives a wrongly repeated tap time to arrive before the count is checked again.
        QTest::qWait(20);
        QCOMPARE(spy.size(), 2);
    }

    void timeZoneFallsBackToRome_data()
    {
        QTest::addColumn<QString>("deviceZone");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("expected");
        QTest::newRow("device zone") << "America/New_York" << false << "America/New_York";
        // The zone name is a valid one, so the fallback here comes from the failed query and not
        // from the name.
        QTest::newRow("query fails") << "America/New_York" << true << "Europe/Rome";
        QTest::newRow("empty") << "" << false << "Europe/Rome";
        QTest::newRow("unknown") << "Mars/Olympus" << false << "Europe/Rome";
    }

    void timeZoneFallsBackToRome()
    {
        QFETCH(QString, deviceZone);
        QFETCH(bool, fails);
        QFETCH(QString, expected);
        // Both settings must be in place before initialize, after which the zone is read from the
        // service.
        m_platform->timeZone = deviceZone;
        m_platform->timeZoneFails = fails;
        run(m_service->initialize());
        QCOMPARE(QString::fromUtf8(m_service->timeZone().id()), expected);
    }

    void localTimeInADaylightSavingGapMovesForward_data()
    {
        QTest::addColumn<QTime>("asked");
        QTest::addColumn<QTime>("expected");
        // In Rome the clock jumps from 02:00 to 03:00 that night. A time inside the gap moves to
        // its end, so 02:30 becomes 03:00 and not 03:30.
        QTest::newRow("inside the gap") << QTime(2, 30) << QTime(3, 0);
        // 02:00 itself does not exist that night, so the start of the gap belongs to it; 01:59 is
        // the last minute left as asked.
        QTest::newRow("gap start") << QTime(2, 0) << QTime(3, 0);
        QTest::newRow("after the gap") << QTime(3, 15) << QTime(3, 15);
        QTest::newRow("before the gap") << QTime(1, 59) << QTime(1, 59);
    }

    void localTimeInADaylightSavingGapMovesForward()
    {
        QFETCH(QTime, asked);
        QFETCH(QTime, expected);
        const QDateTime at = NotificationService::atLocalTime(QDate(2025, 3, 30), asked, kRome);
        QVERIFY(at.isValid());
        QCOMPARE(at.date(), QDate(2025, 3, 30));
        QCOMPARE(at.time(), expected);
    }

    void permissionFlow_data()
    {
        QTest::addColumn<std::optional<bool>>("enabled");
        QTest::addColumn<QVariant>("dialogAnswer");
        QTest::addColumn<bool>("expected");
        QTest::addColumn<bool>("asksSystem");
        QTest::newRow("already allowed") << std::optional<bool>(true) << QVariant() << true << false;
        QTest::newRow("yes") << std::optional<bool>(false) << QVariant(true) << true << true;
        QTest::newRow("no") << std::optional<bool>(false) << QVariant(false) << false << false;
        // Covers two unclear states at once: the permission is unknown, and closing the dialog
        // gives an invalid answer. The user is still asked, and no answer counts as no.
        QTest::newRow("dismissed") << std::optional<bool>() << QVariant() << false << false;
    }

    void permissionFlow()
    {
        QFETCH(std::optional<bool>, enabled);
        QFETCH(QVariant, dialogAnswer);
        QFETCH(bool, expected);
        QFETCH(bool, asksSystem);
        m_platform->enabled = enabled;
        // The test plays the part of the user interface: it attaches to the host, receives the
        // request and answers it.
        ModalHost::instance()->attach();
        QString shownTitle;
        const auto answer = connect(ModalHost::instance(), &ModalHost::requested, this,
            [&](int id, const QString &, const QVariantMap &args) {
                shownTitle = args.value("title").toString();
                // The answer is posted to the event loop, so it comes after the requested signal
                // has returned, as a user's answer would.
                QTimer::singleShot(0, this, [id, dialogAnswer] { ModalHost::instance()->respond(id, dialogAnswer); });
            });
        QObject page;
        QCOMPARE(QCoro::waitFor(m_service->ensurePermissions(&page)), expected);
        // The lambda refers to locals of this function and must not be called once they are gone.
        disconnect(answer);
        ModalHost::instance()->detach();
        // The system's own request may follow a yes in the app's dialog, but not a refusal, a
        // dismissal or an existing permission.
        QCOMPARE(m_platform->calls.contains("requestPermissions"), asksSystem);
        // An unset optional also compares unequal to true, so the dialog is expected for both
        // false and unknown.
        if (enabled != true)
            QCOMPARE(shownTitle, QStringLiteral("Enable notifications"));

        // A page that is gone gets no dialog.
        m_platform->enabled = false;
        QCOMPARE(QCoro::waitFor(m_service->ensurePermissions(nullptr)), false);
    }
};

// The dialogs are answered through ModalHost signals without any window, so a core application is
// enough.
QTEST_GUILESS_MAIN(TestNotificationService)
#include "tst_notification_service.moc"

// The diary tab without QML: the pager's page/date mapping and requests, the event cards' texts,
// the day page's actions and loads, and the month page's loads.
#include "screen_fixture.h"
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/diary/event_card.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "pages/diary/calendar_month_page.h"
#include "pages/diary/day_diary_state.h"
#include "pages/diary/diary_page.h"
#include "pages/diary/event_attachment_actions.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/notification/notification_service.h"
#include "services/database/sql.h"
#include "services/database/store_changes.h"
#include "test_database.h"
#include "utils/day_watcher.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Sunday 26 October 2025, the night the clocks go back in Rome.
const QDateTime kNow(QDate(2025, 10, 26), QTime(10, 0));

EventDiary make(const QString &category, const std::optional<QString> &subject, const QDateTime &date,
    const QString &notes = {}, const std::optional<QString> &title = std::nullopt)
{
    EventDiary e;
    e.category = category;
    e.subjectId = subject;
    e.date = date;
    e.notes = notes;
    e.title = title;
    return e;
}

EventDiary store(EventDiary e)
{
    const qint64 id = LocalDatabaseService::instance().insertEvent(e);
    return *LocalDatabaseService::instance().getEvent(QString::number(id));
}

} // namespace

class TestDiaryPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    FakeLocalNotifications *m_notifications = nullptr;
    FakeAnalyticsClient *m_analytics = nullptr;

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(kNow);
        const quillora::test::RecordingDevice device;
        m_notifications = device.notifications;
        m_analytics = device.analytics;
        EventAttachmentActions::reset();
        L10n::instance()->setLanguage(QStringLiteral("en"));
        AppFlags::restrictedMode = false;
        AppFlags::startedOffline = false;
        DiaryPage::notifier()->takeRequestedDate();
        // The watcher outlives each case: it starts from this case's clock.
        DayWatcher::instance().recheck();
    }

    void cleanup()
    {
        EventAttachmentActions::reset();
        m_db.reset();
    }

    void pagesAreCalendarDays_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QDate>("day");
        const QDate today = kNow.date();
        QTest::newRow("today") << 1100 << today;
        QTest::newRow("over the autumn change") << 1101 << QDate(2025, 10, 27);
        QTest::newRow("back over the spring change") << 1100 - 210 << today.addDays(-210);
        QTest::newRow("first page") << 0 << today.addDays(-1100);
    }

    void pagesAreCalendarDays()
    {
        QFETCH(int, page);
        QFETCH(QDate, day);
        QCOMPARE(DiaryPagerState::dateForPage(page, kNow.date()), day);
        QCOMPARE(DiaryPagerState::pageForDate(day, kNow.date()), page);
    }

    void requestsMoveThePager()
    {
        DiaryPagerState pager;
        QSignalSpy scroll(&pager, &DiaryPagerState::scrollToPageRequested);
        // Asked for before the page started: applied once it has.
        DiaryPage::openDate(QDateTime(QDate(2025, 11, 2), QTime(9, 30)));
        QCOMPARE(scroll.count(), 0);
        pager.start();
        QCOMPARE(DiaryPage::currentSelectedDate(), QDateTime(kNow.date(), QTime(0, 0)));
        QCOMPARE(m_analytics->names(), QStringList{"diary_viewed"});
        pager.handlePendingRequest();
        QCOMPARE(scroll.count(), 1);
        QCOMPARE(scroll.takeFirst().first().toInt(), 1107);
        QVERIFY(!DiaryPage::notifier()->requestedDate().isValid());

        // The pager reports where it settled; the shared day follows.
        pager.pageChanged(1107);
        QCOMPARE(DiaryPage::currentSelectedDate(), QDateTime(QDate(2025, 11, 2), QTime(0, 0)));

        // The day already shown changes nothing; a day before page 0 goes to page 0.
        DiaryPage::openDate(QDateTime(QDate(2025, 11, 2), QTime(0, 0)));
        QCOMPARE(scroll.count(), 0);
        DiaryPage::openDate(QDateTime(QDate(2015, 1, 1), QTime(0, 0)));
        QCOMPARE(scroll.takeFirst().first().toInt(), 0);
    }

    // When the date changes with the diary open, the pages count from the new today and one day
    // stays on screen: the new today when the pager showed today, else the day it showed. What
    // the pager stands on, what its pages show, what "+" reads and where "Back to today" goes
    // agree; and each day page's "today" marks move.
    void aNewDateKeepsOneDayOnScreen_data()
    {
        QTest::addColumn<int>("shownPage");
        QTest::addColumn<QDate>("shownAfter");
        const QDate today = kNow.date();
        QTest::newRow("on today") << 1100 << today.addDays(1);
        QTest::newRow("on yesterday") << 1099 << today.addDays(-1);
        QTest::newRow("on tomorrow, the new today") << 1101 << today.addDays(1);
        QTest::newRow("three days on") << 1103 << today.addDays(3);
    }
    void aNewDateKeepsOneDayOnScreen()
    {
        QFETCH(int, shownPage);
        QFETCH(QDate, shownAfter);
        const QDate newToday = kNow.date().addDays(1);
        DiaryPagerState pager;
        pager.start();
        pager.pageChanged(shownPage);
        DayDiaryState day;
        day.setDate(newToday);
        QVERIFY(!day.isToday());
        QSignalSpy position(&pager, &DiaryPagerState::positionAtPageRequested);
        QSignalSpy dayMarks(&day, &DayDiaryState::dateChanged);
        QSignalSpy stripMarks(day.weekModel(), &QAbstractItemModel::dataChanged);

        m_db->clock()->set(QDateTime(newToday, QTime(0, 0, 1)));
        DayWatcher::instance().recheck();

        QCOMPARE(pager.property("today").toString(), newToday.toString(Qt::ISODate));
        QCOMPARE(pager.selectedDate(), shownAfter);
        QCOMPARE(DiaryPage::currentSelectedDate(), QDateTime(shownAfter, QTime(0, 0)));
        QCOMPARE(position.count(), 1);
        const int page = position.first().first().toInt();
        QCOMPARE(page, pager.currentPage());
        QCOMPARE(pager.dateOfPage(page, pager.property("today").toString()), shownAfter.toString(Qt::ISODate));
        QVERIFY(day.isToday());
        QVERIFY(dayMarks.count() > 0);
        QVERIFY(stripMarks.count() > 0);

        QSignalSpy scroll(&pager, &DiaryPagerState::scrollToPageRequested);
        pager.goToToday();
        if (shownAfter == newToday) {
            QCOMPARE(scroll.count(), 0);
        } else {
            QCOMPARE(scroll.count(), 1);
            QCOMPARE(scroll.first().first().toInt(), DiaryPagerState::kTodayPage);
        }
    }

    // "Back to today" looks at the clock itself: a date change not yet announced is followed.
    void backToTodayGoesToTheClocksDay()
    {
        DiaryPagerState pager;
        pager.start();
        pager.pageChanged(1099);
        QSignalSpy scroll(&pager, &DiaryPagerState::scrollToPageRequested);
        m_db->clock()->set(QDateTime(kNow.date().addDays(1), QTime(0, 0, 1)));
        pager.goToToday();
        QCOMPARE(scroll.count(), 1);
        QCOMPARE(scroll.first().first().toInt(), DiaryPagerState::kTodayPage);
        QCOMPARE(pager.dateOfPage(DiaryPagerState::kTodayPage, pager.property("today").toString()),
            kNow.date().addDays(1).toString(Qt::ISODate));
    }

    void cloudButtonsNeedTheCloud()
    {
        QVERIFY(DiaryPagerState::showsCloudButtons());
        QVERIFY(DayDiaryState::showsTutorColumn());
        AppFlags::startedOffline = true;
        QVERIFY(!DiaryPagerState::showsCloudButtons());
        QVERIFY(!DayDiaryState::showsTutorColumn());
        AppFlags::startedOffline = false;
        AppFlags::restrictedMode = true;
        QVERIFY(!DiaryPagerState::showsCloudButtons());
        AppFlags::restrictedMode = false;
    }

    void cardTitle_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("subject"); // "<none>": no subject id
        QTest::addColumn<QString>("title");
        QTest::newRow("homework + Math") << "homework" << "math" << "Homework - Math";
        QTest::newRow("study session + Math") << "study_plan" << "math" << "Math - Study plan";
        QTest::newRow("test, own subject") << "test" << "40" << "Test - Robotics";
        // Stored by a device in another language: the catalog subject reads in the reader's.
        QTest::newRow("stored in Arabic") << "homework" << "41" << "Homework - History";
        QTest::newRow("stored in Italian") << "test" << "42" << "Test - History";
        QTest::newRow("padded key") << "homework" << " math " << "Homework - Math";
        QTest::newRow("blank subject") << "homework" << "   " << "Homework";
        QTest::newRow("unknown subject") << "homework" << "gone" << "Homework";
        QTest::newRow("no subject") << "homework" << "<none>" << "Homework";
        QTest::newRow("study session, no subject") << "study_plan" << "<none>" << "Study plan";
        QTest::newRow("reminder") << "reminder" << "<none>" << "Other";
    }

    void cardTitle()
    {
        QFETCH(QString, category);
        QFETCH(QString, subject);
        QFETCH(QString, title);
        SubjectDisplayMaps subjects;
        subjects.nameById.insert("40", "Robotics");
        subjects.colorById.insert("40", 0xFF00897B);
        subjects.nameById.insert("41", QString::fromUtf8("التاريخ"));
        subjects.nameById.insert("42", "Storia");
        const EventDiary e = make(category, subject == "<none>" ? std::nullopt : std::optional<QString>(subject), kNow);
        QCOMPARE(EventCard::displayTitle(e, subjects, L10n::instance()->catalog()), title);
        // The month list's row names the subject as the card does.
        if (subject == "41")
            QCOMPARE(EventCard::calendarItemTitle(e, subjects, L10n::instance()->catalog()), title);
        // The accent follows the subject when there is one, else the category.
        if (subject == "40")
            QCOMPARE(EventCard::accentColor(e, subjects), QColor(0xFF00897B));
        if (subject == "<none>")
            QCOMPARE(EventCard::accentColor(e, subjects), QColor::fromRgba(QRgb(EventDiary::getCategoryConfig(category).color)));
    }

    void cardNotesLine()
    {
        const AppLocalizations &texts = L10n::instance()->catalog();
        const EventDiary session = make("study_plan", "math", kNow, {}, QStringLiteral("Fractions, part 2"));
        QCOMPARE(EventCard::displayNotes(session, texts), QString("Fractions, part 2"));
        QVERIFY(!EventCard::showsNoNotes(session));
        // A session's title and note, a blank line apart, take the card's two lines.
        const EventDiary noted = make("study_plan", "math", kNow, QStringLiteral("Fractions\n\n  \nChapter 3"), QStringLiteral("Study Plan"));
        QCOMPARE(EventCard::displayNotes(noted, texts), QString("Fractions\nChapter 3"));
        const EventDiary bare = make("homework", "math", kNow);
        QCOMPARE(EventCard::displayNotes(bare, texts), texts.eventNoNotes());
        QVERIFY(EventCard::showsNoNotes(bare));
        EventDiary reminded = make("homework", "math", kNow, "p. 4");
        reminded.localNotificationActive = true;
        reminded.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(QDateTime(kNow.date(), QTime(18, 0)).toMSecsSinceEpoch());
        reminded.duration = 30;
        const QVariantMap card = EventCard::cardData(reminded, {}, texts);
        QVERIFY(card.value("reminderText").toString().contains("6:00"));
        QCOMPARE(card.value("durationText").toString(), QString("30\u00A0min"));
        QCOMPARE(card.value("notes").toString(), QString("p. 4"));
    }

    void doneCircleWritesDoneAndOutbox()
    {
        const EventDiary homework = store(make("homework", "math", kNow, "p. 4"));
        DayDiaryState day;
        day.setDate(kNow.date());
        day.start();
        day.loadNow();
        QCOMPARE(day.cards().size(), 1);
        const qint64 outboxBefore = countRows(m_db->db(), "sync_outbox");

        await(day.toggleEventDone(day.events().first()));

        QCOMPARE(countRows(m_db->db(), "diary WHERE done = 1"), 1);
        QCOMPARE(countRows(m_db->db(), "sync_outbox") - outboxBefore, 1);
        // Only the flag goes up, so another device's newer notes are not sent back.
        QCOMPARE(outboxRows(m_db->db()).last().action, QString("update"));
        QVERIFY(outboxRows(m_db->db()).last().payload.contains("done"));
        QVERIFY(!outboxRows(m_db->db()).last().payload.contains("notes"));
        QVERIFY(day.events().first().done);
        QVERIFY(day.cards().first().toMap().value("done").toBool());
        // A homework re-plans tomorrow's homework check.
        QVERIFY(m_notifications->pendingById(NotificationService::kDailyCheckBaseId));
        Q_UNUSED(homework);
    }

    // What the sync engine pulls reaches the open day page and month page through the store's
    // change notice, without a tap: it writes on a connection of its own, as the engine does.
    void openPagesFollowWritesOfOtherConnections()
    {
        const EventDiary homework = store(make("homework", "math", kNow, "p. 4"));
        DayDiaryState day;
        day.setDate(kNow.date());
        day.start();
        day.loadNow();
        CalendarMonthPageState month;
        month.setInitialDate(kNow.date());
        month.start();
        QVERIFY(QTest::qWaitFor([&] { return !month.loading(); }));
        QCOMPARE(day.cards().size(), 1);

        const QString path = LocalDatabaseService::instance().activeDbPath();
        {
            QSqlDatabase engine = LocalDatabaseService::openDatabaseFile(path, QStringLiteral("engine"));
            const qint64 id = homework.intId().value();
            // A burst of changes in one turn of the event loop: one notice, one load.
            StoreChanges::instance().flush();
            QSignalSpy notices(&StoreChanges::instance(), &StoreChanges::changed);
            // The cards stay on screen: the new one is inserted, the edited one changed in its row.
            QSignalSpy inserted(day.cardModel(), &QAbstractItemModel::rowsInserted);
            QSignalSpy removed(day.cardModel(), &QAbstractItemModel::rowsRemoved);
            QSignalSpy edited(day.cardModel(), &QAbstractItemModel::dataChanged);
            // The week strip's days stay too: only the day with a new dot changes in its row.
            const int today = day.weekModel()->indexOfKey(kNow.date().toString(Qt::ISODate));
            const qsizetype dotsBefore = day.weekModel()->rows().at(today).value("dots").toList().size();
            QSignalSpy weekRowsInserted(day.weekModel(), &QAbstractItemModel::rowsInserted);
            QSignalSpy weekRowsRemoved(day.weekModel(), &QAbstractItemModel::rowsRemoved);
            QSignalSpy weekRowsChanged(day.weekModel(), &QAbstractItemModel::dataChanged);
            sql::exec(engine, QStringLiteral("UPDATE diary SET notes = 'p. 4 and 5' WHERE id = ?"), {id});
            EventDiary second = make("test", "history", kNow.addSecs(3600), "Chapter 3");
            second.id = QString::number(id + 1);
            QVariantMap row = second.toMap();
            row.insert("remoteId", "cloud-1");
            sql::insert(engine, QStringLiteral("diary"), row);
            QVERIFY(QTest::qWaitFor([&] { return day.cards().size() == 2; }));
            QCOMPARE(notices.size(), 1);
            QVERIFY(notices.first().at(1).toStringList().contains(QStringLiteral("diary")));
            QCOMPARE(inserted.size(), 1);
            QCOMPARE(removed.size(), 0);
            QCOMPARE(edited.size(), 1);
            QCOMPARE(day.cardModel()->rows().first().value("notes").toString(), QString("p. 4 and 5"));
            QVERIFY(!day.loading());
            QCOMPARE(day.cards().first().toMap().value("notes").toString(), QString("p. 4 and 5"));
            QCOMPARE(weekRowsInserted.size() + weekRowsRemoved.size(), 0);
            QCOMPARE(weekRowsChanged.size(), 1);
            QCOMPARE(weekRowsChanged.first().first().toModelIndex().row(), today);
            QVERIFY(day.weekModel()->rows().at(today).value("dots").toList().size() > dotsBefore);
            QVERIFY(QTest::qWaitFor([&] { return month.dayItems().size() == 2; }));

            // A write that changes nothing shown (sync marking rows): the notice comes, the pages
            // reload, and the cards, the week strip and the month stay as they are on screen.
            QSignalSpy cards(&day, &DayDiaryState::eventsChanged);
            QSignalSpy week(day.weekModel(), &QAbstractItemModel::dataChanged);
            QSignalSpy grid(&month, &CalendarMonthPageState::gridChanged);
            QSignalSpy dayList(&month, &CalendarMonthPageState::selectionChanged);
            QSignalSpy cardRows(day.cardModel(), &QAbstractItemModel::dataChanged);
            QSignalSpy cellRows(month.cellModel(), &QAbstractItemModel::dataChanged);
            notices.clear();
            sql::exec(engine, QStringLiteral("UPDATE diary SET notes = notes"));
            StoreChanges::instance().flush();
            QCOMPARE(notices.size(), 1);
            QCoreApplication::processEvents(); // the loads queued by the notice
            QCOMPARE(cards.size() + week.size() + grid.size() + dayList.size() + cardRows.size() + cellRows.size(), 0);
            QCOMPARE(day.cards().size(), 2);

            // A delete on the other connection takes the card away.
            sql::exec(engine, QStringLiteral("DELETE FROM diary WHERE remoteId = 'cloud-1'"));
            QVERIFY(QTest::qWaitFor([&] { return day.cards().size() == 1; }));
            QVERIFY(QTest::qWaitFor([&] { return month.dayItems().size() == 1; }));
            engine.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("engine"));

        // Another profile's file changes nothing here.
        const QString other = QFileInfo(path).dir().filePath(QStringLiteral("other.db"));
        {
            QSqlDatabase otherDb = LocalDatabaseService::openDatabaseFile(other, QStringLiteral("other"));
            QSignalSpy loads(day.cardModel(), &QAbstractItemModel::rowsInserted);
            QVariantMap row = make("homework", "math", kNow, "elsewhere").toMap();
            row.insert("remoteId", "other-1");
            sql::insert(otherDb, QStringLiteral("diary"), row);
            QTest::qWait(50);
            QCOMPARE(loads.size(), 0);
            otherDb.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // The done circle acts on the stored row as it is now, not on the card's copy: another
    // device's newer notes stay, and an event deleted meanwhile is not written back.
    void doneCircleActsOnTheStoredRow()
    {
        const EventDiary homework = store(make("homework", "math", kNow, "p. 4"));
        DayDiaryState day;
        day.setDate(kNow.date());
        day.start();
        day.loadNow();
        const EventDiary card = day.events().first();
        // Pulled from the cloud after the card was built.
        QVariantMap pulled = homework.toMap();
        pulled.insert("notes", "p. 4 and 5");
        pulled.insert("remoteId", LocalDatabaseService::instance().resolveEventRemoteId(*homework.id));
        sql::update(m_db->db(), QStringLiteral("diary"), pulled, "id = ?", {homework.intId().value()});

        await(day.toggleEventDone(card));
        QCOMPARE(countRows(m_db->db(), "diary WHERE done = 1 AND notes = 'p. 4 and 5'"), 1);
        // The cloud gets the flag alone: the notes there are left as they are.
        QVERIFY(!outboxRows(m_db->db()).last().payload.contains("notes"));
        QVERIFY(outboxRows(m_db->db()).last().payload.value("done").toBool());

        // Deleted on another device before the tap: nothing comes back.
        const qint64 outboxBefore = countRows(m_db->db(), "sync_outbox");
        const EventDiary stale = day.events().first();
        sql::exec(m_db->db(), QStringLiteral("DELETE FROM diary"));
        await(day.toggleEventDone(stale));
        QCOMPARE(countRows(m_db->db(), "diary"), 0);
        QCOMPARE(countRows(m_db->db(), "sync_outbox"), outboxBefore);
        QVERIFY(day.cards().isEmpty());
    }

    void deleteFromTheDayRemovesAttachmentsToo()
    {
        const EventDiary test = store(make("test", "history", kNow, "Chapter 3", QStringLiteral("Test - History")));
        const QString remoteId = LocalDatabaseService::instance().resolveEventRemoteId(*test.id);
        QStringList removedFor;
        bool rowGone = false;
        EventAttachmentActions::instance().removeAllForEvent = [&](QString eventRemoteId) -> QCoro::Task<void> {
            removedFor << eventRemoteId;
            rowGone = !LocalDatabaseService::instance().getEvent(*test.id).has_value();
            co_return;
        };
        DialogScript dialogs;
        dialogs.answers << true;
        DayDiaryState day;
        day.setDate(kNow.date());
        day.start();
        day.loadNow();
        await(day.showDeleteConfirmation(day.events().first()));

        QCOMPARE(removedFor, QStringList{remoteId});
        QVERIFY(rowGone);
        QCOMPARE(countRows(m_db->db(), "diary"), 0);
        QVERIFY(day.cards().isEmpty());
        QVERIFY(m_notifications->calls.contains(QString("cancel %1").arg(NotificationService::notificationIdFor(*test.id))));
        // Not a homework: the daily check is left alone.
        QVERIFY(!m_notifications->pendingById(NotificationService::kDailyCheckBaseId));
    }

    void dismissedDeleteKeepsTheEvent()
    {
        store(make("homework", "math", kNow));
        DialogScript dialogs; // no answer: dismissed
        DayDiaryState day;
        day.setDate(kNow.date());
        day.start();
        day.loadNow();
        await(day.showDeleteConfirmation(day.events().first()));
        QCOMPARE(countRows(m_db->db(), "diary"), 1);
    }

    void aLoadForAnEarlierDayIsDropped()
    {
        store(make("homework", "math", QDateTime(QDate(2025, 10, 26), QTime(8, 0))));
        store(make("test", "history", QDateTime(QDate(2025, 10, 27), QTime(8, 0))));
        DayDiaryState day;
        day.setDate(QDate(2025, 10, 26));
        day.start();
        QVERIFY(day.loading());
        // The student moved on before the first load ran.
        day.setDate(QDate(2025, 10, 27));
        QSignalSpy loaded(&day, &DayDiaryState::eventsChanged);
        QTRY_VERIFY(!day.loading());
        QCoreApplication::processEvents();
        QCOMPARE(day.events().size(), 1);
        QCOMPARE(day.events().first().category, QString("test"));
        // One load applied, not one per day asked for.
        QCOMPARE(loaded.count(), 1);
        // The week of Monday 27 October is loaded for the strip.
        QCOMPARE(day.weekModel()->rows().first().value("iso").toString(), QString("2025-10-27"));
        QCOMPARE(day.weekModel()->rows().first().value("dots").toList().size(), 1);
    }

    void reloadSignalReloadsLiveDays()
    {
        DayDiaryState day;
        day.setDate(kNow.date());
        day.start();
        day.loadNow();
        QVERIFY(day.events().isEmpty());
        store(make("reminder", std::nullopt, kNow, "Gym kit"));
        DiaryPage::reloadEvents();
        QTRY_COMPARE(day.events().size(), 1);
    }

    void staleMonthLoadIsDropped()
    {
        store(make("homework", "math", QDateTime(QDate(2025, 11, 5), QTime(8, 0))));
        store(make("test", "math", QDateTime(QDate(2025, 12, 5), QTime(8, 0))));
        CalendarMonthPageState month;
        month.setInitialDate(QDate(2025, 10, 26));
        month.start();
        const int october = 1; // the first load
        month.nextMonth();
        const int november = october + 1;
        month.nextMonth(); // December, before November's load ran
        QCOMPARE(month.currentMonth(), QDate(2025, 12, 1));
        // November's result arrives late: it must not show.
        month.runMonthLoad(november);
        QVERIFY(month.eventsByDay().isEmpty());
        QVERIFY(month.loading());
        QTRY_VERIFY(!month.loading());
        QCOMPARE(month.eventsByDay().keys(), QList<QDate>{QDate(2025, 12, 5)});
    }

    void monthSelectionAndNeighbourDays()
    {
        EventDiary late = make("homework", "math", QDateTime(QDate(2025, 10, 31), QTime(23, 30)));
        store(late);
        store(make("test", "math", QDateTime(QDate(2025, 11, 3), QTime(8, 0))));
        CalendarMonthPageState month;
        month.setInitialDate(QDate(2025, 10, 31));
        month.start();
        QTRY_VERIFY(!month.loading());
        QCOMPARE(month.selectedDayEvents().size(), 1);
        QCOMPARE(month.rowCount(), 5);
        // A greyed day of November switches the month and, once loaded, lists its events.
        month.selectDate(QDate(2025, 11, 3));
        QCOMPARE(month.currentMonth(), QDate(2025, 11, 1));
        QTRY_VERIFY(!month.loading());
        QCOMPARE(month.selectedDayEvents().size(), 1);
        QCOMPARE(month.selectedDayEvents().first().category, QString("test"));
        // Year boundaries.
        month.selectDate(QDate(2025, 12, 15));
        month.nextMonth();
        QCOMPARE(month.currentMonth(), QDate(2026, 1, 1));
    }

    void monthSheetReloadsOnlyAfterASave()
    {
        SheetScript sheets;
        sheets.answers << QVariant() << QVariant(true);
        CalendarMonthPageState month;
        month.setInitialDate(kNow.date());
        month.start();
        QTRY_VERIFY(!month.loading());
        QSignalSpy reloads(DiaryPage::notifier(), &DiaryPage::reloadRequested);
        await(month.addEventOnSelectedDay());
        QCOMPARE(reloads.count(), 0);
        await(month.addEventOnSelectedDay());
        QCOMPARE(reloads.count(), 1);
        QCOMPARE(sheets.opened, (QStringList{"AddEventPage.qml", "AddEventPage.qml"}));
    }
};

QTEST_MAIN(TestDiaryPage)
#include "tst_diary_page.moc"

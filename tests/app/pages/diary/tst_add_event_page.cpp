// The add/edit event sheet without QML: its opening values, the subject and title rules, the
// validation, and what a save or a delete writes, schedules and logs.
#include "screen_fixture.h"
#include "../home_page/home_test_fakes.h"

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "pages/diary/add_event_page.h"
#include "pages/diary/event_attachment_actions.h"
#include "platform/notifications/fake_local_notifications.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "services/attachments/attachment_service.h"
#include "platform/files/paths.h"
#include "services/database/sql.h"
#include "services/notification/notification_service.h"
#include "test_database.h"

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Start of the test clock in each case. At 10:00 the default reminder time of the same day, 16:00,
// is still ahead.
const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0));

// Returns an invalid QVariant when the event has no such parameter or no parameters at all, so
// callers can tell "not sent" from "sent empty" with isValid().
QVariant paramOf(const FakeAnalyticsClient::Event &event, const QString &name)
{
    for (const auto &[key, value] : event.parameters.value_or(AnalyticsParameters{}))
        if (key == name)
            return value;
    return {};
}

// Records every toast shown while it lives: "kind: message".
struct ToastLog {
    QStringList lines;
    QMetaObject::Connection connection;
    // The lambda captures this, so the log must stay where it was built and must not be copied;
    // the destructor cuts the connection before the list goes away.
    ToastLog()
    {
        connection = QObject::connect(ToastHost::instance(), &ToastHost::shown,
            [this](int kind, const QString &, const QString &message, int, const QColor &) {
                // The kind is written as its enum number, so expected lines are built with
                // int(ToastHost::Error) or int(ToastHost::Warning).
                lines << QStringLiteral("%1: %2").arg(kind).arg(message);
            });
    }
    ~ToastLog() { QObject::disconnect(connection); }
};

// Stores the event and returns it as read back from the database, with its id, which is how a
// sheet would receive it. Only the row is written: a case that needs a pending notification has to
// schedule it itself.
EventDiary storedHomework(const QDateTime &date, std::optional<QDateTime> reminder)
{
    EventDiary event;
    event.category = QStringLiteral("homework");
    event.title = QStringLiteral("Homework - Math");
    event.notes = QStringLiteral("p. 42");
    event.date = date;
    event.subjectId = QStringLiteral("math");
    // A stored reminder consists of three fields that belong together: the two flags and the time.
    // Without a reminder they keep their defaults.
    if (reminder) {
        event.scheduled = true;
        event.localNotificationActive = true;
        event.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(reminder->toMSecsSinceEpoch());
    }
    const qint64 id = LocalDatabaseService::instance().insertEvent(event);
    return *LocalDatabaseService::instance().getEvent(QString::number(id));
}

} // namespace

// The cases call the sheet's state object directly and then look at what is left behind: table
// rows, the sync outbox, pending notifications, analytics events and toasts. A result() of nullopt
// means that the sheet has not closed with an outcome.
class TestAddEventPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    // Borrowed pointers, taken anew in init() for each case and never deleted here.
    FakeLocalNotifications *m_notifications = nullptr;
    FakeAnalyticsClient *m_analytics = nullptr;

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(kNow);
        const quillora::test::RecordingDevice device;
        m_notifications = device.notifications;
        m_analytics = device.analytics;
        // The attachment hooks are shared by the whole process, and several cases install lambdas
        // that refer to their own local variables. Resetting before and after each case keeps such
        // a lambda from being called once those variables are gone.
        EventAttachmentActions::reset();
        L10n::instance()->setLanguage(QStringLiteral("en"));
    }

    void cleanup()
    {
        EventAttachmentActions::reset();
        m_db.reset();
    }

    // The rule behind the rows: for today the default is 16:00 until that moment has passed, then
    // one hour from now; for another day it is 16:00 whatever the time is now.
    void defaultReminderTime_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expected");
        const QDate today(2025, 3, 12);
        QTest::newRow("today before four") << today << QDateTime(today, QTime(15, 59)) << QDateTime(today, QTime(16, 0));
        QTest::newRow("today at four sharp") << today << QDateTime(today, QTime(16, 0)) << QDateTime(today, QTime(16, 0));
        // One millisecond past four is enough to switch to "now plus an hour", and nothing is
        // rounded: 16:00:00.001 gives 17:00:00.001.
        QTest::newRow("today just after four") << today << QDateTime(today, QTime(16, 0, 0, 1))
                                               << QDateTime(today, QTime(17, 0, 0, 1));
        QTest::newRow("today later, seconds kept") << today << QDateTime(today, QTime(16, 20, 31))
                                                   << QDateTime(today, QTime(17, 20, 31));
        QTest::newRow("another day") << today.addDays(3) << QDateTime(today, QTime(18, 0))
                                     << QDateTime(today.addDays(3), QTime(16, 0));
        // A past day is not moved forward, so the proposed time may itself lie in the past.
        QTest::newRow("a past day") << today.addDays(-1) << QDateTime(today, QTime(18, 0))
                                    << QDateTime(today.addDays(-1), QTime(16, 0));
    }

    void defaultReminderTime()
    {
        QFETCH(QDate, day);
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expected);
        // The clock must be set before open(), which works out the default from it.
        m_db->clock()->set(now);
        AddEventPageState sheet;
        sheet.open(QDateTime(day, QTime(0, 0)));
        QCOMPARE(sheet.scheduledDateTime(), std::optional<QDateTime>(expected));
        // The time is only a proposal: the reminder stays off until it is switched on.
        QCOMPARE(sheet.isScheduled(), false);
        QCOMPARE(sheet.selectedCategory(), QString("homework"));
    }

    void editingCopiesTheEvent()
    {
        EventDiary session;
        session.id = QStringLiteral("7");
        session.category = QStringLiteral("study_plan");
        session.title = QStringLiteral("Fractions, part 2");
        session.date = QDateTime(QDate(2025, 3, 14), QTime(0, 0));
        session.linkedEventId = QStringLiteral("parent-1");
        session.duration = 45;
        AddEventPageState sheet;
        // The date passed in, 1 March, differs from the event's 14 March on purpose: when an event
        // is edited, its own date wins.
        sheet.open(QDateTime(QDate(2025, 3, 1), QTime(0, 0)), session);
        QVERIFY(sheet.editing());
        QCOMPARE(sheet.selectedDate(), session.date);
        // Empty notes of a session show its title; no reminder time is invented.
        QCOMPARE(sheet.notes(), QString("Fractions, part 2"));
        QCOMPARE(sheet.scheduledDateTime(), std::nullopt);
        QVERIFY(sheet.showsLinkedHeader());
        QCOMPARE(sheet.linkedHeaderText(), QString("STUDY PLAN"));
        // The number and the unit are joined by a no-break space, so a plain space in the expected
        // text would not match.
        QCOMPARE(sheet.durationText(), QString("45\u00A0min"));

        // A new session has the tabs; a session without a parent too.
        session.linkedEventId.reset();
        // A second state object, so that nothing from the linked session can carry over.
        AddEventPageState unlinked;
        unlinked.open(session.date, session);
        QVERIFY(!unlinked.showsLinkedHeader());
    }

    void title_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("expected");
        QTest::newRow("homework with a subject") << "homework" << "math" << "Homework - Math";
        QTest::newRow("test with a subject") << "test" << "history" << "Test - History";
        QTest::newRow("study session with a subject") << "study_plan" << "math" << "Study plan - Math";
        QTest::newRow("homework without a subject") << "homework" << "" << "Homework";
        // An id that is not in the subject list counts as no subject, so the title has no dangling
        // " - ".
        QTest::newRow("unknown subject id") << "homework" << "no-such-subject" << "Homework";
        // The category's label here is "Other", and the subject is left out although one is
        // selected.
        QTest::newRow("reminder drops the subject") << "reminder" << "math" << "Other";
    }

    void title()
    {
        QFETCH(QString, category);
        QFETCH(QString, subject);
        QFETCH(QString, expected);
        AddEventPageState sheet;
        sheet.open(kNow);
        // The subject is chosen before the category, so the reminder row shows that a subject
        // already selected is dropped from the title.
        sheet.selectSubject(subject);
        sheet.selectCategory(category);
        QCOMPARE(sheet.generateTitle(), expected);
    }

    void subjectsFollowTheStoredList()
    {
        QSqlDatabase db = m_db->db();
        // A subject of the student's own, with a colour stored as text.
        sql::exec(db, "INSERT INTO subjects (id, subject, color, weight) VALUES (40, 'Robotics', 'blue', 1)");
        // The sheet is created after the insert so that it sees the new row.
        AddEventPageState sheet;
        sheet.open(kNow);
        const QVariantList items = sheet.subjectItems();
        QVariantMap robotics;
        // If no item matches, the map stays empty and the check of its value fails.
        for (const QVariant &item : items)
            if (item.toMap().value("name") == "Robotics")
                robotics = item.toMap();
        QCOMPARE(robotics.value("value").toString(), QString("40"));
        // The colour name is not interpreted: the stored text 'blue' ends up as this grey.
        QCOMPARE(robotics.value("color").value<QColor>(), QColor(0xFF9E9E9E));
        // Surrounding spaces are ignored, so " 40 " finds row 40, while 99 is in no row and gives
        // nullopt.
        QCOMPARE(sheet.validatedSubjectId(QString(" 40 ")), std::optional<QString>("40"));
        QCOMPARE(sheet.validatedSubjectId(QString("99")), std::nullopt);

        // Without stored subjects the 25 defaults are offered.
        sql::exec(db, "DELETE FROM subjects");
        AddEventPageState empty;
        empty.open(kNow);
        QCOMPARE(empty.subjectItems().size(), 25);
        // The defaults also count as valid choices, under text ids such as "math", although no row
        // for them is stored.
        QCOMPARE(empty.validatedSubjectId(QString("math")), std::optional<QString>("math"));
    }

    // What is required depends on the category. Homework without a subject reports only the
    // subject, even though its notes are empty as well; a reminder needs no subject but does need
    // notes, and three spaces do not count as notes.
    void validationStopsTheSave()
    {
        AddEventPageState homework;
        homework.open(kNow);
        await(homework.saveEvent());
        QCOMPARE(homework.subjectError(), L10n::instance()->catalog().selectSubject());
        QCOMPARE(homework.notesError(), QString());

        AddEventPageState reminder;
        reminder.open(kNow, std::nullopt, QStringLiteral("reminder"));
        reminder.setNotes(QStringLiteral("   "));
        await(reminder.saveEvent());
        QCOMPARE(reminder.notesError(), L10n::instance()->catalog().insertNotes());
        QCOMPARE(reminder.subjectError(), QString());

        // Neither attempt may have written a row or closed its sheet.
        QCOMPARE(countRows(m_db->db(), "diary"), 0);
        QCOMPARE(homework.result(), std::nullopt);
        QCOMPARE(reminder.result(), std::nullopt);
    }

    void savingNewHomework()
    {
        AddEventPageState sheet;
        QSignalSpy closed(&sheet, &AddEventPageState::closeRequested);
        sheet.open(QDateTime(QDate(2025, 3, 13), QTime(0, 0)));
        sheet.selectSubject(QStringLiteral("math"));
        sheet.setNotes(QStringLiteral("  Exercises 3 and 4  "));
        await(sheet.toggleScheduled(true));
        QVERIFY(sheet.isScheduled());
        // 13 March is the day after the test clock's today, so the default is 16:00 of that day.
        QCOMPARE(sheet.scheduledDateTime(), std::optional<QDateTime>(QDateTime(QDate(2025, 3, 13), QTime(16, 0))));
        // Events' rows only: Math of this never-synced file's starting list goes up too.
        const qint64 outboxBefore = countRows(m_db->db(), "sync_outbox WHERE entityType = 'events'");

        // One save has several effects, checked in turn below: the sheet closes with true, one row
        // and one outbox entry are added, the reminder is scheduled and the creation is logged.
        await(sheet.saveEvent());

        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.first().first(), QVariant(true));
        QCOMPARE(countRows(m_db->db(), "diary"), 1);
        // Compared as a difference, so entries queued before the save do not matter.
        QCOMPARE(countRows(m_db->db(), "sync_outbox WHERE entityType = 'events'") - outboxBefore, 1);
        const EventDiary saved = LocalDatabaseService::instance().getEventsByDate(QDateTime(QDate(2025, 3, 13), QTime(0, 0))).first();
        // The title was never typed; it is generated from the category and the subject.
        QCOMPARE(saved.title, std::optional<QString>("Homework - Math"));
        // The spaces around the typed notes are trimmed on saving, those inside are kept.
        QCOMPARE(saved.notes, QString("Exercises 3 and 4"));
        QCOMPARE(saved.subjectId, std::optional<QString>("math"));
        QVERIFY(saved.scheduled);
        QCOMPARE(saved.localNotificationDate(), std::optional<QDateTime>(QDateTime(QDate(2025, 3, 13), QTime(16, 0))));

        // The notification id is derived from the row id, so it can only be worked out once the
        // event is stored. The pointer is null when nothing is pending, hence the check before it
        // is used.
        const ScheduledNotification *reminder = m_notifications->pendingById(NotificationService::notificationIdFor(*saved.id));
        QVERIFY(reminder);
        QCOMPARE(reminder->payload, std::optional<QString>("event:" + *saved.id));
        // The daily homework check was refreshed after the save.
        QVERIFY(m_notifications->pendingById(NotificationService::kDailyCheckBaseId));

        // Counting first also protects the next line: a missing name would give the index -1,
        // which at() must not get.
        QCOMPARE(m_analytics->names().count("diary_event_created"), 1);
        const auto &created = m_analytics->events.at(m_analytics->names().indexOf("diary_event_created"));
        QCOMPARE(paramOf(created, "source").toString(), QString("manual"));
        QCOMPARE(paramOf(created, "subject_id").toString(), QString("math"));
        QCOMPARE(paramOf(created, "event_type").toString(), QString("homework"));
    }

    void newReminderLogsNoSubject()
    {
        AddEventPageState sheet;
        sheet.open(kNow, std::nullopt, QStringLiteral("reminder"));
        sheet.setNotes(QStringLiteral("Bring the gym kit"));
        await(sheet.saveEvent());
        QCOMPARE(sheet.result(), std::optional<bool>(true));
        const auto &created = m_analytics->events.at(m_analytics->names().indexOf("diary_event_created"));
        // The subject parameters are left out altogether, not sent with empty values.
        QVERIFY(!paramOf(created, "subject_id").isValid());
        QVERIFY(!paramOf(created, "subject_name").isValid());
        const EventDiary saved = LocalDatabaseService::instance().getEventsByDate(kNow).first();
        QCOMPARE(saved.subjectId, std::nullopt);
        QCOMPARE(saved.title, std::optional<QString>("Other"));
    }

    void switchingTheReminderOffStoresNoTime()
    {
        const QDateTime at(QDate(2025, 3, 14), QTime(17, 30));
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), at);
        // storedHomework() writes only the row, so the notification is scheduled here; otherwise
        // its removal at the end would prove nothing.
        await(NotificationService::instance().scheduleEventNotification(event));
        const int notificationId = NotificationService::notificationIdFor(*event.id);
        QVERIFY(m_notifications->pendingById(notificationId));

        AddEventPageState sheet;
        sheet.open(event.date, event);
        // The reminder's own 17:30 is shown, not the 16:00 default.
        QCOMPARE(sheet.scheduledDateTime(), std::optional<QDateTime>(at));
        await(sheet.toggleScheduled(false));
        // Off keeps the time on screen, for turning it back on.
        QCOMPARE(sheet.scheduledDateTime(), std::optional<QDateTime>(at));
        await(sheet.saveEvent());

        QCOMPARE(sheet.result(), std::optional<bool>(true));
        // Reads the raw column, because flags that are off in the loaded event would not show
        // whether a time is still stored.
        const QVariant stored = sql::scalar(m_db->db(), "SELECT localNotification FROM diary WHERE id = " + *event.id).value_or(QVariant());
        QVERIFY2(stored.isNull(), "a reminder switched off must not be stored");
        const EventDiary reread = *LocalDatabaseService::instance().getEvent(*event.id);
        QVERIFY(!reread.scheduled);
        QVERIFY(!reread.localNotificationActive);
        // Saving with the reminder off must also cancel the notification that was pending.
        QVERIFY(!m_notifications->pendingById(notificationId));
    }

    // Changing the category regenerates the title, from "Homework - Math" to "Other", but must not
    // clear a field just because the new category does not show it.
    void editingKeepsStoredValuesTheFormLacks()
    {
        EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), std::nullopt);
        AddEventPageState sheet;
        sheet.open(event.date, event);
        sheet.selectCategory(QStringLiteral("reminder"));
        await(sheet.saveEvent());
        const EventDiary reread = *LocalDatabaseService::instance().getEvent(*event.id);
        QCOMPARE(reread.category, QString("reminder"));
        QCOMPARE(reread.title, std::optional<QString>("Other"));
        // A category without a subject field keeps the stored subject.
        QCOMPARE(reread.subjectId, std::optional<QString>("math"));
        // Still one row: the event was updated, not inserted a second time.
        QCOMPARE(countRows(m_db->db(), "diary"), 1);
    }

    // Another device changed the event while the sheet was open: the save writes what the
    // student changed and keeps the newer stored values of the rest.
    void savingOverANewerRowWritesOnlyWhatChanged()
    {
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), std::nullopt);
        AddEventPageState sheet;
        sheet.open(event.date, event);
        // Written straight to the table, past the service, so the open sheet does not learn of it
        // and still holds "p. 42" and an event that is not done.
        sql::exec(m_db->db(), "UPDATE diary SET notes = 'p. 4 to 9', done = 1 WHERE id = " + *event.id);
        sheet.selectCategory(QStringLiteral("test"));
        await(sheet.saveEvent());

        QCOMPARE(sheet.result(), std::optional<bool>(true));
        const EventDiary reread = *LocalDatabaseService::instance().getEvent(*event.id);
        QCOMPARE(reread.category, QString("test"));
        // The sheet's "p. 42" equals what it opened with, so it does not count as an edit and must
        // not replace the newer text.
        QCOMPARE(reread.notes, QString("p. 4 to 9"));
        QVERIFY(reread.done);
        // The queued change carries the category, not the notes this device never touched.
        const auto queued = outboxRows(m_db->db()).last().payload;
        // The newest outbox entry is the one from this save. Sending the old notes along would
        // overwrite the other device's change there, even with the local row correct.
        QCOMPARE(queued.value("category").toString(), QString("test"));
        QVERIFY(!queued.contains("notes"));
    }

    // Deleted on another device while the sheet was open: the save asks; cancelling keeps the
    // sheet and its typing and stores nothing, "Save as new" stores a new event.
    void savingAnEventDeletedElsewhereAsks()
    {
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), std::nullopt);
        AddEventPageState sheet;
        sheet.open(event.date, event);
        sheet.setNotes(QStringLiteral("p. 12"));
        // The row goes without the service, so no delete is queued and the sheet still believes
        // that it is editing event.id.
        sql::exec(m_db->db(), "DELETE FROM diary WHERE id = " + *event.id);
        const qint64 outboxBefore = countRows(m_db->db(), "sync_outbox");
        {
            DialogScript dialogs;
            // The first answer declines. The block ends this script before the second save gets
            // its own.
            dialogs.answers << false;
            await(sheet.saveEvent());
            QCOMPARE(dialogs.kinds, QStringList{"confirm"});
        }
        QCOMPARE(sheet.result(), std::nullopt);
        QCOMPARE(sheet.notes(), QString("p. 12"));
        QCOMPARE(countRows(m_db->db(), "diary"), 0);
        // Declining must not queue anything either, or the cloud would hear of an event that was
        // not stored.
        QCOMPARE(countRows(m_db->db(), "sync_outbox"), outboxBefore);
        {
            DialogScript dialogs;
            dialogs.answers << true;
            // The same sheet saves again with the text it kept, so the new row proves that the
            // typing survived the first attempt.
            await(sheet.saveEvent());
        }
        QCOMPARE(sheet.result(), std::optional<bool>(true));
        // The different id shows that the event was stored as a new one and not put back under its
        // old id.
        QCOMPARE(countRows(m_db->db(), "diary WHERE notes = 'p. 12' AND id <> " + *event.id), 1);
    }

    // When the row cannot be written, the sheet stays open with all it holds, and the steps that
    // follow a save, moving the files and logging, must not run.
    void failedWriteKeepsTheInput()
    {
        ToastLog toasts;
        // SQLite then refuses writes but still answers reads, so the sheet opens normally and only
        // the save fails.
        sql::exec(m_db->db(), "PRAGMA query_only = ON");
        AddEventPageState sheet;
        sheet.open(kNow);
        sheet.selectSubject(QStringLiteral("math"));
        sheet.setNotes(QStringLiteral("Read chapter 2"));
        sheet.setStagedFiles({m_db->path() + "/photo.jpg"});
        int commits = 0;
        // Counts its calls only; 0 means that no file failed.
        EventAttachmentActions::instance().commitStaged = [&commits](QStringList, QString) -> QCoro::Task<int> {
            ++commits;
            co_return 0;
        };
        await(sheet.saveEvent());
        // Switched back before the checks, because a failing check leaves the function at once and
        // would skip this line.
        sql::exec(m_db->db(), "PRAGMA query_only = OFF");

        QCOMPARE(toasts.lines, QStringList{QString("%1: %2").arg(int(ToastHost::Error)).arg(L10n::instance()->catalog().eventSavedError())});
        QCOMPARE(sheet.result(), std::nullopt);
        QVERIFY(!sheet.isSaving());
        QCOMPARE(sheet.notes(), QString("Read chapter 2"));
        QCOMPARE(sheet.selectedSubjectId(), std::optional<QString>("math"));
        QCOMPARE(sheet.stagedFiles().size(), 1);
        // Staged files are committed only after the event has a row to belong to.
        QCOMPARE(commits, 0);
        QVERIFY(m_analytics->names().indexOf("diary_event_created") < 0);
    }

    void attachmentFailuresWarnButTheSaveCompletes()
    {
        ToastLog toasts;
        QStringList committedTo;
        // The hook returns how many files could not be stored. With three files it reports 3 - 1 =
        // 2, the number that the warning below must show.
        EventAttachmentActions::instance().commitStaged = [&committedTo](QStringList files, QString remoteId) -> QCoro::Task<int> {
            committedTo << remoteId;
            co_return int(files.size()) - 1;
        };
        QStringList discarded;
        EventAttachmentActions::instance().discardStaged = [&discarded](QString file) { discarded << file; };
        {
            // The inner scope matters: discarding happens when the sheet is destroyed, so the list
            // can be checked only after the block.
            AddEventPageState sheet;
            sheet.open(kNow, std::nullopt, QStringLiteral("reminder"));
            sheet.setNotes(QStringLiteral("Permission slip"));
            sheet.setStagedFiles({"a.jpg", "b.pdf", "c.png"});
            await(sheet.saveEvent());
            QCOMPARE(sheet.result(), std::optional<bool>(true));
        }
        QCOMPARE(committedTo.size(), 1);
        // For this new event the remote id handed to the hook is the same text as its row id.
        QCOMPARE(committedTo.first(), LocalDatabaseService::instance().getEventsByDate(kNow).first().id.value());
        QVERIFY(toasts.lines.contains(QString("%1: %2").arg(int(ToastHost::Warning)).arg(L10n::instance()->catalog().attachmentsSaveFailed(2))));
        // Whatever is still in staging goes with the sheet.
        QCOMPARE(discarded, (QStringList{"a.jpg", "b.pdf", "c.png"}));
    }

    void cancelDiscardsStagedFiles()
    {
        QStringList discarded;
        EventAttachmentActions::instance().discardStaged = [&discarded](QString file) { discarded << file; };
        {
            AddEventPageState sheet;
            QSignalSpy closed(&sheet, &AddEventPageState::closeRequested);
            sheet.open(kNow);
            sheet.setStagedFiles({"scan.pdf"});
            sheet.cancel();
            QCOMPARE(closed.count(), 1);
            // A cancelled sheet closes with an invalid value, whereas a save closes with true, so
            // the opener can tell the two apart.
            QVERIFY(!closed.first().first().isValid());
        }
        // Checked after the sheet is gone, so exactly one entry also shows that cancelling and
        // destroying do not discard the same file twice.
        QCOMPARE(discarded, QStringList{"scan.pdf"});
    }

    // With the attachment service behind the sheet: a cancelled sheet leaves nothing in staging;
    // a saved one moves the file into the event's folder with its row, and the sheet that
    // edits the event shows it again.
    void attachmentsWithTheAttachmentService()
    {
        // Puts the attachment service behind the hooks that other cases replace with lambdas; from
        // here on files are moved and removed on disk.
        EventAttachmentActions::installAttachmentService();
        AttachmentService &service = AttachmentService::instance();
        const QString staging = Paths::documentsDir() + "/attachments/root/_staging";
        // Makes a small file to pick and returns its path. The QFile is closed when the lambda
        // returns, so its content is on disk before stage() reads it.
        const auto picked = [this](const QString &name) {
            QFile file(m_db->path() + "/" + name);
            file.open(QIODevice::WriteOnly);
            file.write("%PDF");
            return file.fileName();
        };
        {
            AddEventPageState sheet;
            sheet.open(kNow);
            const StagedAttachment staged = await(service.stage(picked("draft.pdf"), 0, "draft.pdf"));
            sheet.setAttachments({AttachmentEntry::fromStaged(staged)});
            // Makes sure that the file did reach staging; without this the empty folder checked
            // after the block would prove nothing.
            QCOMPARE(QDir(staging).entryList(QDir::Files).size(), 1);
            sheet.cancel();
        }
        QVERIFY(QDir(staging).entryList(QDir::Files).isEmpty());

        QString remoteId;
        {
            AddEventPageState sheet;
            sheet.open(kNow, std::nullopt, QStringLiteral("reminder"));
            sheet.setNotes(QStringLiteral("Permission slip"));
            const StagedAttachment staged = await(service.stage(picked("slip.pdf"), 0, "slip.pdf"));
            sheet.setAttachments({AttachmentEntry::fromStaged(staged)});
            await(sheet.saveEvent());
            QCOMPARE(sheet.result(), std::optional<bool>(true));
            const EventDiary saved = LocalDatabaseService::instance().getEventsByDate(kNow).first();
            // Attachment rows are looked up by the event's remote id, so it is kept beyond this
            // block for the checks below.
            remoteId = LocalDatabaseService::instance().resolveEventRemoteId(*saved.id);
        }
        QVERIFY(QDir(staging).entryList(QDir::Files).isEmpty());
        const QList<EventAttachment> rows = LocalDatabaseService::instance().getAttachmentsForEvent(remoteId);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().fileName, "slip.pdf");
        // The picked name survives only in the row. On disk the file is called by 13 digits, an
        // underscore, hex digits and the extension, in a folder named after the event. The remote
        // id is escaped so that none of its characters act as a pattern.
        QVERIFY(QRegularExpression("^" + QRegularExpression::escape(remoteId) + "/\\d{13}_[0-9a-f]+\\.pdf$")
                    .match(rows.first().relativePath).hasMatch());
        // The row stores a path relative to the attachments root, so the root has to be put in
        // front to find the file.
        QVERIFY(QFile::exists(Paths::documentsDir() + "/attachments/root/" + rows.first().relativePath));
        QCOMPARE(countRows(m_db->db(), "diary WHERE hasAttachments = 1"), 1);

        AddEventPageState edit;
        edit.open(kNow, LocalDatabaseService::instance().getEventsByDate(kNow).first());
        QCOMPARE(edit.attachments().size(), 1);
        // The reopened sheet holds the file as a saved entry, not a staged one, so closing this
        // sheet has nothing in staging to discard.
        QCOMPARE(edit.attachments().first().saved->relativePath, rows.first().relativePath);
        QVERIFY(edit.stagedFiles().isEmpty());
    }

    void deletingRemovesTheRowBeforeItsFiles()
    {
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), QDateTime(QDate(2025, 3, 14), QTime(17, 0)));
        // Resolved while the row still exists; after the delete there would be no row to resolve
        // it from.
        const QString remoteId = LocalDatabaseService::instance().resolveEventRemoteId(*event.id);
        bool rowGoneWhenFilesRemoved = false;
        QString removedFor;
        // Looks up the event at the moment the files are to be removed, which records the order of
        // the two steps. With the row gone first, a failure in between cannot leave an event that
        // points to missing files.
        EventAttachmentActions::instance().removeAllForEvent = [&](QString eventRemoteId) -> QCoro::Task<void> {
            removedFor = eventRemoteId;
            rowGoneWhenFilesRemoved = !LocalDatabaseService::instance().getEvent(*event.id).has_value();
            co_return;
        };
        DialogScript dialogs;
        dialogs.answers << true;
        AddEventPageState sheet;
        sheet.open(event.date, event);
        await(sheet.showDeleteConfirmation());

        QCOMPARE(dialogs.kinds, QStringList{"confirm"});
        QCOMPARE(sheet.result(), std::optional<bool>(true));
        QCOMPARE(countRows(m_db->db(), "diary"), 0);
        // The delete is queued for the cloud exactly once.
        QCOMPARE(countRows(m_db->db(), "sync_outbox WHERE action = 'delete' AND entityType = 'events'"), 1);
        QCOMPARE(removedFor, remoteId);
        QVERIFY(rowGoneWhenFilesRemoved);
        // The recorded call is checked, not the pending list: nothing was scheduled in this case,
        // so an empty list would prove nothing.
        QVERIFY(m_notifications->calls.contains(QString("cancel %1").arg(NotificationService::notificationIdFor(*event.id))));
        // The daily homework check is refreshed after a delete too.
        QVERIFY(m_notifications->pendingById(NotificationService::kDailyCheckBaseId));
    }

    // Once the row is gone, the delete counts as done: a later failure while removing files
    // neither shows an error nor keeps the sheet open on an event that no longer exists.
    void deleteFailingAfterTheRowClosesAsDeleted()
    {
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), std::nullopt);
        EventAttachmentActions::instance().removeAllForEvent = [](QString) -> QCoro::Task<void> {
            throw std::runtime_error("storage unavailable");
            // Never reached, but it makes the lambda a coroutine: the exception is then kept in
            // the task and thrown where the task is awaited, not at the call itself.
            co_return;
        };
        ToastLog toasts;
        AddEventPageState sheet;
        sheet.open(event.date, event);
        // Called directly, past the question that showDeleteConfirmation() asks, so no dialog
        // script is needed.
        await(sheet.deleteEvent());
        QCOMPARE(sheet.result(), std::optional<bool>(true));
        QCOMPARE(toasts.lines, QStringList());
        QCOMPARE(countRows(m_db->db(), "diary"), 0);
    }

    // The counterpart of the confirmed delete: a "no" leaves the row in place and the sheet open.
    void cancelledDeleteChangesNothing()
    {
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), std::nullopt);
        DialogScript dialogs;
        dialogs.answers << false;
        AddEventPageState sheet;
        sheet.open(event.date, event);
        await(sheet.showDeleteConfirmation());
        QCOMPARE(sheet.result(), std::nullopt);
        QCOMPARE(countRows(m_db->db(), "diary"), 1);
    }

    // Whole minutes from 0 to 1440, which is 24 times 60, are accepted, with spaces around them
    // allowed.
    void duration_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected"); // -1: unchanged
        QTest::newRow("minutes") << "45" << qint64(45);
        QTest::newRow("padded") << " 90 " << qint64(90);
        QTest::newRow("a whole day") << "1440" << qint64(1440);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("more than a day") << "1441" << qint64(-1);
        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("letters") << "abc" << qint64(-1);
        QTest::newRow("decimal") << "4.5" << qint64(-1);
        QTest::newRow("negative") << "-5" << qint64(-1);
        // Too large for a 64-bit integer, so the conversion itself has to fail and must not wrap
        // around to some accepted number.
        QTest::newRow("huge") << "99999999999999999999" << qint64(-1);
    }

    void duration()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        AddEventPageState sheet;
        sheet.open(kNow, std::nullopt, QStringLiteral("study_plan"));
        // Sets a known value first, so that a refused text can be seen to leave it alone: "1441"
        // returns false and keeps 30, while " 90 " returns true and stores 90.
        sheet.applyDurationText(QStringLiteral("30"));
        QCOMPARE(sheet.applyDurationText(text), expected >= 0);
        QCOMPARE(sheet.durationMinutes(), std::optional<qint64>(expected >= 0 ? expected : 30));
    }

    // The limit itself is not compact: 599 is, 600 is not.
    void compactBelow600()
    {
        AddEventPageState sheet;
        sheet.setScreenHeight(599);
        QVERIFY(sheet.compact());
        sheet.setScreenHeight(600);
        QVERIFY(!sheet.compact());
    }

    // Checks the hand-over to the sheet: what sheetProperties() packs under "eventToEdit" and
    // "date" must be accepted by the setters of the state. Both are set before start(), which
    // opens the sheet with them.
    void sheetPropertiesCarryTheEvent()
    {
        const EventDiary event = storedHomework(QDateTime(QDate(2025, 3, 14), QTime(0, 0)), std::nullopt);
        const QVariantMap properties = AddEventPage::sheetProperties(event.date, event, std::nullopt);
        AddEventPageState sheet;
        sheet.setEventToEditValue(properties.value("eventToEdit"));
        sheet.setDate(properties.value("date").toDateTime());
        sheet.start();
        QVERIFY(sheet.editing());
        // The notes come from the stored event, so the whole event passed through the QVariant and
        // not just the fact that one is being edited.
        QCOMPARE(sheet.notes(), QString("p. 42"));
    }
};

QTEST_MAIN(TestAddEventPage)
#include "tst_add_event_page.moc"

// Two devices of one account on one cloud. The app (device A) is linked to an e-mail and left open
// on its diary, then on its grades tab; device B, signed in to the same account, adds, edits and
// deletes a homework and a grade. A's open screens follow every change without a tap. Then A
// ticks off a homework B had edited: B's edit stays, on both devices and in the cloud. After a
// restart of both, each shows the same records.
//
// A sheet sends only what the student changed: A has a subject's sheet open while B makes the
// subject red; A renames it and saves; the new name and B's red hold on both devices and in the
// cloud.
//
// A sheet left open on a subject that B deletes (the add-grade and the add-lesson sheet) stores
// nothing under it: Save keeps the sheet open asking for a subject.
//
// A lesson's sheet open on A while B deletes the lesson: A's save asks to keep the changes as a
// new lesson, and does; while B deletes the timetable: A's save stores nothing and says why.
//
// A's Schedule page open while B deletes every timetable, and again with A's lesson sheet open:
// A's page shows its empty state, whose button makes a new timetable that takes a lesson.
//
// A grade's sheet open on A while B deletes the grade: A's save asks to keep the changes as a new
// grade when the deletion has reached A, and brings the grade back when A was offline; nothing
// the student typed is lost.
//
// One school year per account: in September device A is asked about the new school year and
// accepts; device B, a copy of A from before that with last year's periods only, starts
// afterwards and makes no second set of semesters, on either device or in the cloud.
#include "walk.h"

#include "cloud_await.h"
#include "services/database/sql.h"
#include "sync_devices.h"
#include "test_database.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QTest>

using quillora::test::await;
using quillora::test::SimDevice;
using quillora::test::WalkApp;
using namespace quillora::platform;

namespace {

const QString kEmail = QStringLiteral("marta@example.org");
const QString kPassword = QStringLiteral("Quaderno-2026");

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// Device B acts on its own database file through the database service, as its app would (so its
// writes leave the same outbox rows); A's app has its file back before anything else runs.
template<typename F>
auto onDeviceB(SimDevice &b, F act)
{
    LocalDatabaseService &store = LocalDatabaseService::instance();
    struct Restore {
        LocalDatabaseService &store;
        QString file;
        ~Restore() { store.setActiveDbFile(file); }
    } restore{store, store.activeDbFileName()};
    store.setActiveDbFile(b.activeFile());
    return act(store);
}

// The school year 2026/2027 as one period on the decimal scale; answers its id.
qint64 insertSchoolYear(LocalDatabaseService &store)
{
    ScholasticPeriod year;
    year.name = QStringLiteral("School year");
    year.from = QDateTime(QDate(2026, 9, 1), QTime(0, 0));
    year.to = QDateTime(QDate(2027, 6, 30), QTime(0, 0));
    year.gradeSystem = GradeSystem::decimal10;
    return store.insertScholasticPeriod(year);
}

// remoteId -> "notes|done" of the events, remoteId -> value of the grades.
QMap<QString, QString> records(const QSqlDatabase &db)
{
    QMap<QString, QString> out;
    for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT remoteId, notes, done FROM diary")))
        out.insert(QStringLiteral("event ") + row.value("remoteId").toString(),
            row.value("notes").toString() + QLatin1Char('|') + QString::number(row.value("done").toInt()));
    for (const QVariantMap &row : sql::select(db, QStringLiteral("SELECT remoteId, vote FROM votes")))
        out.insert(QStringLiteral("grade ") + row.value("remoteId").toString(), row.value("vote").toString());
    return out;
}

QString dump(const QMap<QString, QString> &map)
{
    QStringList out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out << it.key() + QStringLiteral("=") + it.value();
    return out.join(QStringLiteral(", "));
}

qint64 count(const QSqlDatabase &db, const QString &query)
{
    return sql::scalar(db, query).value_or(0).toLongLong();
}

// Links the guest account of the app to an e-mail from the profile tab, and goes back to the diary.
void linkAccount(WalkApp &app)
{
    app.tap(QStringLiteral("Profile"));
    QVERIFY(app.waitForText(QStringLiteral("Sync data")));
    app.tap(QStringLiteral("Sync data"));
    QVERIFY(app.waitForText(QStringLiteral("Link account")));
    app.tap(QStringLiteral("Link account"));
    QVERIFY2(app.waitForName(QStringLiteral("accountEmail")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("Create account"));
    app.typeInto(app.byName(QStringLiteral("accountEmail")), kEmail);
    app.typeInto(app.byName(QStringLiteral("accountPassword")), kPassword);
    app.tap(QStringLiteral("accountSubmit"));
    QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Type: Email")); }), qPrintable(onScreen(app)));
    app.back();
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
    // The "Account linked" toast covers the bottom bar for a moment.
    QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Diary")); }), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("Diary"));
}

// Device B: the same account as A, its own files and its own sync engine on the same cloud.
struct DeviceB {
    std::unique_ptr<CloudApp> cloud;
    std::unique_ptr<SimDevice> device;
};

// Links A's account (see linkAccount), waits until A's records are up, then starts device B and
// lets it come to rest. Empty when a step failed (the failure is reported).
std::optional<DeviceB> linkAThenStartB(WalkApp &app)
{
    linkAccount(app);
    if (QTest::currentTestFailed())
        return std::nullopt;
    if (!app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0; })) {
        QTest::qFail("device A did not upload its records", __FILE__, __LINE__);
        return std::nullopt;
    }
    DeviceB b;
    b.cloud = app.cloud()->createApp(QStringLiteral("device-b"));
    await(b.cloud->auth().signInWithEmailAndPassword(kEmail, kPassword));
    b.device = std::make_unique<SimDevice>(*b.cloud, QStringLiteral("b_"));
    if (!b.device->startAndSettle()) {
        QTest::qFail("device B did not come to rest", __FILE__, __LINE__);
        return std::nullopt;
    }
    return b;
}

// Copies a device's data folder (the app stopped) to another, as a second device that took over
// that phone's state.
void copyFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

const QString kNewSemesters = QStringLiteral("SELECT COUNT(*) FROM scholastic_periods WHERE name LIKE '%Semester 2026/2027'");

} // namespace

class TwoDevicesWalk : public QObject {
    Q_OBJECT

private slots:
    void openScreensFollowTheOtherDevice()
    {
        WalkApp app; // Monday 14 December 2026
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        std::optional<DeviceB> pair = linkAThenStartB(app);
        if (!pair)
            return;
        const QString uid = Cloud::app().auth().currentUser()->uid;
        std::unique_ptr<SimDevice> &b = pair->device;
        const auto uploadFromB = [&] {
            await(b->engine().tick());
            QCOMPARE(onDeviceB(*b, [](LocalDatabaseService &s) { return count(s.database(), "SELECT COUNT(*) FROM sync_outbox"); }), qint64(0));
        };
        const QDateTime today(app.now().date(), QTime(0, 0));

        // B sets up the school year first, so that the records below carry their period from
        // the start.
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            return insertSchoolYear(s);
        });
        uploadFromB();
        QVERIFY2(app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM scholastic_periods")) == 1; }),
            "device A did not get the school year");

        // B adds a homework: A's open diary shows it.
        const qint64 homeworkId = onDeviceB(*b, [&](LocalDatabaseService &s) {
            EventDiary homework;
            homework.category = QStringLiteral("homework");
            homework.subjectId = QStringLiteral("math");
            homework.notes = QStringLiteral("Exercises 1 to 5");
            homework.date = today;
            return s.insertEvent(homework);
        });
        uploadFromB();
        QVERIFY2(app.waitForText(QStringLiteral("Exercises 1 to 5")), qPrintable(onScreen(app)));

        // B edits it: A's card shows the new notes.
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            EventDiary stored = *s.getEvent(QString::number(homeworkId));
            stored.notes = QStringLiteral("Exercises 1 to 9");
            s.updateEvent(stored);
            return 0;
        });
        uploadFromB();
        QVERIFY2(app.waitForText(QStringLiteral("Exercises 1 to 9")), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("Exercises 1 to 5")), qPrintable(onScreen(app)));

        // B adds and deletes another homework: A's card comes and goes.
        const qint64 readingId = onDeviceB(*b, [&](LocalDatabaseService &s) {
            EventDiary reading;
            reading.category = QStringLiteral("homework");
            reading.subjectId = QStringLiteral("history");
            reading.notes = QStringLiteral("Read pages 40 to 44");
            reading.date = today;
            return s.insertEvent(reading);
        });
        uploadFromB();
        QVERIFY2(app.waitForText(QStringLiteral("Read pages 40 to 44")), qPrintable(onScreen(app)));
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            s.deleteEvent(QString::number(readingId));
            return 0;
        });
        uploadFromB();
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Read pages 40 to 44")); }), qPrintable(onScreen(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Exercises 1 to 9")));

        // The same for grades on A's open grades tab: B adds a 7 in Math, changes it to a 4,
        // then deletes it.
        app.tap(QStringLiteral("Grades"));
        const qint64 gradeId = onDeviceB(*b, [&](LocalDatabaseService &s) {
            Vote grade;
            for (const QVariantMap &subject : s.getSubjects()) {
                if (subject.value("subject").toString() == QLatin1String("Math"))
                    grade.subjectId = subject.value("id").toLongLong();
            }
            if (grade.subjectId == 0)
                return qint64(0);
            grade.category = QStringLiteral("scritto");
            grade.vote = 7;
            grade.date = today;
            return s.insertVote(grade);
        });
        QVERIFY2(gradeId > 0, "device B has no Math");
        uploadFromB();
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Math")) && app.showsText(QStringLiteral("\u200E7")); }),
            qPrintable(onScreen(app)));
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            Vote grade = s.getAllVotes().constFirst();
            QCOMPARE(*grade.id, gradeId);
            grade.vote = 4;
            s.updateVote(grade);
        });
        uploadFromB();
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("\u200E4")) && !app.showsText(QStringLiteral("\u200E7")); }),
            qPrintable(onScreen(app)));
        onDeviceB(*b, [&](LocalDatabaseService &s) { s.deleteVote(gradeId); });
        uploadFromB();
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Math")); }), qPrintable(onScreen(app)));

        // B edits the homework once more, A ticks it off: the done flag joins B's edit everywhere.
        app.tap(QStringLiteral("Diary"));
        QVERIFY2(app.waitForText(QStringLiteral("Exercises 1 to 9")), qPrintable(onScreen(app)));
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            EventDiary stored = *s.getEvent(QString::number(homeworkId));
            stored.notes = QStringLiteral("Exercises 1 to 12");
            s.updateEvent(stored);
            return 0;
        });
        uploadFromB();
        QVERIFY2(app.waitForText(QStringLiteral("Exercises 1 to 12")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("doneCircle"));
        const QString doneAndEdited = QStringLiteral("SELECT COUNT(*) FROM diary WHERE notes = 'Exercises 1 to 12' AND done = 1");
        QCOMPARE(count(app.db(), doneAndEdited), 1);
        QVERIFY2(app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0; }),
            "device A did not upload the done flag");
        const auto cloudHomework = [&] {
            auto admin = app.cloud()->createAdminDocuments();
            const auto docs = await(admin->query(CloudQuery(QStringLiteral("users/") + uid + QStringLiteral("/events")))).documents;
            QStringList out;
            for (const auto &doc : docs)
                out << doc.data.value("notes").toString() + QLatin1Char('|') + QString::number(doc.data.value("done").toBool());
            return out;
        };
        QCOMPARE(cloudHomework(), QStringList{QStringLiteral("Exercises 1 to 12|1")});
        QVERIFY2(quillora::test::waitUntil([&] {
            return onDeviceB(*b, [&](LocalDatabaseService &s) { return count(s.database(), doneAndEdited); }) == 1;
        }),
            "device B did not get the done flag with its own edit");

        // Both devices start again: each shows the same records.
        const QMap<QString, QString> before = records(app.db());
        b->dropEngine();
        b = std::make_unique<SimDevice>(*pair->cloud, QStringLiteral("b_"));
        QVERIFY(b->startAndSettle());
        app.restart();
        QVERIFY(app.waitForText(QStringLiteral("Exercises 1 to 12")));
        QVERIFY2(app.waitFor([&] { return Cloud::app().auth().currentUser() && count(app.db(), "SELECT COUNT(*) FROM sync_outbox") == 0; }),
            "device A did not settle after its restart");
        quillora::test::letListenersCatchUp();
        const QMap<QString, QString> onA = records(app.db());
        const QMap<QString, QString> onB = onDeviceB(*b, [](LocalDatabaseService &s) { return records(s.database()); });
        QCOMPARE(onA, before);
        QVERIFY2(onA == onB, qPrintable(dump(onA) + QStringLiteral("  vs  ") + dump(onB)));
    }

    void aSheetKeepsTheOtherDevicesChange()
    {
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        std::optional<DeviceB> pair = linkAThenStartB(app);
        if (!pair)
            return;
        const QString uid = Cloud::app().auth().currentUser()->uid;
        const QString outbox = QStringLiteral("SELECT COUNT(*) FROM sync_outbox");
        std::unique_ptr<SimDevice> &b = pair->device;

        // A: Profile, Settings, Subjects: a new subject, in the sheet's blue.
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("Settings"));
        app.tap(QStringLiteral("subjectsTile"));
        app.tap(QStringLiteral("addSubjectButton"));
        app.typeInto(app.waitForName(QStringLiteral("subjectNameField")), QStringLiteral("Aquarelle"));
        app.tap(QStringLiteral("saveSubjectButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Aquarelle")), qPrintable(onScreen(app)));
        const QString subjectRow = QStringLiteral("SELECT subject || '|' || printf('%x', color & 4294967295) FROM subjects WHERE subject LIKE 'Aquarelle%'");
        const auto onA = [&] { return sql::scalar(app.db(), subjectRow).value_or(QVariant()).toString(); };
        const auto onB = [&] {
            return onDeviceB(*b, [&](LocalDatabaseService &s) { return sql::scalar(s.database(), subjectRow).value_or(QVariant()).toString(); });
        };
        QCOMPARE(onA(), QStringLiteral("Aquarelle|ff2196f3"));
        QVERIFY2(app.waitFor([&] { return count(app.db(), outbox) == 0 && onB() == onA(); }), qPrintable(onB()));

        // A opens the subject's sheet; B makes the subject red, and A stores it.
        app.tap(QStringLiteral("Aquarelle"));
        QVERIFY2(app.waitForText(QStringLiteral("Edit subject")), qPrintable(onScreen(app)));
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            const qint64 id = sql::scalar(s.database(), QStringLiteral("SELECT id FROM subjects WHERE subject = 'Aquarelle'"))
                                  .value_or(QVariant())
                                  .toLongLong();
            s.updateSubject(id, {{QStringLiteral("color"), qint64(0xFFE53935)}});
        });
        await(b->engine().tick());
        QVERIFY2(app.waitFor([&] { return onA() == QStringLiteral("Aquarelle|ffe53935"); }), qPrintable(onA()));

        // The student only renames it and saves: B's red stays everywhere.
        app.typeInto(app.byName(QStringLiteral("subjectNameField")), QStringLiteral("Renamed"));
        app.tap(QStringLiteral("saveSubjectButton"));
        QVERIFY2(app.waitForText(QStringLiteral("AquarelleRenamed")), qPrintable(onScreen(app)));
        const QString expected = QStringLiteral("AquarelleRenamed|ffe53935");
        QCOMPARE(onA(), expected);
        QVERIFY2(app.waitFor([&] { return count(app.db(), outbox) == 0 && onB() == expected; }), qPrintable(onB()));
        auto admin = app.cloud()->createAdminDocuments();
        QStringList inCloud;
        for (const auto &doc : await(admin->query(CloudQuery(QStringLiteral("users/") + uid + QStringLiteral("/subjects")))).documents) {
            if (doc.data.value("subject").toString().startsWith(QLatin1String("Aquarelle")))
                inCloud << doc.data.value("subject").toString() + QLatin1Char('|')
                        + QString::number(doc.data.value("color").toLongLong() & 0xFFFFFFFFLL, 16);
        }
        QCOMPARE(inCloud, QStringList{expected});
    }

    // A form left open on a subject that the other device deletes: the deletion arrives while the
    // student is still on the add-grade (or add-lesson) sheet with the subject picked, and Save
    // keeps the sheet open asking for a subject; nothing is stored under the deleted subject.
    // Another subject picked, the record is saved under it.
    void aSheetSavesNothingUnderASubjectDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("lesson");
        QTest::newRow("the add-grade sheet") << false;
        QTest::newRow("the add-lesson sheet") << true;
    }
    void aSheetSavesNothingUnderASubjectDeletedElsewhere()
    {
        QFETCH(bool, lesson);
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        std::optional<DeviceB> pair = linkAThenStartB(app);
        if (!pair)
            return;
        const QString outbox = QStringLiteral("SELECT COUNT(*) FROM sync_outbox");
        std::unique_ptr<SimDevice> &b = pair->device;

        // B sets up the school year and adds a subject; A gets both.
        const qint64 onB = onDeviceB(*b, [](LocalDatabaseService &s) {
            insertSchoolYear(s);
            return s.insertSubject({{QStringLiteral("subject"), QStringLiteral("Aquarelle")}, {QStringLiteral("color"), qint64(0xFF2196F3)}});
        });
        await(b->engine().tick());
        const QString subjectOnA = QStringLiteral("SELECT COUNT(*) FROM subjects WHERE subject = 'Aquarelle'");
        QVERIFY2(app.waitFor([&] {
            return count(app.db(), subjectOnA) == 1 && count(app.db(), QStringLiteral("SELECT COUNT(*) FROM scholastic_periods")) == 1;
        }),
            "device A did not get the subject and the school year");

        // A opens the sheet and picks the subject.
        const QString title = lesson ? QStringLiteral("Add lesson") : QStringLiteral("New grade");
        if (lesson) {
            app.tap(QStringLiteral("Schedule"));
            app.tap(app.waitForText(QStringLiteral("Tap to add")));
            QVERIFY2(app.waitForText(title), qPrintable(onScreen(app)));
            app.tap(QStringLiteral("lessonSubjectField"));
        } else {
            app.tap(QStringLiteral("Grades"));
            app.tap(app.waitForName(QStringLiteral("addButton")));
            QVERIFY2(app.waitForText(title), qPrintable(onScreen(app)));
            app.tap(QStringLiteral("subjectField"));
        }
        app.tap(QStringLiteral("Aquarelle"));
        if (!lesson)
            app.typeInto(app.byName(QStringLiteral("valueField")), QStringLiteral("8"));

        // B deletes the subject; the deletion reaches A with the sheet still open.
        onDeviceB(*b, [&](LocalDatabaseService &s) { s.deleteSubject(onB); });
        await(b->engine().tick());
        QVERIFY2(app.waitFor([&] { return count(app.db(), subjectOnA) == 0; }), "the deletion did not reach device A");
        QVERIFY2(app.showsText(title), qPrintable(onScreen(app)));

        // Save: the sheet stays open asking for a subject, and nothing is stored.
        const QString records = lesson ? QStringLiteral("SELECT COUNT(*) FROM timetable_hours") : QStringLiteral("SELECT COUNT(*) FROM votes");
        const QString underNoSubject = records + QStringLiteral(" WHERE subjectId NOT IN (SELECT id FROM subjects)");
        const QString save = lesson ? QStringLiteral("Save timetable") : QStringLiteral("saveButton");
        app.tap(save);
        QVERIFY2(app.waitForText(QStringLiteral("Select a subject")), qPrintable(onScreen(app)));
        QVERIFY2(app.showsText(title) && !app.openPopups().isEmpty(), qPrintable(onScreen(app)));
        QCOMPARE(count(app.db(), records), 0);
        QCOMPARE(count(app.db(), outbox + (lesson ? QStringLiteral(" WHERE entityType = 'timetable_hours'")
                                                   : QStringLiteral(" WHERE entityType = 'votes'"))),
            0);

        // Art, the first subject now: the record goes under it and the sheet closes.
        app.tap(lesson ? QStringLiteral("lessonSubjectField") : QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Select a subject")); }), qPrintable(onScreen(app)));
        app.tap(save);
        app.declineReviewQuestionIfAsked();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QCOMPARE(count(app.db(), records), 1);
        QCOMPARE(count(app.db(), records + QStringLiteral(" WHERE subjectId IN (SELECT id FROM subjects WHERE subject = 'Art')")), 1);
        QCOMPARE(count(app.db(), underNoSubject), 0);
    }

    // A has a lesson's sheet open while B deletes the lesson or the whole timetable, and the
    // student picks another subject and saves. The lesson deleted: A asks whether to save the
    // changes as a new lesson and does, and the lesson reaches B. The timetable deleted: the
    // sheet stays open saying the timetable is gone, and nothing is stored or sent.
    void aLessonsSheetOpenWhileTheOtherDeviceDeletes_data()
    {
        QTest::addColumn<bool>("timetable");
        QTest::newRow("B deletes the lesson") << false;
        QTest::newRow("B deletes the timetable") << true;
    }
    void aLessonsSheetOpenWhileTheOtherDeviceDeletes()
    {
        QFETCH(bool, timetable);
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        std::optional<DeviceB> pair = linkAThenStartB(app);
        if (!pair)
            return;
        const QString outbox = QStringLiteral("SELECT COUNT(*) FROM sync_outbox");
        std::unique_ptr<SimDevice> &b = pair->device;
        const auto onB = [&](const QString &query) {
            return onDeviceB(*b, [&](LocalDatabaseService &s) { return count(s.database(), query); });
        };

        // A adds an Art lesson; B gets it with its timetable.
        app.tap(QStringLiteral("Schedule"));
        app.tap(app.waitForText(QStringLiteral("Tap to add")));
        QVERIFY2(app.waitForText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("lessonSubjectField"));
        app.tap(QStringLiteral("Art"));
        app.tap(QStringLiteral("Save timetable"));
        app.declineReviewQuestionIfAsked();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty() && app.showsText(QStringLiteral("Art")); }), qPrintable(onScreen(app)));
        const QString lessons = QStringLiteral("SELECT COUNT(*) FROM timetable_hours");
        QCOMPARE(count(app.db(), lessons), 1);
        const QString slot = sql::scalar(app.db(), QStringLiteral("SELECT timetableId || '|' || day || '|' || hour FROM timetable_hours"))
                                 .value_or(QVariant())
                                 .toString();
        const QStringList parts = slot.split(QLatin1Char('|'));
        QCOMPARE(parts.size(), 3);
        const QString theTimetable = QStringLiteral("SELECT COUNT(*) FROM timetables WHERE id = ") + parts.at(0);
        QVERIFY2(app.waitFor([&] { return count(app.db(), outbox) == 0; }), "device A did not upload the lesson");
        QVERIFY2(quillora::test::waitUntil([&] { return onB(lessons) == 1 && onB(theTimetable) == 1; }),
            "device B did not get the lesson and its timetable");

        // A opens the lesson's sheet; B deletes the lesson (or the timetable) and the deletion
        // reaches A with the sheet open.
        app.tap(QStringLiteral("Art"));
        QVERIFY2(app.waitForText(QStringLiteral("Edit lesson")), qPrintable(onScreen(app)));
        onDeviceB(*b, [&](LocalDatabaseService &s) {
            if (timetable)
                s.deleteAllTimetables();
            else
                s.deleteTimetableHour(parts.at(1).toInt(), parts.at(2).toInt());
        });
        await(b->engine().tick());
        QVERIFY2(app.waitFor([&] { return count(app.db(), lessons) == 0 && (!timetable || count(app.db(), theTimetable) == 0); }),
            "the deletion did not reach device A");
        QVERIFY2(app.showsText(QStringLiteral("Edit lesson")), qPrintable(onScreen(app)));

        // The student picks Math and saves.
        app.tap(QStringLiteral("lessonSubjectField"));
        app.tap(QStringLiteral("Math"));
        app.tap(QStringLiteral("Update"));
        const QString mathLesson = QStringLiteral("SELECT COUNT(*) FROM timetable_hours WHERE subjectId IN (SELECT id FROM subjects WHERE subject = 'Math')");
        if (timetable) {
            QVERIFY2(app.waitForText(QStringLiteral("This timetable was deleted on another device. The lesson was not saved.")),
                qPrintable(onScreen(app)));
            QVERIFY2(app.showsText(QStringLiteral("Edit lesson")) && !app.showsText(QStringLiteral("Save as new")), qPrintable(onScreen(app)));
            QCOMPARE(count(app.db(), lessons), 0);
            QCOMPARE(count(app.db(), outbox + QStringLiteral(" WHERE entityType = 'timetable_hours'")), 0);
            app.tap(QStringLiteral("Cancel"));
            QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
            QCOMPARE(count(app.db(), lessons), 0);
            QCOMPARE(onB(lessons), qint64(0));
            return;
        }
        QVERIFY2(app.waitForText(QStringLiteral("Save as new")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Save as new"));
        app.declineReviewQuestionIfAsked();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QCOMPARE(count(app.db(), lessons), 1);
        QCOMPARE(count(app.db(), mathLesson), 1);
        QVERIFY2(app.eventuallyShows(QStringLiteral("Math")), qPrintable(onScreen(app)));
        QVERIFY2(app.waitFor([&] { return count(app.db(), outbox) == 0; }), "device A did not upload the lesson");
        QVERIFY2(quillora::test::waitUntil([&] { return onB(mathLesson) == 1; }), "device B did not get the lesson saved as new");
        QCOMPARE(onB(lessons), qint64(1));
    }

    // B deletes every timetable while A's Schedule page is open, and again while A's sheet of a
    // new lesson is open (its save then stores nothing and says why). Each time A's page shows
    // its empty state, the "+" opens no sheet, and the empty state's button makes a new
    // timetable in which a lesson is saved: on screen, in A's store and on B.
    void theSchedulePageFollowsATimetableDeletedElsewhere()
    {
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        std::optional<DeviceB> pair = linkAThenStartB(app);
        if (!pair)
            return;
        std::unique_ptr<SimDevice> &b = pair->device;
        const auto onB = [&](const QString &query) {
            return onDeviceB(*b, [&](LocalDatabaseService &s) { return count(s.database(), query); });
        };
        const QString timetables = QStringLiteral("SELECT COUNT(*) FROM timetables");
        const QString lessons = QStringLiteral("SELECT COUNT(*) FROM timetable_hours");
        const QString lessonsOfTheActive = QStringLiteral(
            "SELECT COUNT(*) FROM timetable_hours h JOIN timetables t ON t.id = h.timetableId AND t.active = 1 "
            "JOIN subjects s ON s.id = h.subjectId WHERE s.subject = '%1'");
        const QString timetableGone = QStringLiteral("This timetable was deleted on another device. The lesson was not saved.");

        // "Tap to add", the subject, Save: the lesson shows and is stored under the active
        // timetable, and B gets it with its timetable.
        const auto saveLesson = [&](const QString &subject) {
            app.tap(app.waitForText(QStringLiteral("Tap to add")));
            QVERIFY2(app.waitForText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
            app.tap(QStringLiteral("lessonSubjectField"));
            app.tap(subject);
            app.tap(QStringLiteral("Save timetable"));
            app.declineReviewQuestionIfAsked();
            QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty() && app.showsText(subject); }), qPrintable(onScreen(app)));
            QCOMPARE(count(app.db(), timetables), 1);
            QCOMPARE(count(app.db(), lessons), 1);
            QCOMPARE(count(app.db(), lessonsOfTheActive.arg(subject)), 1);
            QVERIFY2(app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0; }),
                "device A did not upload the lesson");
            QVERIFY2(quillora::test::waitUntil([&] {
                return onB(timetables) == 1 && onB(lessonsOfTheActive.arg(subject)) == 1 && onB(lessons) == 1;
            }),
                "device B did not get the lesson and its timetable");
        };
        // B deletes every timetable; the deletion reaches A.
        const auto deleteOnB = [&] {
            onDeviceB(*b, [](LocalDatabaseService &s) { s.deleteAllTimetables(); });
            await(b->engine().tick());
            QVERIFY2(app.waitFor([&] { return count(app.db(), timetables) == 0 && count(app.db(), lessons) == 0; }),
                "the deletion did not reach device A");
        };
        // The empty state: no lesson rows, no sheet from the "+"; its button makes a timetable,
        // and a lesson is saved in it.
        const auto emptyStateThenANewTimetable = [&](const QString &subject) {
            QVERIFY2(app.waitForText(QStringLiteral("No timetable found")), qPrintable(onScreen(app)));
            QVERIFY2(!app.showsText(QStringLiteral("Tap to add")), qPrintable(onScreen(app)));
            app.tap(QStringLiteral("addButton"));
            QVERIFY2(app.openPopups().isEmpty() && app.showsText(QStringLiteral("No timetable found")), qPrintable(onScreen(app)));
            QCOMPARE(count(app.db(), timetables), 0);
            app.tap(QStringLiteral("Create timetable"));
            QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("No timetable found")); }), qPrintable(onScreen(app)));
            saveLesson(subject);
        };

        app.tap(QStringLiteral("Schedule"));
        saveLesson(QStringLiteral("Art"));
        if (QTest::currentTestFailed())
            return;

        // The page open: B deletes the timetable.
        deleteOnB();
        if (QTest::currentTestFailed())
            return;
        emptyStateThenANewTimetable(QStringLiteral("Math"));
        if (QTest::currentTestFailed())
            return;

        // A new lesson's sheet open, a subject picked: B deletes the timetable. Save stores
        // nothing and says why; after Cancel the page shows its empty state.
        app.tap(app.waitForText(QStringLiteral("Tap to add")));
        QVERIFY2(app.waitForText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("lessonSubjectField"));
        app.tap(QStringLiteral("Art"));
        deleteOnB();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(app.showsText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Save timetable"));
        QVERIFY2(app.waitForText(timetableGone), qPrintable(onScreen(app)));
        QVERIFY2(app.showsText(QStringLiteral("Add lesson")), qPrintable(onScreen(app)));
        QCOMPARE(count(app.db(), lessons), 0);
        QCOMPARE(count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox WHERE entityType = 'timetable_hours'")), 0);
        app.tap(QStringLiteral("Cancel"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        emptyStateThenANewTimetable(QStringLiteral("History"));
    }

    // A has a grade's sheet open while B deletes the grade, then the student saves a new note.
    // When the deletion has reached A, A asks whether to save the changes as a new grade and does;
    // when A could not hear of it (offline), the save goes through and, back online, the grade is
    // back whole with the note. Either way the grade and its note end on both devices and in the
    // cloud, once.
    void aGradeDeletedElsewhereWhileItsSheetIsOpen_data()
    {
        QTest::addColumn<bool>("offline");
        QTest::newRow("the deletion reached A") << false;
        QTest::newRow("A offline") << true;
    }

    void aGradeDeletedElsewhereWhileItsSheetIsOpen()
    {
        QFETCH(bool, offline);
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        std::optional<DeviceB> pair = linkAThenStartB(app);
        if (!pair)
            return;
        const QString uid = Cloud::app().auth().currentUser()->uid;
        const QString outbox = QStringLiteral("SELECT COUNT(*) FROM sync_outbox");
        std::unique_ptr<SimDevice> &b = pair->device;

        // B: the school year and a 7 in Math.
        const qint64 gradeId = onDeviceB(*b, [&](LocalDatabaseService &s) {
            insertSchoolYear(s);
            Vote grade;
            for (const QVariantMap &subject : s.getSubjects()) {
                if (subject.value("subject").toString() == QLatin1String("Math"))
                    grade.subjectId = subject.value("id").toLongLong();
            }
            if (grade.subjectId == 0)
                return qint64(0);
            grade.category = QStringLiteral("scritto");
            grade.vote = 7;
            grade.date = QDateTime(app.now().date(), QTime(0, 0));
            return s.insertVote(grade);
        });
        QVERIFY2(gradeId > 0, "device B has no Math");
        await(b->engine().tick());
        const QString grades = QStringLiteral("SELECT COUNT(*) FROM votes WHERE deletedAt IS NULL");
        QVERIFY2(app.waitFor([&] { return count(app.db(), grades) == 1; }), "device A did not get the grade");

        // A opens the grade's sheet from its subject's sheet.
        app.tap(QStringLiteral("Grades"));
        app.tap(app.waitForText(QStringLiteral("Math")));
        app.tap(app.waitForName(QStringLiteral("gradeAccentBar")));
        QVERIFY2(app.waitForName(QStringLiteral("notesField")), qPrintable(onScreen(app)));
        if (offline)
            app.setOffline(true);

        // B deletes it.
        onDeviceB(*b, [&](LocalDatabaseService &s) { s.deleteVote(gradeId); });
        await(b->engine().tick());
        const auto cloudGrades = [&] {
            auto admin = app.cloud()->createAdminDocuments();
            QStringList out;
            for (const auto &doc : await(admin->query(CloudQuery(QStringLiteral("users/") + uid + QStringLiteral("/votes")))).documents)
                out << QString::number(doc.data.value("vote").toDouble()) + QLatin1Char('|') + doc.data.value("notes").toString();
            return out;
        };
        QCOMPARE(cloudGrades(), QStringList());
        if (!offline)
            QVERIFY2(app.waitFor([&] { return count(app.db(), grades) == 0; }), "device A did not hear of the deletion");

        // The student adds a note and saves.
        const QString note = QStringLiteral("Retake on Friday");
        app.typeInto(app.byName(QStringLiteral("notesField")), note);
        app.tap(QStringLiteral("saveButton"));
        if (!offline) {
            QVERIFY2(app.waitForText(QStringLiteral("Save as new")), qPrintable(onScreen(app)));
            app.tap(QStringLiteral("Save as new"));
        }
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("notesField")); }), qPrintable(onScreen(app)));
        if (offline) {
            app.setOffline(false);
            app.advanceClock(60'000); // past the retry back-off of the upload that failed offline
        }

        const QString kept = QStringLiteral("SELECT COUNT(*) FROM votes WHERE deletedAt IS NULL AND vote = 7 AND notes = 'Retake on Friday'");
        const auto onB = [&] { return onDeviceB(*b, [&](LocalDatabaseService &s) { return count(s.database(), kept); }); };
        QVERIFY2(app.waitFor([&] { return count(app.db(), outbox) == 0 && count(app.db(), kept) == 1 && count(app.db(), grades) == 1; }),
            "device A did not keep and upload the grade with its note");
        QCOMPARE(cloudGrades(), QStringList{QStringLiteral("7|") + note});
        QVERIFY2(quillora::test::waitUntil([&] { return onB() == 1; }), "device B did not get the grade with its note");
        QCOMPARE(onDeviceB(*b, [&](LocalDatabaseService &s) { return count(s.database(), grades); }), qint64(1));
    }

    void oneSchoolYearPerAccount()
    {
        WalkApp::Options options;
        options.now = QDateTime(QDate(2026, 9, 10), QTime(9, 30), QTimeZone("Europe/Rome"));
        WalkApp app(options);
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        linkAccount(app);
        if (QTest::currentTestFailed())
            return;
        const QString uid = Cloud::app().auth().currentUser()->uid;
        QVERIFY2(app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0; }),
            "device A did not upload its records");

        // The account's periods become last year's only: the school year 2025/2026, over in June.
        // Device B's folder is a copy of A's as it is now.
        const QString folderA = app.dataDir();
        const QString folderB = QFileInfo(folderA).dir().filePath(QStringLiteral("device-b"));
        app.restart([&] {
            LocalDatabaseService &store = LocalDatabaseService::instance();
            for (const ScholasticPeriod &period : store.getScholasticPeriods(true))
                store.deleteScholasticPeriod(*period.id);
            ScholasticPeriod lastYear;
            lastYear.name = QStringLiteral("School year 2025/2026");
            lastYear.from = QDateTime(QDate(2025, 9, 1), QTime(0, 0));
            lastYear.to = QDateTime(QDate(2026, 6, 30), QTime(0, 0));
            lastYear.gradeSystem = GradeSystem::decimal10;
            store.insertScholasticPeriod(lastYear);
            store.close();
            copyFolder(folderA, folderB);
        });

        // A is asked once its sync has brought the account's periods, and accepts.
        QVERIFY2(app.waitForText(QStringLiteral("New School Year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Create new periods"));
        QVERIFY2(app.waitFor([&] { return count(app.db(), kNewSemesters) == 2; }), qPrintable(onScreen(app)));
        QVERIFY2(app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0; }),
            "device A did not upload the new school year");
        const auto cloudSemesters = [&] {
            auto admin = app.cloud()->createAdminDocuments();
            const auto docs = await(admin->query(CloudQuery(QStringLiteral("users/") + uid + QStringLiteral("/periods")))).documents;
            int semesters = 0;
            for (const auto &doc : docs)
                semesters += doc.data.value("name").toString().endsWith(QLatin1String("Semester 2026/2027")) ? 1 : 0;
            return semesters;
        };
        QCOMPARE(cloudSemesters(), 2);

        // B starts afterwards with last year's periods. Were it to ask, the student accepts: still
        // no second set.
        app.startOnFolder(folderB);
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        QVERIFY2(app.waitFor([&] {
            if (app.showsText(QStringLiteral("New School Year")))
                app.tap(QStringLiteral("Create new periods"));
            return count(app.db(), kNewSemesters) >= 2 && count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0;
        }),
            qPrintable(onScreen(app)));
        if (app.waitForText(QStringLiteral("New School Year"), 2000))
            app.tap(QStringLiteral("Create new periods"));
        quillora::test::letListenersCatchUp();
        QVERIFY2(app.waitFor([&] { return count(app.db(), QStringLiteral("SELECT COUNT(*) FROM sync_outbox")) == 0; }),
            "device B did not settle");
        QCOMPARE(count(app.db(), kNewSemesters), 2);
        QCOMPARE(cloudSemesters(), 2);

        // A again: the one set.
        app.startOnFolder(folderA);
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        quillora::test::letListenersCatchUp();
        QCOMPARE(count(app.db(), kNewSemesters), 2);
        QVERIFY(!app.showsText(QStringLiteral("New School Year")));
    }
};

QTEST_MAIN(TwoDevicesWalk)
#include "tst_two_devices.moc"

// Data the sync engine cannot trust. Cloud documents with values no device of this app writes, as
// another device of the account can write them (a time stamped in the future, timestamps, ids and
// dates at the ends of the 64-bit range): none of them may stop a collection's sync or crash the
// device that pulls them. A local database that cannot be read: the device starts again with a
// new one and takes the account's records back.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "platform/prefs/preferences.h"
#include "services/attachments/attachment_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/firestore/firestore_service.h"
#include "services/sync/pulled_documents.h"
#include "services/sync/scholastic_year_manager.h"
#include "services/sync/sync_state_reset.h"
#include "utils/value_readers.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <limits>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QString kEmail = QStringLiteral("ana@example.com");
const QString kPassword = QStringLiteral("s3cret-pass");
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

QVariant stamp(const CloudTimestamp &at)
{
    return QVariant::fromValue(at);
}

// 2100-01-01, far after the cloud's time.
const CloudTimestamp kYear2100 = CloudTimestamp::fromMillisecondsSinceEpoch(4'102'444'800'000);
const CloudTimestamp kHugeStamp(qint64(1) << 62, 0);

// The warnings of the app's own categories logged while one lives; every message still reaches
// the handler before it (the test's own).
class AppWarnings {
public:
    AppWarnings()
    {
        s_lines.clear();
        s_previous = qInstallMessageHandler(&AppWarnings::handle);
    }
    ~AppWarnings() { qInstallMessageHandler(s_previous); }
    AppWarnings(const AppWarnings &) = delete;
    AppWarnings &operator=(const AppWarnings &) = delete;

    const QStringList &lines() const { return s_lines; }
    bool any(const QString &pattern) const
    {
        const QRegularExpression re(pattern);
        return std::any_of(s_lines.cbegin(), s_lines.cend(), [&re](const QString &line) { return re.match(line).hasMatch(); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtWarningMsg && context.category && QByteArray(context.category).startsWith("quillora."))
            s_lines.append(message);
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

class TestSyncBadData : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    std::shared_ptr<LocalCloud> m_cloud;
    std::unique_ptr<CloudApp> m_appB;
    std::unique_ptr<SimDevice> a;
    QString m_uid;
    qint64 m_periodId = 0;

    QString path(const QString &rest) const { return "users/" + m_uid + "/" + rest; }
    // Written as another device of the account writes: any value it likes.
    void writeAsOtherDevice(const QString &collection, const QString &id, QVariantMap data)
    {
        // A tombstone names its record by its place; its body may leave the remote id out.
        if (!data.contains("remoteId") && collection != "deletions")
            data.insert("remoteId", id);
        if (!data.contains("updatedAt"))
            data.insert("updatedAt", CloudFieldValue::serverTimestamp());
        await(m_appB->documents().set(path(collection + "/" + id), data));
    }
    QStringList remoteIdsOnA(const QString &table)
    {
        QStringList ids;
        for (const QVariantMap &row : sql::select(a->db(), "SELECT remoteId FROM " + table + " WHERE remoteId IS NOT NULL"))
            ids << row.value("remoteId").toString();
        return ids;
    }
    // Stores bytes as the document at docPath straight into the cloud's file, with the change its
    // live queries look for: bytes no write of the cloud makes (a damaged file, another writer).
    void storeBytes(const QString &docPath, const QByteArray &bytes)
    {
        const QString collection = docPath.left(docPath.lastIndexOf('/'));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damaging");
            db.setDatabaseName(m_cloud->folder() + "/cloud.sqlite");
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=5000");
            QVERIFY(db.open());
            QSqlQuery change(db);
            QVERIFY(change.prepare("INSERT INTO changes (collection, path, commit_time) VALUES (?, ?, ?)"));
            change.addBindValue(collection);
            change.addBindValue(docPath);
            change.addBindValue(QDateTime::currentMSecsSinceEpoch() * 1000);
            QVERIFY(change.exec());
            QSqlQuery document(db);
            QVERIFY(document.prepare("INSERT INTO documents (path, collection, id, data, change_seq) VALUES (?, ?, ?, ?, ?) "
                                     "ON CONFLICT (path) DO UPDATE SET data = excluded.data, change_seq = excluded.change_seq"));
            document.addBindValue(docPath);
            document.addBindValue(collection);
            document.addBindValue(docPath.mid(collection.size() + 1));
            document.addBindValue(bytes);
            document.addBindValue(change.lastInsertId());
            QVERIFY(document.exec());
            db.close();
        }
        QSqlDatabase::removeDatabase("damaging");
    }
    // Ticks A with its back-off clock moved on, so that a listener set to retry opens again.
    bool tickUntil(const std::function<bool()> &done)
    {
        for (int round = 0; round < 40 && !done(); ++round) {
            a->nowMs += 6000;
            await(a->engine().tick());
            letListenersCatchUp(100);
        }
        return done();
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        // The case of damaged documents writes bytes into the store's file, as no write of the
        // cloud makes them: its cloud is kept in a folder.
        if (QByteArray(QTest::currentTestFunction()) == "damagedDocumentsAreRefused"
            || QByteArray(QTest::currentTestFunction()) == "unreadableDocumentsHoldNoWrite")
            options.folder = m_store->path() + "/cloud";
        options.pollInterval = std::chrono::milliseconds(20);
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud);
        m_uid = await(Cloud::app().auth().signInAnonymously()).uid;
        await(Cloud::app().auth().linkWithEmailAndPassword(kEmail, kPassword));
        m_appB = m_cloud->createApp("device-b");
        QCOMPARE(await(m_appB->auth().signInWithEmailAndPassword(kEmail, kPassword)).uid, m_uid);
        a = std::make_unique<SimDevice>(Cloud::app(), QString());
        ScholasticPeriod year;
        year.name = "Year";
        year.from = QDateTime::currentDateTime().addDays(-60);
        year.to = QDateTime::currentDateTime().addDays(200);
        m_periodId = a->use().insertScholasticPeriod(year);
    }

    void cleanup()
    {
        a.reset();
        letListenersCatchUp(50);
        LocalDatabaseService::instance().close();
        m_appB.reset();
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        m_store.reset();
    }

    void futureStampDoesNotHoldBackLaterChanges_data()
    {
        QTest::addColumn<bool>("alreadyStuck");
        QTest::newRow("a future-stamped document arrives") << false;
        // A device that took such a time as its position before: it reads the scope again.
        QTest::newRow("the stored position is in the future") << true;
    }

    void futureStampDoesNotHoldBackLaterChanges()
    {
        QFETCH(bool, alreadyStuck);
        const QString position = SyncEngine::positionKey("root", "subjects");
        if (alreadyStuck) {
            a->prefs.setString(SyncEngine::kPositionsUidKey, m_uid);
            a->prefs.setInt(position, kYear2100.millisecondsSinceEpoch());
        }
        writeAsOtherDevice("subjects", "early", {{"subject", "Latin"}, {"color", 0xFF112233}});
        await(a->engine().start());
        if (!alreadyStuck) {
            QVERIFY(tickUntil([&] { return remoteIdsOnA("subjects").contains("early"); }));
            writeAsOtherDevice("subjects", "future", {{"subject", "Astrology"}, {"color", 0xFF445566}, {"updatedAt", stamp(kYear2100)}});
            letListenersCatchUp(300);
            QVERIFY(!remoteIdsOnA("subjects").contains("future"));
            // The next start opens the listener from the stored position.
            a->engine().stop();
            await(a->engine().start());
        }
        writeAsOtherDevice("subjects", "later", {{"subject", "Music"}, {"color", 0xFF778899}});
        QVERIFY(tickUntil([&] { return remoteIdsOnA("subjects").contains("later"); }));
        QVERIFY(remoteIdsOnA("subjects").contains("early"));
        QVERIFY(!remoteIdsOnA("subjects").contains("future"));
        QVERIFY(a->prefs.getInt(position) < kYear2100.millisecondsSinceEpoch());
    }

    void valuesOutOfRangeMakeOnlyTheirDocumentUnusable_data()
    {
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QVariantMap>("crafted");
        const QVariantMap event{{"category", "homework"}, {"title", "crafted"}, {"date", QDateTime::currentMSecsSinceEpoch()}};
        const QVariantMap vote{{"subjectId", 1}, {"category", "scritto"}, {"vote", 7.5}, {"date", QDateTime::currentMSecsSinceEpoch()}};
        const QVariantMap term{{"name", "Term"}, {"from", QDateTime::currentMSecsSinceEpoch()},
            {"to", QDateTime::currentMSecsSinceEpoch() + 86'400'000}};
        const auto with = [](QVariantMap base, const QString &key, const QVariant &value) {
            base.insert(key, value);
            return base;
        };
        QTest::newRow("event id at the top of the range") << "events" << "diary" << with(event, "id", kMax);
        QTest::newRow("event date at the bottom of the range") << "events" << "diary" << with(event, "date", kMin);
        QTest::newRow("event reminder of 2^62 seconds") << "events" << "diary" << with(event, "localNotification", stamp(kHugeStamp));
        QTest::newRow("event lasting 2^63 minutes") << "events" << "diary" << with(event, "duration", kMax);
        QTest::newRow("grade date at the top of the range") << "votes" << "votes" << with(vote, "date", kMax);
        QTest::newRow("grade of a subject id beyond the range") << "votes" << "votes" << with(vote, "subjectId", kMax);
        QTest::newRow("period starting at the bottom of the range") << "periods" << "scholastic_periods" << with(term, "from", kMin);
        QTest::newRow("subject stamped 2^62 seconds") << "subjects" << "subjects"
                                                      << QVariantMap{{"subject", "Void"}, {"color", 1}, {"updatedAt", stamp(kHugeStamp)}};
        QTest::newRow("subject created 2^62 seconds") << "subjects" << "subjects"
                                                      << QVariantMap{{"subject", "Void"}, {"color", 1}, {"createdAt", stamp(kHugeStamp)}};
        // Its remote id names the document its local changes go to: it has to be a document id.
        QTest::newRow("event remote id a path") << "events" << "diary" << with(event, "remoteId", "../../etc");
        QTest::newRow("event remote id 1e300") << "events" << "diary" << with(event, "remoteId", 1e300);
        QTest::newRow("event remote id -1e300") << "events" << "diary" << with(event, "remoteId", -1e300);
        QTest::newRow("grade remote id 2.5") << "votes" << "votes" << with(vote, "remoteId", 2.5);
    }

    void valuesOutOfRangeMakeOnlyTheirDocumentUnusable()
    {
        QFETCH(QString, collection);
        QFETCH(QString, table);
        QFETCH(QVariantMap, crafted);
        if (collection == "events" || collection == "votes")
            crafted.insert("periodId", m_periodId);
        writeAsOtherDevice(collection, "crafted", crafted);
        // A sound document of the same collection, committed after the crafted one.
        QVariantMap sound = crafted;
        for (const char *key : {"id", "remoteId", "duration", "localNotification", "updatedAt", "createdAt"})
            sound.remove(key);
        for (const char *key : {"date", "from"}) {
            if (sound.contains(key))
                sound.insert(key, QDateTime::currentMSecsSinceEpoch());
        }
        if (sound.contains("subjectId"))
            sound.insert("subjectId", 1);
        writeAsOtherDevice(collection, "sound", sound);

        const qint64 rowsBefore = countRows(a->db(), table);
        await(a->engine().start());
        QVERIFY(tickUntil([&] { return remoteIdsOnA(table).contains("sound"); }));
        QVERIFY(!remoteIdsOnA(table).contains("crafted"));
        // The account holds subjects: the starting list this device seeded by itself goes.
        QCOMPARE(countRows(a->db(), table), table == "subjects" ? 1 : rowsBefore + 1);

        // The device goes on: new records, the reminders of its events, a restart of its sync.
        LocalDatabaseService &store = a->use();
        EventDiary homework;
        homework.category = "homework";
        homework.title = "after";
        homework.date = QDateTime::currentDateTime();
        QVERIFY(store.insertEvent(homework) > 0);
        for (const EventDiary &event : store.getEventsByDateRange(QDateTime::currentDateTime().addYears(-1),
                 QDateTime::currentDateTime().addYears(1)))
            (void)event.localNotificationDate();
        a->engine().stop();
        await(a->engine().start());
        writeAsOtherDevice(collection, "after-restart", sound);
        QVERIFY(tickUntil([&] { return remoteIdsOnA(table).contains("after-restart"); }));
    }

    // The student's own attachment, not uploaded yet, is its only copy. Attachment records from
    // the cloud that name it (for another event, under another record), or a type the app never
    // attaches, are refused, and their tombstones delete nothing of it; neither does the tombstone
    // of such a record stored before these checks.
    void attachmentRecordsNameOnlyTheirOwnFiles_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<bool>("storedBefore");
        QTest::newRow("another event's file") << "ev2" << "ev1/1_own.pdf" << false;
        QTest::newRow("the file under another record") << "ev1" << "ev1/1_own.pdf" << false;
        QTest::newRow("a type never attached") << "ev1" << "ev1/run.desktop" << false;
        QTest::newRow("the folder of picked files") << "_staging" << "_staging/1_own.pdf" << false;
        QTest::newRow("another event's file, stored before") << "ev2" << "ev1/1_own.pdf" << true;
    }

    void attachmentRecordsNameOnlyTheirOwnFiles()
    {
        QFETCH(QString, event);
        QFETCH(QString, relativePath);
        QFETCH(bool, storedBefore);
        LocalDatabaseService &store = a->use();
        store.setAttachmentRemovedRemotelyHook(&AttachmentService::removeLocalFileOfRemoteDelete);
        EventAttachment own;
        own.eventRemoteId = "ev1";
        own.fileName = "essay.pdf";
        own.relativePath = "ev1/1_own.pdf";
        own.mimeType = "application/pdf";
        own.sizeBytes = 5;
        store.insertAttachment(own);
        const QString root = Paths::documentsDir() + "/attachments/root/";
        const QString ownFile = root + "ev1/1_own.pdf";
        const QString stagedFile = root + "_staging/1_own.pdf";
        for (const QString &file : {ownFile, stagedFile}) {
            QDir().mkpath(QFileInfo(file).absolutePath());
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("only copy");
        }
        const QVariantMap crafted{{"eventRemoteId", event}, {"fileName", "notes.pdf"}, {"relativePath", relativePath},
            {"mimeType", "application/pdf"}, {"sizeBytes", 5}};
        if (storedBefore) {
            QVariantMap row = crafted;
            row.insert("remoteId", "crafted");
            sql::insert(a->db(), "event_attachments", row);
        } else {
            writeAsOtherDevice("event_attachments", "crafted", crafted);
        }
        writeAsOtherDevice("event_attachments", "sound", {{"eventRemoteId", "ev3"}, {"fileName", "scan.png"},
            {"relativePath", "ev3/2_scan.png"}, {"mimeType", "image/png"}, {"sizeBytes", 5}});
        await(a->engine().start());
        QVERIFY(tickUntil([&] { return remoteIdsOnA("event_attachments").contains("sound"); }));
        QCOMPARE(remoteIdsOnA("event_attachments").contains("crafted"), storedBefore);

        const QString tombstone = path("deletions/event_attachments_crafted");
        await(m_appB->documents().set(tombstone,
            {{"entityType", "event_attachments"}, {"remoteId", "crafted"}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        const qint64 deletedAt =
            await(m_appB->documents().get(tombstone)).data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch();
        QVERIFY(tickUntil([&] { return a->prefs.getInt(SyncEngine::positionKey("root", "deletions")) >= deletedAt; }));
        store.setAttachmentRemovedRemotelyHook({});
        for (const QString &file : {ownFile, stagedFile})
            QVERIFY2(QFile::exists(file), qPrintable(file));
        QCOMPARE(countRows(a->db(), "event_attachments WHERE relativePath = 'ev1/1_own.pdf' AND deletedAt IS NULL"), 1);
    }

    // Documents whose values have the right types but no meaning: a period that ends before it
    // starts, a lesson outside the week, tombstones that name no record. Each is skipped with a
    // line saying why; the sound ones next to them are stored without one.
    void documentsAreCheckedForMeaning_data()
    {
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QVariantMap>("crafted");
        QTest::addColumn<QString>("rows"); // where to count what the crafted document left
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("logged"); // the line expected; empty: no warning at all
        const qint64 day = QDateTime(QDate::currentDate(), QTime(0, 0)).toMSecsSinceEpoch();
        const QString period = "scholastic_periods WHERE remoteId = 'crafted'";
        const QString cell = "timetable_hours WHERE remoteId = 'crafted'";
        // The subject every tombstone below names, stored here before.
        const QString doomed = "subjects WHERE remoteId = 'doomed'";

        QTest::newRow("period ending before it starts") << "periods" << QVariantMap{{"from", 5}, {"to", -5}} << period << 0
                                                        << "non valido \\(periods\\): campo \"to\"";
        QTest::newRow("period of one day") << "periods" << QVariantMap{{"name", "Exam day"}, {"from", day}, {"to", day}}
                                           << period << 1 << "";
        QTest::newRow("lesson on day -1 at hour 10^12") << "timetable_hours"
                                                        << QVariantMap{{"timetableId", 1}, {"day", -1}, {"hour", qint64(1'000'000'000'000)}}
                                                        << cell << 0 << "cella d'orario crafted scartata, giorno o ora fuori";
        QTest::newRow("lesson on day 8") << "timetable_hours" << QVariantMap{{"timetableId", 1}, {"day", 8}, {"hour", 1}} << cell
                                         << 0 << "cella d'orario crafted scartata, giorno o ora fuori";
        QTest::newRow("lesson at hour 0") << "timetable_hours" << QVariantMap{{"timetableId", 1}, {"day", 1}, {"hour", 0}} << cell
                                          << 0 << "cella d'orario crafted scartata, giorno o ora fuori";
        QTest::newRow("lesson day as text") << "timetable_hours" << QVariantMap{{"timetableId", 1}, {"day", "2"}, {"hour", 1}}
                                            << cell << 0 << "cella d'orario scartata, timetableId, day o hour non interi";
        QTest::newRow("lesson in the last slot of the week") << "timetable_hours"
                                                             << QVariantMap{{"timetableId", 1}, {"day", 7}, {"hour", TimetableHour::kLastHour}}
                                                             << cell << 1 << "";
        // Every tombstone below lies at deletions/subjects_doomed: its place names the subject.
        QTest::newRow("tombstone of remote id ..") << "deletions" << QVariantMap{{"entityType", "subjects"}, {"remoteId", ".."}}
                                                   << doomed << 1 << "documento subjects_doomed scartato, remoteId non";
        QTest::newRow("tombstone of a list of remote ids") << "deletions"
                                                           << QVariantMap{{"entityType", "subjects"}, {"remoteId", QVariantList{"doomed"}}}
                                                           << doomed << 1 << "documento subjects_doomed scartato, remoteId non";
        QTest::newRow("tombstone of entity type 5") << "deletions" << QVariantMap{{"entityType", 5}, {"remoteId", "doomed"}}
                                                    << doomed << 1 << "documento subjects_doomed scartato, entityType non";
        QTest::newRow("tombstone of the subject") << "deletions" << QVariantMap{{"entityType", "subjects"}, {"remoteId", "doomed"}}
                                                  << doomed << 0 << "";
        QTest::newRow("tombstone naming the subject by its place alone") << "deletions" << QVariantMap{{"entityType", "subjects"}}
                                                                         << doomed << 0 << "";
        // The body names a record the place does not: neither is deleted.
        QTest::newRow("tombstone whose body names a grade") << "deletions" << QVariantMap{{"entityType", "votes"}, {"remoteId", "7100"}}
                                                            << "votes WHERE remoteId = '7100'" << 1
                                                            << "documento subjects_doomed scartato, entityType diverso";
        QTest::newRow("tombstone whose body names grade 7100 as a number") << "deletions"
                                                                           << QVariantMap{{"entityType", "votes"}, {"remoteId", 7100}}
                                                                           << "votes WHERE remoteId = '7100'" << 1
                                                                           << "documento subjects_doomed scartato, entityType diverso";
        QTest::newRow("tombstone whose body names another subject") << "deletions"
                                                                    << QVariantMap{{"entityType", "subjects"}, {"remoteId", "kept"}}
                                                                    << "subjects WHERE remoteId IN ('doomed', 'kept')" << 2
                                                                    << "documento subjects_doomed scartato, remoteId diverso";
        // The cloud's range query on "updatedAt" never delivers it: nothing reaches the device.
        QTest::newRow("event stamped with a text") << "events"
                                                   << QVariantMap{{"category", "homework"}, {"title", "crafted"}, {"date", day},
                                                          {"updatedAt", "2024-05-01T10:00:00Z"}}
                                                   << "diary WHERE remoteId = 'crafted'" << 0 << "";
    }

    void documentsAreCheckedForMeaning()
    {
        QFETCH(QString, collection);
        QFETCH(QVariantMap, crafted);
        QFETCH(QString, rows);
        QFETCH(int, count);
        QFETCH(QString, logged);
        QVERIFY(a->use().upsertSubjectFromRemote({{"remoteId", "doomed"}, {"subject", "Latin"}, {"color", 0xFF112233}}));
        QVERIFY(a->use().upsertSubjectFromRemote({{"remoteId", "kept"}, {"subject", "Greek"}, {"color", 0xFF445566}}));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // Grade 7100, live in the cloud before any tombstone below is written.
        const QVariant greek = sql::scalar(a->db(), "SELECT id FROM subjects WHERE remoteId = 'kept'").value_or(QVariant());
        writeAsOtherDevice("votes", "7100", {{"id", 7100}, {"subjectId", greek}, {"category", "scritto"}, {"vote", 8.0},
            {"date", now}, {"periodId", m_periodId}});
        const QString gradeScope = "votes_" + QString::number(m_periodId);
        const qint64 gradeAt =
            await(m_appB->documents().get(path("votes/7100"))).data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch();
        QVariantMap sound;
        QString scope = collection;
        // A tombstone's place is "<collection>_<remote id>".
        QString craftedId = "crafted";
        QString soundId = "sound";
        if (collection == "periods") {
            sound = {{"name", "Later term"}, {"from", now}, {"to", now + 86'400'000}};
        } else if (collection == "timetable_hours") {
            sound = {{"timetableId", 1}, {"day", 1}, {"hour", 1}};
        } else if (collection == "deletions") {
            sound = {{"entityType", "subjects"}, {"remoteId", "nobody"}};
            craftedId = "subjects_doomed";
            soundId = "subjects_nobody";
        } else {
            crafted.insert("periodId", m_periodId);
            sound = {{"category", "homework"}, {"title", "sound"}, {"date", now}, {"periodId", m_periodId}};
            scope = "events_" + QString::number(m_periodId);
        }

        AppWarnings warnings;
        writeAsOtherDevice(collection, craftedId, crafted);
        // Committed after the crafted one: once the device's position has passed it, the crafted
        // document has been read too.
        writeAsOtherDevice(collection, soundId, sound);
        const qint64 soundAt =
            await(m_appB->documents().get(path(collection + "/" + soundId))).data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch();
        await(a->engine().start());
        QVERIFY(tickUntil([&] {
            return a->prefs.getInt(SyncEngine::positionKey("root", scope)) >= soundAt
                && a->prefs.getInt(SyncEngine::positionKey("root", gradeScope)) >= gradeAt;
        }));

        QCOMPARE(countRows(a->db(), rows), count);
        if (logged.isEmpty())
            QVERIFY2(warnings.lines().isEmpty(), qPrintable(warnings.lines().join('\n')));
        else
            QVERIFY2(warnings.any(logged), qPrintable(warnings.lines().join('\n')));
    }

    // Stored bytes that do not decode as a document (cut short, a string claiming more bytes than
    // there are, a top level that is not a map) in each kind of collection the app reads, and the
    // account's own document: the device refuses them with a line, at a start and while running,
    // and a sound document written beside them arrives.
    void damagedDocumentsAreRefused_data()
    {
        QTest::addColumn<QString>("place"); // under the account; empty: the account's own document
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray text64 = QByteArray::fromHex("7BFFFFFFFFFFFFFFFF");
        const QByteArray text31 = QByteArray::fromHex("7A7FFFFFFF");
        const QByteArray bytes64 = QByteArray::fromHex("5BFFFFFFFFFFFFFFFF");
        // {"title": "x", "notes": <a string of 2^64-1 bytes>}
        const QByteArray nestedText = QByteArray::fromHex("A2657469746C656178656E6F7465737BFFFFFFFFFFFFFFFF");
        // A map of two pairs that ends after its first key.
        const QByteArray cutMap = QByteArray::fromHex("A2657469746C65");
        const QByteArray list = QByteArray::fromHex("820102");
        const QByteArray number = QByteArray::fromHex("1A00010000");
        QTest::newRow("event: text of 2^64-1 bytes") << "events/4242" << text64;
        QTest::newRow("event: text of 2^31-1 bytes") << "events/4242" << text31;
        QTest::newRow("event: byte string of 2^64-1 bytes") << "events/4242" << bytes64;
        QTest::newRow("event: a field's text past the end") << "events/4242" << nestedText;
        QTest::newRow("event: map cut short") << "events/4242" << cutMap;
        QTest::newRow("event: a list") << "events/4242" << list;
        QTest::newRow("profile: text of 2^64-1 bytes") << "profiles/p_4242" << text64;
        QTest::newRow("profile: map cut short") << "profiles/p_4242" << cutMap;
        QTest::newRow("profile: a number") << "profiles/p_4242" << number;
        QTest::newRow("tombstone: byte string of 2^64-1 bytes") << "deletions/subjects_4242" << bytes64;
        QTest::newRow("tombstone: a list") << "deletions/subjects_4242" << list;
        QTest::newRow("account: text of 2^64-1 bytes") << "" << text64;
        QTest::newRow("account: text of 2^31-1 bytes") << "" << text31;
        QTest::newRow("account: map cut short") << "" << cutMap;
    }

    void damagedDocumentsAreRefused()
    {
        QFETCH(QString, place);
        QFETCH(QByteArray, bytes);
        const QString collection = place.isEmpty() ? QString("events") : place.section('/', 0, 0);
        // A sound document of the same collection, and how it shows on the device once it arrived.
        const auto writeSound = [&](int n) {
            const QString name = "sound" + QString::number(n);
            if (collection == "profiles") {
                const QString id = "p_176570000000" + QString::number(n);
                await(m_appB->documents().set(path("profiles/" + id), {{"id", id}, {"remoteId", id}, {"name", name},
                    {"setupComplete", true}, {"createdAt", qint64(1765700000000)}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
            } else if (collection == "deletions") {
                QVERIFY(a->use().upsertSubjectFromRemote({{"remoteId", name}, {"subject", name}, {"color", 0xFF112233}}));
                writeAsOtherDevice("deletions", "subjects_" + name, {{"entityType", "subjects"}, {"remoteId", name}});
            } else {
                writeAsOtherDevice("events", name, {{"category", "homework"}, {"title", name},
                    {"date", QDateTime::currentMSecsSinceEpoch()}, {"periodId", m_periodId}});
            }
        };
        const auto arrived = [&](int n) {
            const QString name = "sound" + QString::number(n);
            if (collection == "profiles")
                return a->registry().getProfile("p_176570000000" + QString::number(n)).has_value();
            if (collection == "deletions")
                return !remoteIdsOnA("subjects").contains(name);
            return remoteIdsOnA("diary").contains(name);
        };
        const QString damaged = place.isEmpty() ? "users/" + m_uid : path(place);
        AppWarnings warnings;

        // Stored before the start: the start reads it.
        storeBytes(damaged, bytes);
        writeSound(1);
        await(a->engine().start());
        QVERIFY(tickUntil([&] { return arrived(1); }));
        // The account's own document is read by the start's account checks.
        if (place.isEmpty())
            QVERIFY(!await(FirestoreService::instance().getUser(m_uid)).has_value());
        QVERIFY2(warnings.any("cannot be read"), qPrintable(warnings.lines().join('\n')));

        // Written again while the device runs, then a sound document beside it.
        storeBytes(damaged, bytes);
        writeSound(2);
        QVERIFY(tickUntil([&] { return arrived(2); }));

        // The next start reads it again.
        a->engine().stop();
        await(a->engine().start());
        writeSound(3);
        QVERIFY(tickUntil([&] { return arrived(3); }));
        if (place.isEmpty())
            QVERIFY(!await(FirestoreService::instance().getUser(m_uid)).has_value());
    }

    // A document this device cannot read (damaged bytes) that a write of the student's looks at
    // first: the parent of a new record, the record a delete or a change goes to. The look counts
    // it as absent, with a line; the write goes up (over the damaged bytes where it is theirs) and
    // leaves no outbox row behind.
    void unreadableDocumentsHoldNoWrite_data()
    {
        QTest::addColumn<QString>("damaged"); // the record whose document is damaged
        QTest::addColumn<QString>("write");   // the student's write after it
        QTest::newRow("grade under a damaged subject") << "subject" << "grade";
        QTest::newRow("lesson under a damaged subject") << "subject" << "lesson";
        QTest::newRow("lesson under a damaged timetable") << "timetable" << "lesson";
        QTest::newRow("attachment of a damaged event") << "event" << "attachment";
        QTest::newRow("delete of a damaged event") << "event" << "delete";
        QTest::newRow("delete of a damaged grade") << "grade" << "delete";
        QTest::newRow("delete of a damaged subject") << "subject" << "delete";
        QTest::newRow("delete of a damaged period") << "period" << "delete";
        QTest::newRow("delete of a damaged timetable") << "timetable" << "delete";
        QTest::newRow("delete of a damaged lesson") << "lesson" << "delete";
        QTest::newRow("delete of a damaged attachment") << "attachment" << "delete";
        QTest::newRow("change of a damaged grade") << "grade" << "change";
    }

    void unreadableDocumentsHoldNoWrite()
    {
        QFETCH(QString, damaged);
        QFETCH(QString, write);
        LocalDatabaseService &store = a->use();
        const qint64 subject = store.insertSubject({{"subject", "Math"}, {"color", qint64(0xFF3F51B5)}, {"weight", 1}});
        Timetable timetable;
        timetable.title = "Main";
        timetable.active = true;
        const qint64 timetableId = store.insertTimetable(timetable);
        const auto lesson = [&](int day, int hour) {
            TimetableHour cell;
            cell.timetableId = timetableId;
            cell.day = day;
            cell.hour = hour;
            cell.subjectId = subject;
            cell.teacher = "Rossi";
            store.insertOrUpdateTimetableHour(cell);
        };
        lesson(2, 3);
        EventDiary homework;
        homework.category = "homework";
        homework.title = "essay";
        homework.date = QDateTime::currentDateTime();
        const qint64 eventId = store.insertEvent(homework);
        const auto grade = [&] {
            Vote v;
            v.subjectId = subject;
            v.category = "scritto";
            v.vote = 7;
            v.date = QDateTime::currentDateTime().addDays(-1);
            return store.insertVote(v);
        };
        const qint64 gradeId = grade();
        const auto remoteIdOf = [&](const QString &table, qint64 id) {
            return sql::scalar(a->db(), "SELECT COALESCE(NULLIF(remoteId, ''), CAST(id AS TEXT)) FROM " + table + " WHERE id = ?", {id})
                ->toString();
        };
        const QString eventRemoteId = remoteIdOf("diary", eventId);
        const auto attach = [&](const QString &file) {
            EventAttachment att;
            att.eventRemoteId = eventRemoteId;
            att.fileName = file;
            att.relativePath = eventRemoteId + "/" + file;
            att.mimeType = "application/pdf";
            return store.insertAttachment(att);
        };
        const EventAttachment attachment = attach("notes.pdf");
        const QString attachmentRemoteId = remoteIdOf("event_attachments", *attachment.intId());
        struct Record {
            QString collection;
            QString remoteId;
        };
        const QHash<QString, Record> records{
            {"subject", {"subjects", remoteIdOf("subjects", subject)}},
            {"timetable", {"timetables", remoteIdOf("timetables", timetableId)}},
            {"lesson", {"timetable_hours", QString::number(timetableId) + "_2_3"}},
            {"event", {"events", eventRemoteId}},
            {"grade", {"votes", remoteIdOf("votes", gradeId)}},
            {"attachment", {"event_attachments", attachmentRemoteId}},
            {"period", {"periods", remoteIdOf("scholastic_periods", m_periodId)}},
        };
        const Record target = records.value(damaged);
        const QString damagedPath = path(target.collection + "/" + target.remoteId);
        const auto inCloud = [&](const QString &docPath) { return await(m_appB->documents().get(docPath)); };
        await(a->engine().start());
        QVERIFY(tickUntil([&] { return a->outboxSize() == 0; }));
        QVERIFY(inCloud(damagedPath).exists);

        AppWarnings warnings;
        storeBytes(damagedPath, QByteArray::fromHex("7A7FFFFFFF"));
        // What must stand in the cloud once the write went up.
        std::function<bool()> landed;
        if (write == "grade") {
            const QString written = path("votes/" + remoteIdOf("votes", grade()));
            landed = [&, written] { return inCloud(written).data.value("subjectId").toLongLong() == subject; };
        } else if (write == "lesson") {
            lesson(3, 1);
            const QString written = path("timetable_hours/" + QString::number(timetableId) + "_3_1");
            landed = [&, written] { return inCloud(written).data.value("subjectId").toLongLong() == subject; };
        } else if (write == "attachment") {
            const QString written = path("event_attachments/" + remoteIdOf("event_attachments", *attach("scan.pdf").intId()));
            landed = [&, written] { return inCloud(written).data.value("eventRemoteId").toString() == eventRemoteId; };
        } else if (write == "change") {
            Vote v = *store.getVote(gradeId);
            v.notes = "checked";
            store.updateVote(v);
            landed = [&] { return inCloud(damagedPath).data.value("notes").toString() == "checked"; };
        } else {
            if (damaged == "subject")
                store.deleteSubject(subject);
            else if (damaged == "timetable")
                store.deleteAllTimetables();
            else if (damaged == "lesson")
                store.deleteTimetableHour(2, 3);
            else if (damaged == "event")
                store.deleteEvent(QString::number(eventId));
            else if (damaged == "grade")
                store.deleteVote(gradeId);
            else if (damaged == "attachment")
                store.softDeleteAttachment(attachment);
            else
                store.deleteScholasticPeriod(m_periodId);
            const QString tombstone = path("deletions/" + target.collection + "_" + target.remoteId);
            landed = [&, tombstone] { return !inCloud(damagedPath).exists && inCloud(tombstone).exists; };
        }
        QVERIFY(a->outboxSize() > 0);
        QVERIFY2(tickUntil([&] { return a->outboxSize() == 0; }),
            qPrintable(sql::select(a->db(), "SELECT lastError FROM sync_outbox").value(0).value("lastError").toString()));
        QVERIFY(landed());
        // A change goes up without a look: the cloud's update finds no document it can read, and
        // the record goes up whole.
        if (write != "change")
            QVERIFY2(warnings.any("documento " + target.collection + "/" + target.remoteId + " illeggibile"),
                qPrintable(warnings.lines().join('\n')));
    }

    // A profile document acts on the profile its place names. One whose body names another
    // profile, or whose place is no profile id, is refused with a line: the profile it names
    // stays as its own document has it, at this sync and at every later one.
    void profileDocumentsActOnTheirOwnPlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QVariantMap>("body");
        QTest::addColumn<bool>("taken"); // whether the document's own place becomes a profile
        QTest::addColumn<QString>("logged");
        const QString victim = "p_1797590000000";
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        QTest::newRow("a place that is no profile id deletes another") << "zz_evil"
                                                              << QVariantMap{{"id", victim}, {"name", "Evil"}, {"deletedAt", now}}
                                                              << false << "id non valido: zz_evil";
        QTest::newRow("a profile's place whose body deletes another")
            << "p_1765700000009" << QVariantMap{{"id", victim}, {"remoteId", "p_1765700000009"}, {"deletedAt", now}} << false
            << "p_1765700000009 ignorato: id diverso";
        QTest::newRow("a body naming another by its remote id")
            << "p_1765700000009" << QVariantMap{{"remoteId", victim}, {"name", "Renamed"}} << false
            << "p_1765700000009 ignorato: remoteId diverso";
        QTest::newRow("a body naming itself") << "p_1765700000009"
                                              << QVariantMap{{"id", "p_1765700000009"}, {"name", "Sister"}, {"setupComplete", true}}
                                              << true << "";
    }

    void profileDocumentsActOnTheirOwnPlace()
    {
        QFETCH(QString, place);
        QFETCH(QVariantMap, body);
        QFETCH(bool, taken);
        QFETCH(QString, logged);
        const QString victim = "p_1797590000000";
        const auto writeProfile = [&](const QString &id, QVariantMap data) {
            if (!data.contains("createdAt"))
                data.insert("createdAt", qint64(1765700000000));
            data.insert("updatedAt", CloudFieldValue::serverTimestamp());
            await(m_appB->documents().set(path("profiles/" + id), data));
        };
        writeProfile(victim, {{"id", victim}, {"remoteId", victim}, {"name", "Leo"}, {"setupComplete", true}});
        await(a->engine().start());
        QVERIFY(tickUntil([&] { return a->registry().getProfile(victim).has_value(); }));

        AppWarnings warnings;
        writeProfile(place, body);
        // Delivered in the same snapshot as the odd one or after it.
        const QString sound = "p_1765700000001";
        writeProfile(sound, {{"id", sound}, {"remoteId", sound}, {"name", "Sound"}, {"setupComplete", true}});
        QVERIFY(tickUntil([&] { return a->registry().getProfile(sound).has_value(); }));
        const auto victimStands = [&] {
            const std::optional<StudentProfile> held = a->registry().getProfile(victim);
            return held && !held->deletedAt && held->name == "Leo";
        };
        QVERIFY(victimStands());
        QCOMPARE(a->registry().getProfile(place).has_value(), taken);
        if (logged.isEmpty())
            QVERIFY2(!warnings.any("Profilo remoto"), qPrintable(warnings.lines().join('\n')));
        else
            QVERIFY2(warnings.any(logged), qPrintable(warnings.lines().join('\n')));

        // The next start reads the collection again.
        a->engine().stop();
        await(a->engine().start());
        const QString later = "p_1765700000002";
        writeProfile(later, {{"id", later}, {"remoteId", later}, {"name", "Later"}});
        QVERIFY(tickUntil([&] { return a->registry().getProfile(later).has_value(); }));
        QVERIFY(victimStands());
        // Nor does anything of the refused document go up from here.
        const QVariantMap victimInCloud = await(m_appB->documents().get(path("profiles/" + victim))).data;
        QVERIFY(record_values::isNull(victimInCloud.value("deletedAt")));
        QCOMPARE(victimInCloud.value("name").toString(), QStringLiteral("Leo"));
    }

    // Whatever the cloud delivers, a document has to carry a cloud time: the order of changes and
    // the positions of the listeners are made of it.
    void documentsWithoutACloudTimeAreSkipped_data()
    {
        QTest::addColumn<QVariant>("updatedAt");
        QTest::addColumn<bool>("kept");
        QTest::newRow("a cloud timestamp") << QVariant::fromValue(CloudTimestamp::fromMillisecondsSinceEpoch(1'700'000'000'000)) << true;
        QTest::newRow("a text") << QVariant("2024-05-01T10:00:00Z") << false;
        QTest::newRow("milliseconds") << QVariant(qint64(1'700'000'000'000)) << false;
        QTest::newRow("absent") << QVariant() << false;
    }

    void documentsWithoutACloudTimeAreSkipped()
    {
        QFETCH(QVariant, updatedAt);
        QFETCH(bool, kept);
        CloudDocumentSnapshot event;
        event.id = "e1";
        event.data = {{"category", "homework"}, {"date", qint64(1'700'000'000'000)}};
        if (updatedAt.isValid())
            event.data.insert("updatedAt", updatedAt);
        AppWarnings warnings;
        const QList<CloudDocumentSnapshot> usable =
            pulled_documents::usable("events_all", {event}, CloudTimestamp::fromMillisecondsSinceEpoch(1'800'000'000'000));
        QCOMPARE(usable.size(), kept ? 1 : 0);
        QCOMPARE(warnings.any("events_all: documento e1 scartato, updatedAt non"), !kept);
    }

    // Another device writes a period that ends before it starts into an account with no period
    // and with events that have none. Nothing here takes it: the events keep no period, here and
    // in the cloud, and no new school year is offered for it.
    void aPeriodEndingBeforeItStartsTakesNoEvents()
    {
        // The account has no period at all.
        sql::exec(a->db(), "DELETE FROM scholastic_periods");
        sql::exec(a->db(), "DELETE FROM sync_outbox");
        LocalDatabaseService &store = a->use();
        for (const char *title : {"essay", "lab report", "revision"}) {
            EventDiary homework;
            homework.category = "homework";
            homework.title = QString::fromLatin1(title);
            homework.date = QDateTime::currentDateTime().addDays(1);
            store.insertEvent(homework);
        }
        QCOMPARE(countRows(a->db(), "diary WHERE periodId IS NULL"), 3);
        const auto cloudEvents = [&] { return await(m_appB->documents().query(CloudQuery(path("events")))).documents; };
        await(a->engine().start());
        QVERIFY(tickUntil([&] { return cloudEvents().size() == 3 && a->outboxSize() == 0; }));

        AppWarnings warnings;
        writeAsOtherDevice("periods", "pp1", {{"from", 5}, {"to", -5}});
        const qint64 writtenAt =
            await(m_appB->documents().get(path("periods/pp1"))).data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch();
        QVERIFY(tickUntil([&] { return a->prefs.getInt(SyncEngine::positionKey("root", "periods")) >= writtenAt; }));
        // The device goes on for a while: its ticks would send any period it gave the events.
        for (int round = 0; round < 5; ++round) {
            a->nowMs += 6000;
            await(a->engine().tick());
            letListenersCatchUp(100);
        }

        QCOMPARE(countRows(a->db(), "scholastic_periods"), 0);
        QCOMPARE(countRows(a->db(), "diary WHERE periodId IS NULL"), 3);
        QCOMPARE(a->outboxSize(), 0);
        for (const CloudDocumentSnapshot &doc : cloudEvents())
            QVERIFY2(record_values::isNull(doc.data.value("periodId")), qPrintable(doc.id));

        // In the months the new school year is offered, it is not offered for that period.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(QDate::currentDate().year(), 10, 1), QTime(9, 0))));
        const bool offered = await(ScholasticYearManager::instance().shouldShowNewYearConfiguration());
        Clock::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        QVERIFY(!offered);
        QVERIFY(warnings.any("non valido \\(periods\\): campo \"to\""));
    }

    void damagedDatabaseComesBackFromTheAccount()
    {
        LocalDatabaseService &store = a->use();
        for (const char *title : {"essay", "lab report"}) {
            EventDiary homework;
            homework.category = "homework";
            homework.title = QString::fromLatin1(title);
            homework.date = QDateTime::currentDateTime();
            store.insertEvent(homework);
        }
        await(a->engine().start());
        const auto cloudTitles = [&] {
            QStringList titles;
            for (const auto &doc : await(m_appB->documents().query(CloudQuery(path("events")))).documents)
                titles << doc.data.value("title").toString();
            titles.sort();
            return titles;
        };
        QVERIFY(tickUntil([&] { return cloudTitles() == QStringList{"essay", "lab report"}; }));
        // The device has seen its records come back: its positions are past them.
        const QString eventsPosition = SyncEngine::positionKey("root", "events_" + QString::number(m_periodId));
        QVERIFY(waitUntil([&] { return a->prefs.getInt(eventsPosition) > 0; }));
        a->engine().stop();

        // The file is damaged while the app is away.
        store.close();
        {
            QFile file(Paths::databasesDir() + "/school.db");
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(8192, '\x13'));
        }
        store.setDamagedFileReplacedHook([this](const QString &fileName) {
            SyncStateReset::clearScope(AttachmentStorageService::profileSegmentForDbFile(fileName), a->prefs);
        });
        QCOMPARE(countRows(a->db(), "diary"), 0);
        store.setDamagedFileReplacedHook({});

        await(a->engine().start());
        const auto localTitles = [&] {
            QStringList titles;
            for (const QVariantMap &row : sql::select(a->db(), "SELECT title FROM diary"))
                titles << row.value("title").toString();
            titles.sort();
            return titles;
        };
        QVERIFY(tickUntil([&] { return localTitles() == QStringList{"essay", "lab report"}; }));
        QCOMPARE(cloudTitles(), (QStringList{"essay", "lab report"}));
    }
};

QTEST_GUILESS_MAIN(TestSyncBadData)
#include "tst_sync_bad_data.moc"

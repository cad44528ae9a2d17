// The sync engine between two simulated devices on one local cloud in this process: convergence,
// the outbox (batches, back-off, order per record, one flush at a time), the full upload, the
// listeners (positions, removed changes, pending local edits, tombstones, restarts), profile and
// account switches, the restore of a new device, profile changes made offline, starts that do not
// wait for the network, devices whose clocks disagree, reminders of pulled changes, the files of
// profiles deleted elsewhere and the retry of this device's own attachment uploads.
#include "test_support.h"
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "platform/files/paths.h"
#include "services/attachments/attachment_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/sync/sync_engine.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTest>

#include <sqlite3.h>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

EventDiary homework(const QString &title, qint64 dayOffset = 0)
{
    EventDiary e;
    e.category = QStringLiteral("homework");
    e.title = title;
    e.date = QDateTime::currentDateTime().addDays(dayOffset);
    return e;
}

ScholasticPeriod period(const QString &name, qint64 fromDays, qint64 toDays, bool archived = false)
{
    ScholasticPeriod p;
    p.name = name;
    p.from = QDateTime::currentDateTime().addDays(fromDays);
    p.to = QDateTime::currentDateTime().addDays(toDays);
    p.archived = archived;
    return p;
}

// remoteId -> the fields two devices must agree on.
using Records = QMap<QString, QString>;

Records localEvents(const SimDevice &device)
{
    Records out;
    for (const QVariantMap &row : sql::select(device.db(), QStringLiteral("SELECT * FROM diary"))) {
        out.insert(row.value("remoteId").toString(),
                   row.value("title").toString() + "|" + row.value("notes").toString() + "|"
                       + row.value("periodId").toString());
    }
    return out;
}

Records localSubjects(const SimDevice &device)
{
    Records out;
    for (const QVariantMap &row :
         sql::select(device.db(), QStringLiteral("SELECT * FROM subjects WHERE remoteId IS NOT NULL"))) {
        out.insert(row.value("remoteId").toString(), row.value("subject").toString());
    }
    return out;
}

// A layer over SQLite's own file system that notes which write-ahead logs hold writes not yet
// synced to disk (by full path). Installed as the default while it lives; files opened through
// it keep working after it is gone, so it stays registered under its own name.
class WalSyncWatch {
public:
    WalSyncWatch()
    {
        s_base = sqlite3_vfs_find(nullptr);
        s_vfs = *s_base;
        s_vfs.zName = "wal_sync_watch";
        s_vfs.szOsFile = int(sizeof(File)) + s_base->szOsFile;
        s_vfs.xOpen = &open;
        s_vfs.pNext = nullptr;
        s_methods = sqlite3_io_methods{3, &close, &read, &write, &truncate, &sync, &fileSize, &lock, &unlock,
            &checkReservedLock, &fileControl, &sectorSize, &deviceCharacteristics, &shmMap, &shmLock, &shmBarrier,
            &shmUnmap, &fetch, &unfetch};
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~WalSyncWatch() { sqlite3_vfs_register(s_base, 1); }
    WalSyncWatch(const WalSyncWatch &) = delete;
    WalSyncWatch &operator=(const WalSyncWatch &) = delete;

    // Whether the log of the database file holds a write that no sync has taken to disk yet.
    static bool hasUnsyncedWrites(const QString &databasePath)
    {
        return s_unsynced.contains(QFileInfo(databasePath).absoluteFilePath() + QStringLiteral("-wal"));
    }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file *real;
        const char *path; // SQLite keeps the name alive until the file is closed
        bool wal;
    };
    static File *self(sqlite3_file *f) { return reinterpret_cast<File *>(f); }
    static sqlite3_file *real(sqlite3_file *f) { return self(f)->real; }
    static const sqlite3_io_methods *m(sqlite3_file *f) { return real(f)->pMethods; }

    static int open(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
    {
        File *file = self(f);
        file->real = reinterpret_cast<sqlite3_file *>(file + 1);
        file->path = name;
        file->wal = (flags & SQLITE_OPEN_WAL) != 0 && name;
        const int rc = s_base->xOpen(s_base, name, file->real, flags, outFlags);
        file->base.pMethods = file->real->pMethods ? &s_methods : nullptr;
        return rc;
    }
    static int close(sqlite3_file *f) { return m(f)->xClose(real(f)); }
    static int read(sqlite3_file *f, void *b, int n, sqlite3_int64 o) { return m(f)->xRead(real(f), b, n, o); }
    static int write(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
    {
        if (self(f)->wal)
            s_unsynced.insert(QFileInfo(QString::fromUtf8(self(f)->path)).absoluteFilePath());
        return m(f)->xWrite(real(f), b, n, o);
    }
    static int truncate(sqlite3_file *f, sqlite3_int64 size) { return m(f)->xTruncate(real(f), size); }
    static int sync(sqlite3_file *f, int flags)
    {
        const int rc = m(f)->xSync(real(f), flags);
        if (rc == SQLITE_OK && self(f)->wal)
            s_unsynced.remove(QFileInfo(QString::fromUtf8(self(f)->path)).absoluteFilePath());
        return rc;
    }
    static int fileSize(sqlite3_file *f, sqlite3_int64 *size) { return m(f)->xFileSize(real(f), size); }
    static int lock(sqlite3_file *f, int level) { return m(f)->xLock(real(f), level); }
    static int unlock(sqlite3_file *f, int level) { return m(f)->xUnlock(real(f), level); }
    static int checkReservedLock(sqlite3_file *f, int *out) { return m(f)->xCheckReservedLock(real(f), out); }
    static int fileControl(sqlite3_file *f, int op, void *arg) { return m(f)->xFileControl(real(f), op, arg); }
    static int sectorSize(sqlite3_file *f) { return m(f)->xSectorSize(real(f)); }
    static int deviceCharacteristics(sqlite3_file *f) { return m(f)->xDeviceCharacteristics(real(f)); }
    static int shmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
    {
        return m(f)->xShmMap(real(f), region, size, extend, out);
    }
    static int shmLock(sqlite3_file *f, int offset, int n, int flags) { return m(f)->xShmLock(real(f), offset, n, flags); }
    static void shmBarrier(sqlite3_file *f) { m(f)->xShmBarrier(real(f)); }
    static int shmUnmap(sqlite3_file *f, int deleteFlag) { return m(f)->xShmUnmap(real(f), deleteFlag); }
    static int fetch(sqlite3_file *f, sqlite3_int64 o, int n, void **out) { return m(f)->xFetch(real(f), o, n, out); }
    static int unfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return m(f)->xUnfetch(real(f), o, p); }

    static inline sqlite3_vfs *s_base = nullptr;
    static inline sqlite3_vfs s_vfs{};
    static inline sqlite3_io_methods s_methods{};
    static inline QSet<QString> s_unsynced;
};

} // namespace

class TestSyncEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_store;
    SignedInDevices m_devices;
    std::shared_ptr<LocalCloud> &m_cloud = m_devices.cloud;
    std::unique_ptr<CloudDocuments> &m_admin = m_devices.admin;
    std::unique_ptr<CloudApp> &m_appB = m_devices.appB;
    std::unique_ptr<SimDevice> &a = m_devices.a;
    std::unique_ptr<SimDevice> &b = m_devices.b;
    QString &m_uid = m_devices.uid;

    QString scope(const QString &rest) const { return "users/" + m_uid + "/" + rest; }
    QList<CloudDocumentSnapshot> cloudDocs(const QString &collection)
    {
        return await(m_admin->query(CloudQuery(scope(collection)))).documents;
    }
    Records cloudEvents()
    {
        Records out;
        for (const CloudDocumentSnapshot &doc : cloudDocs("events")) {
            out.insert(doc.id, doc.data.value("title").toString() + "|" + doc.data.value("notes").toString() + "|"
                                   + doc.data.value("periodId").toString());
        }
        return out;
    }

    // Ticks both devices until their outboxes are empty and what they hold matches the cloud.
    bool settle(const QList<SimDevice *> &devices)
    {
        for (int round = 0; round < 60; ++round) {
            for (SimDevice *d : devices)
                await(d->engine().tick());
            letListenersCatchUp(100);
            bool done = true;
            const Records cloud = cloudEvents();
            for (SimDevice *d : devices)
                done = done && d->outboxSize() == 0 && localEvents(*d) == cloud;
            if (done)
                return true;
        }
        for (SimDevice *d : devices)
            qDebug() << "unsettled" << d->outboxSize() << localEvents(*d) << cloudEvents();
        return false;
    }

    void startBoth() { QVERIFY(m_devices.startBoth()); }

    StudentProfile child(const QString &id, const QString &name) const
    {
        StudentProfile p;
        p.id = id;
        p.remoteId = id;
        p.name = name;
        p.setupComplete = true;
        p.createdAt = p.updatedAt = QDateTime::currentMSecsSinceEpoch();
        return p;
    }

    // id -> name of the profiles that are not deleted; "(deleted)" for the deleted ones.
    static QMap<QString, QString> registryOf(const SimDevice &device)
    {
        QMap<QString, QString> out;
        for (const StudentProfile &p : device.profiles())
            out.insert(p.id, p.name);
        for (const StudentProfile &p : device.registry().listDeletedProfiles())
            out.insert(p.id, QStringLiteral("(deleted)"));
        return out;
    }

    QString attachmentFolder(const QString &segment) const { return Paths::documentsDir() + "/attachments/" + segment; }

    // `count` events of the period written straight into the cloud, 500 a commit, in the order
    // of their remote ids "r0", "r1", ...; device A has put the period itself there. Device B has
    // uploaded its own records before, so that its next start only listens.
    void cloudHoldsEvents(qint64 periodId, int count)
    {
        await(a->engine().start());
        QVERIFY(waitUntil([&] { return a->prefs.getBool(SyncEngine::bootstrapKey(m_uid, "root")); }));
        a->engine().stop();
        b->prefs.setBool(SyncEngine::bootstrapKey(m_uid, "root"), true);
        for (int start = 0; start < count; start += CloudWriteBatch::maxWrites) {
            CloudWriteBatch batch;
            for (int i = start; i < std::min(count, start + CloudWriteBatch::maxWrites); ++i)
                batch.set(scope("events/r" + QString::number(i)),
                    {{"remoteId", "r" + QString::number(i)}, {"title", "homework " + QString::number(i)},
                     {"category", "homework"}, {"date", QDateTime::currentMSecsSinceEpoch()}, {"periodId", periodId},
                     {"updatedAt", CloudFieldValue::serverTimestamp()}});
            await(m_admin->commit(batch));
        }
    }

    qint64 activePeriodOnA()
    {
        const qint64 id = a->use().insertScholasticPeriod(period("Year", -60, 200));
        return id;
    }

private slots:
    void init()
    {
        m_store = std::make_unique<TestDatabase>();
        QVERIFY(m_devices.start());
    }

    void cleanup()
    {
        m_devices.stop();
        m_store.reset();
    }

    void concurrentEditsAndDeletesConverge()
    {
        activePeriodOnA();
        startBoth();
        LocalDatabaseService &onA = a->use();
        const qint64 kept = onA.insertEvent(homework("kept"));
        const qint64 edited = onA.insertEvent(homework("edited"));
        const qint64 deletedByB = onA.insertEvent(homework("deleted by B"));
        const qint64 editedAndDeleted = onA.insertEvent(homework("edited on A, deleted on B"));
        onA.insertSubject({{"subject", "Robotics"}, {"color", 0xFF112233}});
        QVERIFY(settle({a.get(), b.get()}));
        // The settle looks at the events; the subject comes through a listener of its own.
        QVERIFY(waitUntil([&] { return localSubjects(*b) == localSubjects(*a); }));
        QCOMPARE(localSubjects(*b), localSubjects(*a));

        // Both devices change the same records before either flushes.
        LocalDatabaseService &onB = b->use();
        onB.updateEvent(onB.getEvent(QString::number(edited))->copyWith({.notes = "B's notes"}));
        onB.deleteEvent(QString::number(deletedByB));
        onB.deleteEvent(QString::number(editedAndDeleted));
        onB.insertEvent(homework("new on B"));
        LocalDatabaseService &onA2 = a->use();
        onA2.updateEvent(onA2.getEvent(QString::number(edited))->copyWith({.title = "A's title"}));
        onA2.updateEvent(onA2.getEvent(QString::number(editedAndDeleted))->copyWith({.notes = "A edits"}));

        QVERIFY(settle({a.get(), b.get()}));
        const Records cloud = cloudEvents();
        QCOMPARE(localEvents(*a), cloud);
        QCOMPARE(localEvents(*b), cloud);
        QVERIFY(cloud.contains(QString::number(kept)));
        QVERIFY(!cloud.contains(QString::number(deletedByB)));
        // Each device sent only the field it changed: A's title and B's notes both stay. A flushed
        // first, so B's delete of the event A had edited came last.
        QCOMPARE(cloud.size(), 3);
        QVERIFY(cloud.value(QString::number(edited)).startsWith("A's title|B's notes|"));
        QVERIFY(!cloud.contains(QString::number(editedAndDeleted)));
        // The pulled events were handed to the reminders.
        QVERIFY(b->remindedEventIds.contains(QString::number(kept)));
    }

    void studySessionKeepsItsLinkAfterTheEchoOfItsUpload()
    {
        activePeriodOnA();
        startBoth();
        EventDiary session = homework("Study: algebra");
        session.category = QStringLiteral("study_plan");
        session.linkedEventId = QStringLiteral("parent-42");
        session.notificationTime = QStringLiteral("17:30");
        const qint64 id = a->use().saveStudyPlanSessions({session}).first();
        await(a->engine().tick());
        QCOMPARE(a->outboxSize(), 0);
        // The echo of the upload comes back through the events listener and replaces the row.
        QVERIFY(waitUntil([&] {
            return sql::scalar(a->db(), "SELECT updatedAt FROM diary WHERE id = ?", {id})->toLongLong()
                == cloudDocs("events").first().data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch();
        }));
        const QVariantMap row = sql::select(a->db(), "SELECT * FROM diary WHERE id = ?", {id}).first();
        QCOMPARE(row.value("linkedEventId").toString(), QStringLiteral("parent-42"));
        QCOMPARE(row.value("notificationTime").toString(), QStringLiteral("17:30"));
        QCOMPARE(a->outboxSize(), 0);
    }

    void tombstones_data()
    {
        QTest::addColumn<QString>("localChange");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("plain: deleted, no outbox row") << "none" << true;
        QTest::newRow("pending local edit wins") << "pending" << false;
        // The row's own time comes from the device's clock, which may run ahead: it decides nothing.
        QTest::newRow("row stamped after the deletion by the device's clock") << "clock ahead" << true;
    }

    void tombstones()
    {
        QFETCH(QString, localChange);
        QFETCH(bool, deleted);
        activePeriodOnA();
        const qint64 id = a->use().insertEvent(homework("abc"));
        QVERIFY(a->startAndSettle());
        await(a->engine().tick());
        QCOMPARE(a->outboxSize(), 0);
        a->engine().stop();

        // Another device deleted the event: the cloud document is gone and a tombstone stands.
        const QString remoteId = QString::number(id);
        await(m_admin->remove(scope("events/" + remoteId)));
        await(m_admin->setMerge(scope("deletions/events_" + remoteId),
                                {{"entityType", "events"}, {"remoteId", remoteId}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        LocalDatabaseService &store = a->use();
        if (localChange == "pending") {
            store.updateEvent(store.getEvent(remoteId)->copyWith({.notes = "edited offline"}));
        } else if (localChange == "clock ahead") {
            sql::exec(a->db(), "UPDATE diary SET updatedAt = ? WHERE id = ?",
                      {QDateTime::currentMSecsSinceEpoch() + 60000, id});
        }
        const qint64 outboxBefore = a->outboxSize();
        await(a->engine().start());
        QVERIFY(waitUntil([&] { return a->engine().progress().phase() == SyncProgress::kPhaseRunning; }));
        if (deleted)
            QVERIFY(waitUntil([&] { return countRows(a->db(), "diary WHERE id = " + remoteId) == 0; }));
        letListenersCatchUp(200);
        QCOMPARE(countRows(a->db(), "diary WHERE id = " + remoteId) == 0, deleted);
        QCOMPARE(a->outboxSize(), outboxBefore);
    }

    void outboxDrainsThirtyRowsPerTick()
    {
        activePeriodOnA();
        QVERIFY(a->startAndSettle());
        await(a->engine().tick()); // the period's own row
        LocalDatabaseService &store = a->use();
        for (int i = 0; i < 45; ++i)
            store.insertEvent(homework(QStringLiteral("hw %1").arg(i)));
        QCOMPARE(a->outboxSize(), 45);
        await(a->engine().tick());
        QCOMPARE(a->outboxSize(), 15);
        await(a->engine().tick());
        QCOMPARE(a->outboxSize(), 0);
        QCOMPARE(cloudDocs("events").size(), 45);
    }

    // A row that fails for a while (the cloud cannot be reached for its document) backs off and
    // holds its record's later rows only; a row that no retry can send is dropped with a logged
    // reason and holds nothing.
    void failingRowsBackOffWithoutBlockingOthers()
    {
        QVERIFY(a->startAndSettle());
        const QSqlDatabase db = a->db();
        const auto row = [&](const QString &type, const QString &action, const QString &remoteId, const QVariantMap &payload,
                             qint64 createdAt) {
            sql::insert(db, "sync_outbox",
                        {{"entityType", type}, {"action", action}, {"remoteId", remoteId},
                         {"payload", QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(payload)).toJson())},
                         {"createdAt", createdAt}, {"retryCount", 0}});
        };
        const auto subject = [](int id) {
            return QVariantMap{{"id", id}, {"remoteId", QString::number(id)}, {"subject", QStringLiteral("S%1").arg(id)},
                               {"color", 1}};
        };
        const auto inCloud = [&](const QString &id) { return await(m_admin->get(scope("subjects/" + id))).exists; };
        CloudFaults unreachable;
        unreachable.failCode = QStringLiteral("unavailable");
        unreachable.pathContains = QStringLiteral("/subjects/80");
        a->localApp().setFaults(unreachable);
        row("subjects", "upsert", "800", subject(800), 1); // fails while the fault lasts
        row("subjects", "upsert", "802", subject(802), 2); // fails too ...
        row("subjects", "upsert", "802", subject(802), 3); // ... so this one of the same record waits
        row("subjects", "upsert", "901", subject(901), 4); // goes
        row("subjects", "merge", "903", subject(903), 5);  // can never go: dropped ...
        row("subjects", "upsert", "903", subject(903), 6); // ... and the record's later row goes

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Sync: riga outbox \\d+ scartata: Unknown action: merge")));
        await(a->engine().tick());
        const auto retries = [&] {
            QMap<int, int> out;
            for (const QVariantMap &r : sql::select(db, "SELECT createdAt, retryCount FROM sync_outbox"))
                out.insert(r.value("createdAt").toInt(), r.value("retryCount").toInt());
            return out;
        };
        QCOMPARE(retries(), (QMap<int, int>{{1, 1}, {2, 1}, {3, 0}}));
        QVERIFY(sql::scalar(db, "SELECT lastError FROM sync_outbox WHERE createdAt = 1")->toString().contains("unavailable"));
        QVERIFY(inCloud("901"));
        QVERIFY(inCloud("903"));
        QVERIFY(!inCloud("802"));

        // Within the back-off nothing is tried again; after it the failing rows are.
        await(a->engine().tick());
        QCOMPARE(retries(), (QMap<int, int>{{1, 1}, {2, 1}, {3, 0}}));
        a->nowMs += 6000;
        await(a->engine().tick());
        QCOMPARE(retries(), (QMap<int, int>{{1, 2}, {2, 2}, {3, 0}}));
        // The back-off doubles: 6 s after the second failure is not enough.
        a->nowMs += 6000;
        await(a->engine().tick());
        QCOMPARE(retries(), (QMap<int, int>{{1, 2}, {2, 2}, {3, 0}}));

        // Once the cloud can be reached the rows go, the record's earlier row first.
        a->localApp().setFaults({});
        a->nowMs += 60000;
        await(a->engine().tick());
        QCOMPARE(retries(), (QMap<int, int>{}));
        QVERIFY(inCloud("800"));
        QVERIFY(inCloud("802"));
    }

    void oneFlushAtATime()
    {
        QVERIFY(a->startAndSettle());
        a->use().insertSubject({{"subject", "Slow"}, {"color", 1}});
        CloudFaults slow;
        slow.delay = std::chrono::milliseconds(300);
        a->localApp().setFaults(slow);
        auto first = a->engine().tick();
        QVERIFY(a->engine().isFlushing());
        const quillora::test::ProgressClock timer;
        await(a->engine().tick()); // finds the flush running and leaves
        QVERIFY(timer.elapsedMs() < 250);
        QVERIFY(a->engine().isFlushing());
        QVERIFY(waitUntil([&] { return !a->engine().isFlushing(); }));
        a->localApp().setFaults({});
        QCOMPARE(a->outboxSize(), 0);
    }

    void profileSwitchDuringAFlushWritesNothingIntoTheOtherScope()
    {
        StudentProfile other;
        other.id = QStringLiteral("p_1700000000000");
        other.name = QStringLiteral("Luca");
        a->saveProfile(other);
        a->prefs.setBool(SyncEngine::profilesPushedKey(m_uid), true);
        QVERIFY(a->startAndSettle());
        LocalDatabaseService &store = a->use();
        for (int i = 0; i < 5; ++i)
            store.insertSubject({{"subject", QStringLiteral("Root %1").arg(i)}, {"color", 1}});
        const qint64 before = a->outboxSize();

        CloudFaults slow;
        slow.delay = std::chrono::milliseconds(150);
        a->localApp().setFaults(slow);
        auto flushing = a->engine().tick();
        QVERIFY(a->engine().isFlushing());
        // The switcher: stop, change the active profile, start.
        a->engine().stop();
        a->activeProfileId = other.id;
        a->localApp().setFaults({});
        QVERIFY(a->startAndSettle());
        QVERIFY(waitUntil([&] { return !a->engine().isFlushing(); }));
        letListenersCatchUp(300);

        // Nothing of the root profile reached the other profile's scope or database; the root rows
        // went up into the root scope, by the interrupted flush or by the upload of the profiles
        // that are not active.
        const auto rootNamed = [](const QList<CloudDocumentSnapshot> &docs) {
            return std::count_if(docs.begin(), docs.end(),
                                 [](const auto &doc) { return doc.data.value("subject").toString().startsWith("Root"); });
        };
        QCOMPARE(rootNamed(cloudDocs("profiles/" + other.id + "/subjects")), 0);
        QCOMPARE(rootNamed(cloudDocs("subjects")), 5);
        QCOMPARE(countRows(a->db(), "subjects WHERE subject LIKE 'Root%'"), 0);
        a->activeProfileId = QStringLiteral("root");
        QCOMPARE(countRows(a->db(), "subjects WHERE subject LIKE 'Root%'"), 5);
        QCOMPARE(a->outboxSize(), 0);
        QVERIFY(before == 5);
    }

    void otherProfilesAreUpgradedAndUploadedIntoTheirScope()
    {
        StudentProfile luca;
        luca.id = QStringLiteral("p_1700000000000");
        a->saveProfile(luca);
        a->activeProfileId = luca.id;
        a->use().insertEvent(homework("Luca's homework"));
        // A file an older version left: one version behind, without the outbox table.
        sql::exec(a->db(), "DROP TABLE sync_outbox");
        sql::exec(a->db(), "PRAGMA user_version = 15");
        a->activeProfileId = QStringLiteral("root");
        a->use();

        QVERIFY(a->startAndSettle());
        const auto events = cloudDocs("profiles/" + luca.id + "/events");
        QCOMPARE(events.size(), 1);
        QCOMPARE(events.first().data.value("title").toString(), QStringLiteral("Luca's homework"));
        QVERIFY(cloudDocs("events").isEmpty());
        // Looked at with a plain connection: the database service would upgrade it on opening.
        {
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw_luca");
            raw.setDatabaseName(Paths::databasesDir() + "/" + a->fileOf(luca));
            QVERIFY(raw.open());
            QCOMPARE(sql::scalar(raw, "PRAGMA user_version")->toInt(), LocalDatabaseService::kSchemaVersion);
            QVERIFY(LocalDatabaseService::tableExists(raw, "sync_outbox"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw_luca");
    }

    void fullUploadCoversEveryRecordAndMarksOnlyWhenComplete()
    {
        LocalDatabaseService &store = a->use();
        const qint64 archived = store.insertScholasticPeriod(period("Last year", -500, -200));
        store.archiveScholasticPeriod(archived);
        const qint64 current = store.insertScholasticPeriod(period("This year", -30, 200));
        sql::exec(a->db(), "INSERT INTO diary (id, date, category, title, periodId) VALUES (1, ?, 'homework', 'old', ?)",
                  {QDateTime::currentMSecsSinceEpoch() - 300LL * 86400000, archived});
        sql::exec(a->db(), "INSERT INTO diary (id, date, category, title) VALUES (2, ?, 'homework', 'no period, in span')",
                  {QDateTime::currentMSecsSinceEpoch()});
        sql::exec(a->db(), "INSERT INTO diary (id, date, category, title) VALUES (3, ?, 'homework', 'no period, outside')",
                  {QDateTime::currentMSecsSinceEpoch() - 1000LL * 86400000});
        sql::exec(a->db(), "INSERT INTO votes (id, subjectId, category, vote, date, periodId) VALUES (4, 1, 'orale', 7, ?, ?)",
                  {QDateTime::currentMSecsSinceEpoch() - 300LL * 86400000, archived});
        sql::exec(a->db(), "DELETE FROM sync_outbox");
        const QString key = SyncEngine::bootstrapKey(m_uid, "root");

        // A step that fails (a subject whose id cannot name a document) leaves the mark unset, and
        // the other steps still run.
        sql::exec(a->db(), "UPDATE subjects SET remoteId = 'a/b' WHERE id = 1");
        QVERIFY(a->startAndSettle());
        QVERIFY(!a->prefs.getBool(key));
        QCOMPARE(cloudDocs("events").size(), 3);
        a->engine().stop();
        sql::exec(a->db(), "UPDATE subjects SET remoteId = NULL WHERE id = 1");
        QVERIFY(a->startAndSettle());
        QVERIFY(a->prefs.getBool(key));
        QCOMPARE(cloudDocs("subjects").size(), 25);

        QMap<QString, QVariant> periods;
        for (const auto &doc : cloudDocs("events"))
            periods.insert(doc.id, doc.data.value("periodId"));
        // The event of the archived period keeps it; the ones without period were given the active
        // one before the upload.
        QCOMPARE(periods.keys(), (QStringList{"1", "2", "3"}));
        QCOMPARE(periods.value("1").toLongLong(), archived);
        QCOMPARE(periods.value("2").toLongLong(), current);
        QCOMPARE(cloudDocs("votes").size(), 1);
        QCOMPARE(cloudDocs("periods").size(), 2);
    }

    void removedChangesDoNotBringBackADeletedRecord()
    {
        activePeriodOnA();
        const qint64 id = a->use().insertEvent(homework("gone"));
        startBoth();
        QVERIFY(settle({a.get(), b.get()}));
        const QString remoteId = QString::number(id);
        // The tombstone arrives first, then the document's removal.
        await(m_admin->setMerge(scope("deletions/events_" + remoteId),
                                {{"entityType", "events"}, {"remoteId", remoteId}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));
        QVERIFY(waitUntil([&] { return countRows(b->db(), "diary WHERE id = " + remoteId) == 0; }));
        await(m_admin->remove(scope("events/" + remoteId)));
        letListenersCatchUp(300);
        QCOMPARE(countRows(b->db(), "diary WHERE id = " + remoteId), 0);
    }

    void positionStopsAtTheFirstFailedDocument()
    {
        const qint64 periodId = activePeriodOnA();
        startBoth();
        QVERIFY(settle({a.get(), b.get()}));
        // B's database refuses one event for a while.
        sql::exec(b->db(), "CREATE TRIGGER refuse BEFORE INSERT ON diary WHEN NEW.title = 'boom' "
                           "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
        for (const char *title : {"one", "boom", "three"}) {
            a->use().insertEvent(homework(title));
            await(a->engine().tick());
        }
        const QString key = SyncEngine::positionKey("root", "events_" + QString::number(periodId));
        qint64 oneAt = 0;
        for (const auto &doc : cloudDocs("events")) {
            if (doc.data.value("title") == "one")
                oneAt = doc.data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch();
        }
        QVERIFY(waitUntil([&] { return b->prefs.getInt(key) == oneAt; }));
        letListenersCatchUp(400);
        QCOMPARE(b->prefs.getInt(key), oneAt);
        QCOMPARE(countRows(b->db(), "diary WHERE title = 'three'"), 0);
        QVERIFY(!b->engine().liveListenerScopes().contains("events_" + QString::number(periodId)));

        // After the back-off the listener opens again from its position and catches up.
        sql::exec(b->db(), "DROP TRIGGER refuse");
        b->nowMs += 6000;
        await(b->engine().tick());
        QVERIFY(waitUntil([&] { return countRows(b->db(), "diary WHERE title IN ('boom', 'three')") == 2; }));
        QVERIFY(b->engine().liveListenerScopes().contains("events_" + QString::number(periodId)));
    }

    void failingListenersRestartAndDoNotHoldTheImport()
    {
        CloudFaults down;
        down.failCode = "internal";
        down.failMessage = "listen refused";
        down.services = CloudService::Documents;
        b->localApp().setFaults(down);
        a->use().insertSubject({{"subject", "Chemistry"}, {"color", 1}});
        QVERIFY(a->startAndSettle());
        await(a->engine().tick());

        await(b->engine().start());
        QVERIFY(waitUntil([&] { return b->engine().progress().phase() == SyncProgress::kPhaseRunning; }));
        QVERIFY(b->engine().isRunning());
        QVERIFY(b->engine().hasTimer());
        QVERIFY(b->engine().liveListenerScopes().isEmpty());

        b->localApp().setFaults({});
        b->nowMs += 6000;
        await(b->engine().tick());
        QVERIFY(waitUntil([&] { return localSubjects(*b).values().contains("Chemistry"); }));
        QVERIFY(b->engine().liveListenerScopes().contains("subjects"));
    }

    void anotherAccountRestartsTheEngineAndDropsPositions()
    {
        a->use().insertSubject({{"subject", "Art"}, {"color", 1}});
        QVERIFY(a->startAndSettle());
        await(a->engine().tick());
        QVERIFY(waitUntil([&] { return a->prefs.getInt(SyncEngine::positionKey("root", "subjects")) > 0; }));

        a->prefs.setInt(SyncEngine::positionKey("root", "votes_999"), 12345);
        await(Cloud::app().auth().signOut());
        const QString other = await(Cloud::app().auth().signInAnonymously()).uid;
        await(a->engine().onSignedInUserChanged());
        QVERIFY(a->waitUntilSettled());
        QCOMPARE(a->engine().runningUid(), other);
        QCOMPARE(a->prefs.getString(SyncEngine::kPositionsUidKey), other);
        // The old account's positions are gone; the new account's full upload ran.
        QVERIFY(!a->prefs.contains(SyncEngine::positionKey("root", "votes_999")));
        QVERIFY(a->prefs.getBool(SyncEngine::bootstrapKey(other, "root")));
        const auto docs = await(m_admin->query(CloudQuery("users/" + other + "/subjects"))).documents;
        QVERIFY(std::any_of(docs.begin(), docs.end(), [](const auto &d) { return d.data.value("subject") == "Art"; }));
    }

    void startsFoldAndRepeatStartsKeepTheListeners()
    {
        auto first = a->engine().start();
        auto second = a->engine().start();
        await(std::move(first));
        await(std::move(second));
        QVERIFY(a->engine().isRunning());
        const QStringList scopes = a->engine().liveListenerScopes();
        QVERIFY(scopes.contains("subjects"));
        await(a->engine().start());
        QCOMPARE(a->engine().liveListenerScopes(), scopes);
        a->engine().stop();
        QVERIFY(!a->engine().isRunning());
        QVERIFY(!a->engine().hasTimer());
        QCOMPARE(a->engine().progress(), SyncProgress::idle());
    }

    // Profiles added, renamed and deleted while the cloud cannot be reached go up once it can; the
    // other device and a new one see them, and the deleted one stays deleted everywhere.
    void profileChangesMadeOfflineReachEveryDevice()
    {
        const StudentProfile mia = child("p_1700000000002", "Mia");
        const StudentProfile old = child("p_1700000000003", "Old");
        a->saveProfile(mia);
        a->saveProfile(old);
        startBoth();
        await(a->engine().tick());
        QVERIFY(waitUntil([&] { return registryOf(*b) == registryOf(*a); }));

        CloudFaults offline;
        offline.offline = true;
        a->localApp().setFaults(offline);
        const StudentProfile luca = child("p_1700000000001", "Luca");
        a->saveProfile(luca);
        a->saveProfile(mia.copyWith({.name = "Mia R.", .updatedAt = mia.updatedAt + 1}));
        a->registry().softDeleteProfile(old.id, QDateTime::currentMSecsSinceEpoch());
        await(a->engine().tick());
        await(a->engine().tick());
        QCOMPARE(a->registry().pendingProfileChanges().size(), 3);
        letListenersCatchUp(200);
        QCOMPARE(registryOf(*b).value(luca.id), QString());

        a->localApp().setFaults({});
        a->nowMs += 60000; // past the retry back-off
        await(a->engine().tick());
        QVERIFY(a->registry().pendingProfileChanges().isEmpty());
        const QMap<QString, QString> expected{
            {"root", ""}, {luca.id, "Luca"}, {mia.id, "Mia R."}, {old.id, "(deleted)"}};
        QCOMPARE(registryOf(*a), expected);
        QVERIFY(waitUntil([&] { return registryOf(*b) == expected; }));

        auto appC = m_cloud->createApp("device-c");
        await(appC->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword));
        SimDevice c(*appC, QStringLiteral("c_"));
        QVERIFY(c.startAndSettle());
        QCOMPARE(registryOf(c), expected);
        c.engine().stop();
    }

    // A start opens the listeners and returns: offline, its wait for the cloud's records, and on a
    // slow connection the other profiles' work, go on in the background.
    void startsDoNotWaitForTheNetwork()
    {
        a->use().insertSubject({{"subject", "Chemistry"}, {"color", 1}});
        QVERIFY(a->startAndSettle());
        await(a->engine().tick());

        // B's first start, offline.
        CloudFaults offline;
        offline.offline = true;
        b->localApp().setFaults(offline);
        quillora::test::ProgressClock timer;
        await(b->engine().start());
        QVERIFY2(timer.elapsedMs() < 2000, qPrintable(QString::number(timer.elapsedMs())));
        QVERIFY(b->engine().isRunning());
        QVERIFY(b->engine().startWorkPending());
        b->localApp().setFaults({});
        QVERIFY(b->waitUntilSettled());
        QVERIFY(waitUntil([&] { return localSubjects(*b).values().contains("Chemistry"); }));
        QVERIFY(b->prefs.getBool(SyncEngine::bootstrapKey(m_uid, "root")));

        // A switches to a profile of its own while two other profiles wait for their upload, every
        // cloud call taking 3 s: the switch's start does not wait for a single one.
        const StudentProfile luca = child("p_1700000000001", "Luca");
        const StudentProfile mia = child("p_1700000000002", "Mia");
        for (const StudentProfile &p : {luca, mia}) {
            a->saveProfile(p);
            a->activeProfileId = p.id;
            a->use().insertEvent(homework(p.name + "'s homework"));
        }
        CloudFaults slow;
        slow.delay = std::chrono::milliseconds(3000);
        a->localApp().setFaults(slow);
        timer.restart();
        a->engine().stop();
        await(a->engine().start());
        QVERIFY2(timer.elapsedMs() < 2000, qPrintable(QString::number(timer.elapsedMs())));
        QCOMPARE(a->engine().runningProfileId(), mia.id);
        a->localApp().setFaults({});
        QVERIFY(a->waitUntilSettled(30000));
        QCOMPARE(cloudDocs("profiles/" + luca.id + "/events").size(), 1);
        QCOMPARE(cloudDocs("profiles/" + mia.id + "/events").size(), 1);
    }

    // An offline first start waits for the cloud's records until the device's clock has moved on
    // by the limit, however much real time passes: only the clock's steps forward count, so a
    // clock set back neither stretches nor shortens the wait. Then its first upload is tried (it
    // fails offline) and the start ends.
    void anOfflineFirstStartWaitsOnTheDevicesClock_data()
    {
        QTest::addColumn<QList<qint64>>("steps");
        QTest::addColumn<bool>("ends");
        constexpr qint64 limit = SyncEngine::kFirstRecordsWaitMs;
        constexpr qint64 tick = SyncEngine::kTickMs;
        constexpr qint64 hour = 60 * 60 * 1000;
        QTest::newRow("short of the limit") << QList<qint64>{limit - 1} << false;
        QTest::newRow("the limit in ticks") << QList<qint64>{tick, tick, tick} << true;
        QTest::newRow("set back an hour, then the limit") << QList<qint64>{-hour, limit} << true;
        QTest::newRow("set back midway, then short of the rest") << QList<qint64>{10000, -hour, limit - 10000 - 1} << false;
    }

    void anOfflineFirstStartWaitsOnTheDevicesClock()
    {
        QFETCH(QList<qint64>, steps);
        QFETCH(bool, ends);
        CloudFaults offline;
        offline.offline = true;
        b->localApp().setFaults(offline);
        await(b->engine().start());
        QVERIFY(b->engine().startWorkPending());
        for (const qint64 step : steps) {
            b->nowMs += step;
            // The wait looks at the clock every few milliseconds: it sees each step on its own.
            letListenersCatchUp(200);
        }
        if (ends) {
            // Seconds after the clock's step, not the limit in real time.
            QVERIFY(b->waitUntilSettled(5000));
            QVERIFY(!b->prefs.getBool(SyncEngine::bootstrapKey(m_uid, "root")));
        } else {
            QVERIFY(b->engine().startWorkPending());
        }
    }

    // Which of two versions is newer is the cloud's to say: a deletion made on a device whose clock
    // runs behind reaches a device whose clock runs ahead, and a record written again in the cloud
    // after its deletion stays.
    void deletionsFollowTheCloudsClockNotTheDevices()
    {
        auto clock = std::make_unique<SkewedClock>();
        Clock::setInstance(std::move(clock));
        a->clockSkewMs = 3 * 3600 * 1000;
        b->clockSkewMs = -2 * 3600 * 1000;
        const qint64 periodId = activePeriodOnA();
        startBoth();
        QVERIFY(settle({a.get(), b.get()}));

        // A uploads its new homework and is closed before the cloud's copy comes back to it.
        const QString gone = QString::number(a->use().insertEvent(homework("deleted on B")));
        const QString again = QString::number(a->use().insertEvent(homework("written again")));
        await(a->engine().tick());
        QCOMPARE(a->outboxSize(), 0);
        a->dropEngine();
        QVERIFY(waitUntil([&] { return localEvents(*b).contains(gone) && localEvents(*b).contains(again); }));

        // B deletes both; the second is written again in the cloud afterwards, as a restore does.
        LocalDatabaseService &onB = b->use();
        onB.deleteEvent(gone);
        onB.deleteEvent(again);
        await(b->engine().tick());
        QCOMPARE(b->outboxSize(), 0);
        await(m_admin->setMerge(scope("events/" + again),
                                {{"remoteId", again}, {"title", "written again"}, {"category", "homework"}, {"periodId", periodId},
                                 {"date", QDateTime::currentMSecsSinceEpoch()}, {"updatedAt", CloudFieldValue::serverTimestamp()}}));

        QVERIFY(a->startAndSettle());
        QVERIFY(settle({a.get(), b.get()}));
        QVERIFY(!localEvents(*a).contains(gone));
        QVERIFY(localEvents(*a).contains(again));
        QCOMPARE(localEvents(*a), cloudEvents());
    }

    // A reminder follows the changes of its event made on another device: moved with it, and gone
    // with a deleted event.
    void pulledChangesMoveAndCancelReminders()
    {
        activePeriodOnA();
        startBoth();
        const QDateTime first = QDateTime::currentDateTime().addDays(2);
        const QDateTime second = QDateTime::currentDateTime().addDays(3);
        EventDiary essay = homework("essay", 3);
        essay.localNotification = CloudTimestamp::fromDate(first);
        essay.localNotificationActive = true;
        const QString id = QString::number(a->use().insertEvent(essay));
        QVERIFY(settle({a.get(), b.get()}));
        QVERIFY(waitUntil([&] { return b->reminders.value(id) == first; }));

        LocalDatabaseService &onA = a->use();
        onA.updateEvent(onA.getEvent(id)->copyWith({.localNotification = CloudTimestamp::fromDate(second)}));
        QVERIFY(settle({a.get(), b.get()}));
        QVERIFY(waitUntil([&] { return b->reminders.value(id) == second; }));

        a->use().deleteEvent(id);
        QVERIFY(settle({a.get(), b.get()}));
        QVERIFY(waitUntil([&] { return !b->reminders.contains(id); }));
    }

    // A profile deleted on another device takes its database file and attachment folder with it,
    // at once when it is not in use here, else once the device has left it.
    void profilesDeletedElsewhereLeaveNoFiles()
    {
        const StudentProfile luca = child("p_1700000000001", "Luca");
        const StudentProfile mia = child("p_1700000000002", "Mia");
        a->saveProfile(luca);
        a->saveProfile(mia);
        a->prefs.setBool(SyncEngine::profilesPushedKey(m_uid), true);
        QVERIFY(a->startAndSettle());
        await(a->engine().tick());
        QVERIFY(b->startAndSettle());
        QVERIFY(waitUntil([&] { return registryOf(*b) == registryOf(*a); }));
        // B works in Mia's profile.
        b->engine().stop();
        b->activeProfileId = mia.id;
        QVERIFY(b->startAndSettle());
        QCOMPARE(b->engine().runningProfileId(), mia.id);
        const auto dbFile = [&](const StudentProfile &p) { return Paths::databasesDir() + "/" + b->fileOf(p); };
        for (const StudentProfile &p : {luca, mia}) {
            QVERIFY(QFile::exists(dbFile(p)));
            QVERIFY(QDir().mkpath(attachmentFolder(b->attachmentSegmentOf(p)) + "/e1"));
        }

        for (const StudentProfile &p : {luca, mia})
            a->registry().softDeleteProfile(p.id, QDateTime::currentMSecsSinceEpoch());
        await(a->engine().tick());
        QVERIFY(waitUntil([&] { return !QFile::exists(dbFile(luca)); }));
        QVERIFY(!QDir(attachmentFolder(b->attachmentSegmentOf(luca))).exists());
        QVERIFY(QFile::exists(dbFile(mia)));

        // The app leaves the deleted profile for the main one, as the shell does.
        b->engine().stop();
        b->activeProfileId = QStringLiteral("root");
        QVERIFY(b->startAndSettle());
        QVERIFY(!QFile::exists(dbFile(mia)));
        QVERIFY(!QDir(attachmentFolder(b->attachmentSegmentOf(mia))).exists());
        QVERIFY(QFile::exists(Paths::databasesDir() + "/" + b->activeFile()));
    }

    // The retry uploads this device's own files: attachments that came from another device
    // before their file was uploaded there do not take the batch, and a failed retry says so.
    void attachmentRetryServesThisDevicesOwnFiles()
    {
        activePeriodOnA();
        startBoth();
        LocalDatabaseService &onA = a->use();
        for (int i = 0; i < AttachmentService::kPendingBatch + 1; ++i) {
            EventAttachment other;
            other.eventRemoteId = QStringLiteral("ev-a");
            other.fileName = QStringLiteral("a%1.pdf").arg(i);
            other.relativePath = QStringLiteral("ev-a/%1_a.pdf").arg(i);
            other.mimeType = QStringLiteral("application/pdf");
            onA.insertAttachment(other);
        }
        await(a->engine().tick());
        QVERIFY(waitUntil([&] { return countRows(b->db(), "event_attachments") == AttachmentService::kPendingBatch + 1; }));

        LocalDatabaseService &onB = b->use();
        EventAttachment mine;
        mine.eventRemoteId = QStringLiteral("ev-b");
        mine.fileName = QStringLiteral("mine.pdf");
        mine.relativePath = QStringLiteral("ev-b/1_b.pdf");
        mine.mimeType = QStringLiteral("application/pdf");
        const QString mineId = *onB.insertAttachment(mine).id;
        const QString file = attachmentFolder(AttachmentStorageService::instance().activeProfileSegment()) + "/" + mine.relativePath;
        QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
        QFile data(file);
        QVERIFY(data.open(QIODevice::WriteOnly) && data.write("pdf") == 3);
        data.close();

        CloudFaults storageDown;
        storageDown.failCode = QStringLiteral("unavailable");
        storageDown.services = CloudService::Storage;
        a->localApp().setFaults(storageDown); // the attachment service uses the default app
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Retry upload fallito \\(mine\\.pdf\\): ")));
        await(AttachmentService::instance().flushPendingUploads());
        a->localApp().setFaults({});
        await(AttachmentService::instance().flushPendingUploads());
        const auto storagePath = sql::scalar(b->db(), "SELECT storagePath FROM event_attachments WHERE id = ?", {mineId});
        QVERIFY(storagePath && storagePath->toString().contains("/attachments/"));
    }

    // A restore of many records is applied a slice at a time with the event loop running in
    // between: the import count moves up before the end, a change that arrives meanwhile lands
    // after the older delivery (so it stays), and the position is stored once everything is in.
    void aLargeRestoreAppliesSliceBySliceInOrder()
    {
        const qint64 periodId = activePeriodOnA();
        constexpr int count = 1500;
        cloudHoldsEvents(periodId, count);

        QList<int> counts;
        int countWhenChanged = -1;
        auto changing = std::make_shared<QCoro::Task<>>();
        QObject watching;
        QObject::connect(&b->engine(), &SyncEngine::progressChanged, &watching, [&](const SyncProgress &progress) {
            const int imported = progress.importedCount("events");
            if (counts.isEmpty() || counts.last() != imported)
                counts.append(imported);
            // The last record of the delivery changes in the cloud while the delivery is applied.
            if (imported > 0 && countWhenChanged < 0) {
                countWhenChanged = imported;
                const QString path = scope("events/r" + QString::number(count - 1));
                const QVariantMap fields{{"title", "changed"}, {"updatedAt", CloudFieldValue::serverTimestamp()}};
                *changing = m_admin->setMerge(path, fields);
            }
        });
        await(b->engine().start());
        QVERIFY(waitUntil([&] { return countRows(b->db(), "diary WHERE title = 'changed'") == 1; }, 60000));
        letListenersCatchUp(200);

        QVERIFY2(countWhenChanged < count - CloudWriteBatch::maxWrites, "the change came after its record was applied");
        QVERIFY2(counts.size() > 3, qPrintable(QStringLiteral("import counts seen: %1").arg(counts.size())));
        QCOMPARE(countRows(b->db(), "diary"), count);
        QCOMPARE(countRows(b->db(), "diary WHERE title = 'changed'"), 1);
        const auto changed = await(m_admin->get(scope("events/r" + QString::number(count - 1))));
        QCOMPARE(b->prefs.getInt(SyncEngine::positionKey("root", "events_" + QString::number(periodId))),
            changed.data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch());
        // The slices that did not wait for the disk gave the connection its own setting back.
        QCOMPARE(sql::scalar(b->db(), "PRAGMA synchronous")->toInt(), 2);
    }

    // A document of a restore that cannot be stored stops its scope: a later delivery of that
    // scope, waiting behind the failed one, does not move the position past it, so the failed
    // document and everything after it come back once the listener opens again. The failure
    // falls in a slice that committed without waiting for the disk, so no position is stored at
    // all: the scope is read again from its start.
    void aFailedDocumentInARestoreHoldsBackWhatCameAfterIt()
    {
        const qint64 periodId = activePeriodOnA();
        constexpr int count = 1500;
        cloudHoldsEvents(periodId, count);
        // r700 lies in the second commit of the delivery.
        sql::exec(b->db(), "CREATE TRIGGER refuse BEFORE INSERT ON diary WHEN NEW.remoteId = 'r700' "
                           "BEGIN SELECT RAISE(ABORT, 'disk trouble'); END");
        bool changed = false;
        auto changing = std::make_shared<QCoro::Task<>>();
        QObject watching;
        QObject::connect(&b->engine(), &SyncEngine::progressChanged, &watching, [&](const SyncProgress &progress) {
            if (progress.importedCount("events") > 0 && !changed) {
                changed = true;
                const QString path = scope("events/r3");
                const QVariantMap fields{{"title", "changed"}, {"updatedAt", CloudFieldValue::serverTimestamp()}};
                *changing = m_admin->setMerge(path, fields);
            }
        });
        const QString events = "events_" + QString::number(periodId);
        await(b->engine().start());
        QVERIFY(waitUntil([&] { return changed && !b->engine().liveListenerScopes().contains(events); }, 60000));
        letListenersCatchUp(300);
        QVERIFY(!b->prefs.contains(SyncEngine::positionKey("root", events)));
        QCOMPARE(sql::scalar(b->db(), "PRAGMA synchronous")->toInt(), 2);

        sql::exec(b->db(), "DROP TRIGGER refuse");
        b->nowMs += 6000;
        await(b->engine().tick());
        QVERIFY(waitUntil([&] { return countRows(b->db(), "diary") == count; }, 60000));
        QVERIFY(waitUntil([&] { return countRows(b->db(), "diary WHERE title = 'changed'") == 1; }));
    }

    // A restore stopped half-way (a profile switch) writes nothing more and stores no position:
    // the next start receives the whole delivery again.
    void aStoppedRestoreWritesNothingMore()
    {
        const qint64 periodId = activePeriodOnA();
        constexpr int count = 1500;
        cloudHoldsEvents(periodId, count);
        await(b->engine().start());
        QVERIFY(waitUntil([&] { return b->engine().progress().importedCount("events") > 0; }));
        b->engine().stop();
        const qint64 applied = countRows(b->db(), "diary");
        letListenersCatchUp(300);
        QVERIFY(applied < count);
        QCOMPARE(countRows(b->db(), "diary"), applied);
        const QString position = SyncEngine::positionKey("root", "events_" + QString::number(periodId));
        QVERIFY(!b->prefs.contains(position));

        await(b->engine().start());
        QVERIFY(waitUntil([&] { return countRows(b->db(), "diary") == count && b->prefs.contains(position); }, 60000));
    }

    // The position of a large restore is stored only once every slice before it is on disk,
    // also when the last slices write nothing (records this device already holds newer): the
    // slices that did not wait for the disk are synced before the position says they are in.
    void aRestorePositionFollowsOnlyWhatIsOnDisk()
    {
        const WalSyncWatch watch;
        const qint64 periodId = activePeriodOnA();
        constexpr int count = 700;
        cloudHoldsEvents(periodId, count);
        // B took newer versions of the records of the second commit (the last 200) already.
        sql::exec(b->db(), "CREATE TABLE IF NOT EXISTS sync_versions (uid TEXT NOT NULL, entityType TEXT NOT NULL, "
                           "remoteId TEXT NOT NULL, cloudMs INTEGER NOT NULL, PRIMARY KEY (uid, entityType, remoteId)) "
                           "WITHOUT ROWID");
        const qint64 later = QDateTime::currentMSecsSinceEpoch() + 86'400'000;
        for (int i = CloudWriteBatch::maxWrites; i < count; ++i)
            sql::exec(b->db(), "INSERT INTO sync_versions VALUES (?, 'events', ?, ?)",
                {m_uid, "r" + QString::number(i), later});

        const QString position = SyncEngine::positionKey("root", "events_" + QString::number(periodId));
        await(b->engine().start());
        QVERIFY(waitUntil([&] { return b->prefs.contains(position); }, 60000));
        QCOMPARE(countRows(b->db(), "diary"), CloudWriteBatch::maxWrites);
        QVERIFY2(!WalSyncWatch::hasUnsyncedWrites(b->db().databaseName()),
            "the position was stored while applied records were not yet on disk");
        QCOMPARE(sql::scalar(b->db(), "PRAGMA synchronous")->toInt(), 2);
    }

    void newDeviceRestoresTheAccount()
    {
        // Device A holds a school year, a timetable and a second profile with its own records.
        LocalDatabaseService &store = a->use();
        const qint64 periodId = store.insertScholasticPeriod(period("Year", -60, 200));
        store.insertSubject({{"subject", "Robotics"}, {"color", 0xFF336699}});
        store.insertEvent(homework("essay"));
        Timetable timetable;
        timetable.title = QStringLiteral("Week");
        timetable.active = true;
        const qint64 timetableId = store.insertTimetable(timetable);
        TimetableHour cell;
        cell.timetableId = timetableId;
        cell.day = 1;
        cell.hour = 2;
        cell.teacher = QStringLiteral("Rossi");
        store.insertOrUpdateTimetableHour(cell);
        StudentProfile luca;
        luca.id = QStringLiteral("p_1700000000000");
        luca.name = QStringLiteral("Luca");
        luca.updatedAt = 1;
        a->saveProfile(luca);
        a->activeProfileId = luca.id;
        LocalDatabaseService &lucaStore = a->use();
        lucaStore.insertScholasticPeriod(period("Luca's year", -60, 200));
        lucaStore.insertEvent(homework("Luca's homework"));
        a->activeProfileId = QStringLiteral("root");
        QVERIFY(a->startAndSettle());
        await(a->engine().tick());
        a->engine().stop();

        // A new device signs in to the account.
        auto appC = m_cloud->createApp("device-c");
        await(appC->auth().signInWithEmailAndPassword(kTwoDeviceEmail, kTwoDevicePassword));
        SimDevice c(*appC, QStringLiteral("c_"));
        await(c.engine().start());
        QVERIFY(waitUntil([&] { return c.engine().progress().phase() == SyncProgress::kPhaseRunning; }));
        QVERIFY(c.waitUntilSettled());
        QCOMPARE(countRows(c.db(), "scholastic_periods WHERE id = " + QString::number(periodId)), 1);
        QCOMPARE(countRows(c.db(), "subjects WHERE subject = 'Robotics'"), 1);
        QCOMPARE(countRows(c.db(), "diary WHERE title = 'essay'"), 1);
        QCOMPARE(countRows(c.db(), "timetables"), 1);
        QCOMPARE(countRows(c.db(), "timetable_hours WHERE teacher = 'Rossi'"), 1);
        QVERIFY(c.profiles().contains(luca));
        c.activeProfileId = luca.id;
        QCOMPARE(countRows(c.db(), "diary WHERE title = 'Luca''s homework'"), 1);
        QCOMPARE(countRows(c.db(), "diary WHERE title = 'essay'"), 0);
        c.activeProfileId = QStringLiteral("root");
        c.engine().stop();
    }
};

QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_sync_engine.moc"

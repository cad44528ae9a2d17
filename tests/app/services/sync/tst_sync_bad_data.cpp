// Data the sync engine cannot trust. Cloud documents with values no device of this app writes, as
// another device of the account can write them (a time stamped in the future, timestamps, ids and
// dates at the ends of the 64-bit range): none of them may stop a collection's sync or crash the
// device that pulls them. A local database that cannot be read: the device starts again with a
// new one and takes the account's records back.
#include "cloud_await.h"
#include "sync_devices.h"
#include "test_database.h"

#include "services/attachments/attachment_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/sync/sync_state_reset.h"

#include <QTest>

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
        if (!data.contains("remoteId"))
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
        QCOMPARE(countRows(a->db(), table), rowsBefore + 1);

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

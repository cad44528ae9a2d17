// The attachment workflow against a fresh database and an in-memory cloud: what staging accepts,
// where committed files and their cloud copies go, what a crafted path from the cloud can reach,
// and which profile an upload writes to when the profile changes while it runs.
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "services/attachments/attachment_remote_service.h"
#include "services/attachments/attachment_service.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/database/sql.h"
#include "recording_storage.h"
#include "test_database.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

const QDateTime kNow(QDate(2025, 3, 12), QTime(10, 0));

// A file of `size` bytes (sparse, so large ones cost nothing).
QString makeFile(const QString &path, qint64 size = 5)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(size))
        qFatal("cannot create %s", qPrintable(path));
    return path;
}

QString attachmentsDir()
{
    return Paths::documentsDir() + QStringLiteral("/attachments");
}

QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files);
}

// A row as the cloud would deliver it from another device.
EventAttachment remoteRow(const QString &remoteId, const QString &eventRemoteId, const QString &relativePath,
    const std::optional<QString> &storagePath)
{
    QVariantMap doc{{"remoteId", remoteId}, {"eventRemoteId", eventRemoteId}, {"fileName", "notes.pdf"},
        {"relativePath", relativePath}, {"mimeType", "application/pdf"}, {"sizeBytes", 5},
        {"createdAt", kNow.toMSecsSinceEpoch()}, {"updatedAt", kNow.toMSecsSinceEpoch()}};
    if (storagePath)
        doc.insert("storagePath", *storagePath);
    LocalDatabaseService &db = LocalDatabaseService::instance();
    if (!db.upsertAttachmentFromRemote(doc))
        qFatal("remote row refused");
    const auto row = sql::select(db.database(), "SELECT * FROM event_attachments WHERE remoteId = ?", {remoteId});
    return EventAttachment::fromMap(row.first());
}

// A row stored before pulled records were checked: whatever another device wrote.
EventAttachment storedRow(const QString &remoteId, const QString &eventRemoteId, const QString &relativePath,
    const std::optional<QString> &storagePath)
{
    QVariantMap row{{"remoteId", remoteId}, {"eventRemoteId", eventRemoteId}, {"fileName", "notes.pdf"},
        {"relativePath", relativePath}, {"mimeType", "application/pdf"}, {"sizeBytes", 5},
        {"createdAt", kNow.toMSecsSinceEpoch()}, {"updatedAt", kNow.toMSecsSinceEpoch()}};
    if (storagePath)
        row.insert("storagePath", *storagePath);
    const QSqlDatabase db = LocalDatabaseService::instance().database();
    if (LocalDatabaseService::instance().upsertAttachmentFromRemote(row))
        qFatal("a record naming %s was taken from the cloud", qPrintable(relativePath));
    sql::insert(db, "event_attachments", row);
    return EventAttachment::fromMap(sql::select(db, "SELECT * FROM event_attachments WHERE remoteId = ?", {remoteId}).first());
}

class RecordingBackend final : public CloudBackend {
public:
    explicit RecordingBackend(std::shared_ptr<LocalCloud> cloud) : m_cloud(std::move(cloud)) {}
    std::unique_ptr<CloudApp> createApp(const QString &name) override
    {
        return std::make_unique<RecordingApp>(m_cloud->createApp(name), calls);
    }
    QStringList calls;

private:
    std::shared_ptr<LocalCloud> m_cloud;
};

EventAttachment readAttachment(const QSqlDatabase &db, const QString &id)
{
    return EventAttachment::fromMap(sql::select(db, "SELECT * FROM event_attachments WHERE id = ?", {id}).first());
}

} // namespace

class TestAttachmentService : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDatabase> m_db;
    std::shared_ptr<LocalCloud> m_cloud;
    QString m_uid;
    AttachmentService &service = AttachmentService::instance();

    void signIn() { m_uid = await(Cloud::app().auth().signInAnonymously()).uid; }
    void setCloudDelay(int ms)
    {
        CloudFaults faults;
        faults.delay = std::chrono::milliseconds(ms);
        LocalCloudApp::from(Cloud::app())->setFaults(faults);
    }
    QString source(const QString &name, qint64 size = 5) { return makeFile(m_db->path() + "/picked/" + name, size); }
    StagedAttachment stage(const QString &name, qint64 size = 5)
    {
        return await(service.stage(source(name, size), 0, name));
    }

private slots:
    void init()
    {
        m_db = std::make_unique<TestDatabase>(kNow);
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud);
        LocalDatabaseService::instance().setAttachmentRemovedRemotelyHook(&AttachmentService::removeLocalFileOfRemoteDelete);
    }

    void cleanup()
    {
        QTRY_VERIFY(service.uploading().isEmpty());
        LocalDatabaseService::instance().setAttachmentRemovedRemotelyHook({});
        LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        m_db.reset();
    }

    // The checks run in the order count, type, size; an accepted file is copied into staging
    // under a new id with the lower-cased extension.
    void stageChecks_data()
    {
        QTest::addColumn<int>("existing");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("outcome"); // an error name, or the MIME type of the staged copy
        QTest::newRow("11th file") << 10 << "scan.pdf" << qint64(5) << "limitReached";
        QTest::newRow("gif") << 0 << "clip.gif" << qint64(5) << "unsupportedType";
        QTest::newRow("no extension") << 0 << "notes" << qint64(5) << "unsupportedType";
        QTest::newRow("large gif: type first") << 0 << "clip.gif" << qint64(10485760) << "unsupportedType";
        QTest::newRow("exactly 10 MiB") << 0 << "scan.pdf" << qint64(10485760) << "tooLarge";
        QTest::newRow("one byte less") << 9 << "scan.pdf" << qint64(10485759) << "application/pdf";
        QTest::newRow("upper-case photo") << 0 << "photo.JPG" << qint64(5) << "image/jpeg";
    }

    void stageChecks()
    {
        QFETCH(int, existing);
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(QString, outcome);
        const QString staging = attachmentsDir() + "/root/_staging";
        try {
            const StagedAttachment staged = await(service.stage(source(name, size), existing, name));
            QCOMPARE(staged.mimeType, outcome);
            QCOMPARE(staged.fileName, name);
            QCOMPARE(staged.sizeBytes, size);
            const QString extension = QFileInfo(name).suffix().toLower();
            QVERIFY(QRegularExpression("^\\d{13}_[0-9a-f]{1,7}\\." + extension + "$")
                        .match(QFileInfo(staged.file).fileName()).hasMatch());
            QCOMPARE(filesIn(staging), QStringList{QFileInfo(staged.file).fileName()});
        } catch (const AttachmentException &e) {
            QCOMPARE(attachmentErrorName(e.error()), outcome);
            QVERIFY(filesIn(staging).isEmpty());
        }
    }

    // Only regular files are read: a folder or a device that never ends is refused.
    void stageRefusesWhatIsNotARegularFile()
    {
        for (const QString &path : {m_db->path(), QStringLiteral("/dev/zero")}) {
            try {
                await(service.stage(path, 0, "scan.pdf"));
                QFAIL(qPrintable("staged " + path));
            } catch (const AttachmentException &e) {
                QCOMPARE(e.error(), AttachmentError::ioFailure);
            }
        }
    }

    // The file moves to {eventRemoteId}/{fileId}, gets its row (and the event its flag) at once,
    // and reaches the cloud under users/{uid}/attachments/{segment}/... in the background.
    void commitRecordsAndUploads()
    {
        signIn();
        LocalDatabaseService &db = LocalDatabaseService::instance();
        EventDiary event;
        event.category = "homework";
        event.date = kNow;
        const QString remoteId = db.resolveEventRemoteId(QString::number(db.insertEvent(event)));
        const StagedAttachment first = stage("scan.pdf");
        const StagedAttachment second = stage("photo.jpg");
        QFile::remove(second.file); // cannot be moved any more

        const AttachmentCommitResult result = await(service.commitStaged({first, second}, remoteId));
        QCOMPARE(result.failed, QStringList{"photo.jpg"});
        QVERIFY(filesIn(attachmentsDir() + "/root/_staging").isEmpty());
        const QList<EventAttachment> saved = db.getAttachmentsForEvent(remoteId);
        QCOMPARE(saved.size(), 1);
        const EventAttachment row = saved.first();
        QCOMPARE(row.fileName, "scan.pdf");
        QCOMPARE(row.relativePath, remoteId + "/" + QFileInfo(first.file).fileName());
        QVERIFY(QFile::exists(attachmentsDir() + "/root/" + row.relativePath));
        QCOMPARE(countRows(db.database(), "diary WHERE hasAttachments = 1"), 1);

        const QString cloudPath = "users/" + m_uid + "/attachments/root/" + row.relativePath;
        QTRY_COMPARE(readAttachment(db.database(), *row.id).storagePath.value_or(QString()), cloudPath);
        QCOMPARE(await(Cloud::app().storage().getData(cloudPath)).size(), 5);
        int upserts = 0;
        for (const OutboxRow &outbox : outboxRows(db.database()))
            upserts += outbox.entityType == "attachments" && outbox.action == "upsert";
        QCOMPARE(upserts, 2); // the record, then its cloud path
        QVERIFY(service.uploading().isEmpty());
    }

    void uploadWhileSignedOutMarksNothing()
    {
        const EventAttachment row = remoteRow("a1", "ev1", "ev1/1_a.pdf", std::nullopt);
        makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        QVERIFY(!await(service.uploadIfNeeded(row)));
        QVERIFY(!readAttachment(m_db->db(), *row.id).storagePath);
    }

    // Every pass uploads the 20 oldest attachments without a cloud copy.
    void flushUploadsTheOldestTwenty()
    {
        signIn();
        LocalDatabaseService &db = LocalDatabaseService::instance();
        for (int i = 0; i < 21; ++i) {
            EventAttachment a;
            a.eventRemoteId = "ev1";
            a.fileName = QString("f%1.pdf").arg(i);
            a.relativePath = QString("ev1/%1_a.pdf").arg(i);
            a.mimeType = "application/pdf";
            a.createdAt = kNow.toMSecsSinceEpoch() + i;
            db.insertAttachment(a);
            makeFile(attachmentsDir() + "/root/" + a.relativePath);
        }
        await(service.flushPendingUploads());
        QCOMPARE(countRows(db.database(), "event_attachments WHERE storagePath IS NOT NULL"), 20);
        QCOMPARE(db.getPendingUploadAttachments().first().fileName, "f20.pdf");
    }

    // A file added on another device is fetched once; afterwards the local copy serves.
    void openingDownloadsOnce()
    {
        signIn();
        const QString cloudPath = "users/" + m_uid + "/attachments/root/ev1/1_a.pdf";
        await(Cloud::app().storage().putData(cloudPath, "hello", "application/pdf"));
        const EventAttachment row = remoteRow("a1", "ev1", "ev1/1_a.pdf", cloudPath);

        const AttachmentFileResult first = await(service.ensureLocalFile(row));
        QCOMPARE(first.failure, AttachmentOpenFailure::none);
        QCOMPARE(*first.file, attachmentsDir() + "/root/ev1/1_a.pdf");
        CloudFaults offline;
        offline.offline = true;
        LocalCloudApp::from(Cloud::app())->setFaults(offline);
        const AttachmentFileResult second = await(service.ensureLocalFile(row));
        QCOMPARE(second.file, first.file);

        const EventAttachment missing = remoteRow("a2", "ev1", "ev1/2_b.pdf", cloudPath + "x");
        QCOMPARE(await(service.ensureLocalFile(missing)).failure, AttachmentOpenFailure::downloadFailed);
        LocalCloudApp::from(Cloud::app())->setFaults({});
        QCOMPARE(await(service.ensureLocalFile(missing)).failure, AttachmentOpenFailure::noCopyAvailable);
        const EventAttachment local = remoteRow("a3", "ev1", "ev1/3_c.pdf", std::nullopt);
        QCOMPARE(await(service.ensureLocalFile(local)).failure, AttachmentOpenFailure::noCopyAvailable);
    }

    // A cloud object at or above the size limit is neither read nor written to the device: its
    // size is asked first. One below it is streamed into its file, with nothing left beside it.
    void downloadStopsAtTheSizeLimit()
    {
        auto recording = std::make_shared<RecordingBackend>(m_cloud);
        Cloud::setBackend(recording);
        signIn();
        const QString cloudPath = "users/" + m_uid + "/attachments/root/ev1/1_a.pdf";
        await(Cloud::app().storage().putData(cloudPath, QByteArray(10485760, 'x'), "application/pdf"));
        const EventAttachment row = remoteRow("a1", "ev1", "ev1/1_a.pdf", cloudPath);
        QCOMPARE(await(service.ensureLocalFile(row)).failure, AttachmentOpenFailure::downloadFailed);
        QCOMPARE(recording->calls, QStringList{"getMetadata"});
        QCOMPARE(filesIn(attachmentsDir() + "/root/ev1"), QStringList());

        recording->calls.clear();
        await(Cloud::app().storage().putData(cloudPath, QByteArray(10485759, 'y'), "application/pdf"));
        const AttachmentFileResult fetched = await(service.ensureLocalFile(row));
        QCOMPARE(fetched.failure, AttachmentOpenFailure::none);
        QCOMPARE(recording->calls, (QStringList{"getMetadata", "writeToFile"}));
        QCOMPARE(filesIn(attachmentsDir() + "/root/ev1"), QStringList{"1_a.pdf"});
        QCOMPARE(QFileInfo(*fetched.file).size(), qint64(10485759));
    }

    // Rows stored before pulled records were checked, naming paths that are not
    // {eventRemoteId}/{fileId}, reach nothing: nothing is opened, downloaded, or deleted outside
    // the profile's attachment folder. (The cloud cannot bring such rows any more.)
    void craftedPathsReachNothing_data()
    {
        QTest::addColumn<QString>("eventRemoteId");
        QTest::addColumn<QString>("relativePath");
        QTest::newRow("parent dirs") << "ev1" << "../../school.db";
        QTest::newRow("backslashes") << "ev1" << "..\\..\\school.db";
        QTest::newRow("absolute") << "ev1" << "/tmp/school.db";
        QTest::newRow("three segments") << "ev1" << "ev1/../school.db";
        QTest::newRow("event id") << ".." << "../school.db";
        QTest::newRow("another event's file") << "ev2" << "ev9/1_own.pdf";
        QTest::newRow("a type never attached") << "ev1" << "ev1/run.desktop";
    }

    void craftedPathsReachNothing()
    {
        QFETCH(QString, eventRemoteId);
        QFETCH(QString, relativePath);
        signIn();
        const QString cloudPath = "users/" + m_uid + "/attachments/root/ev1/1_a.pdf";
        await(Cloud::app().storage().putData(cloudPath, "evil", "application/pdf"));
        const QString outside = makeFile(attachmentsDir() + "/school.db");
        const QString keep = makeFile(Paths::documentsDir() + "/keep.pdf");
        const QString dbFile = LocalDatabaseService::instance().activeDbPath();
        // The file a sound record of another event holds.
        remoteRow("own", "ev9", "ev9/1_own.pdf", std::nullopt);
        const QString owned = makeFile(attachmentsDir() + "/root/ev9/1_own.pdf");
        const EventAttachment row = storedRow("a1", eventRemoteId, relativePath, cloudPath);

        const AttachmentFileResult opened = await(service.ensureLocalFile(row));
        QCOMPARE(opened.failure, AttachmentOpenFailure::noCopyAvailable);
        QVERIFY(!opened.file);
        await(service.remove(row));
        await(service.removeAllForEvent(eventRemoteId));
        LocalDatabaseService::instance().deleteAttachmentFromRemote("a1");
        for (const QString &file : {outside, keep, dbFile, owned})
            QVERIFY2(QFile::exists(file), qPrintable(file));
        QVERIFY(QDir(attachmentsDir()).exists());
        QVERIFY(!QFile::exists(attachmentsDir() + "/root/ev1/run.desktop"));
    }

    // The deletion of an attachment on another device takes the local file along.
    void remoteTombstoneDeletesTheLocalFile()
    {
        remoteRow("a1", "ev1", "ev1/1_a.pdf", std::nullopt);
        const QString file = makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        const QString other = makeFile(attachmentsDir() + "/root/ev1/2_b.pdf");
        LocalDatabaseService::instance().deleteAttachmentFromRemote("a1");
        QVERIFY(!QFile::exists(file));
        QVERIFY(QFile::exists(other));
    }

    // Removing deletes the record, the file and the cloud copy; a cloud copy that is already
    // gone does not make it fail.
    void removeDeletesEverywhere()
    {
        signIn();
        const QString cloudPath = "users/" + m_uid + "/attachments/root/ev1/1_a.pdf";
        await(Cloud::app().storage().putData(cloudPath, "hello", "application/pdf"));
        const EventAttachment row = remoteRow("a1", "ev1", "ev1/1_a.pdf", cloudPath);
        const QString file = makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        await(service.remove(row));
        QVERIFY(!QFile::exists(file));
        QCOMPARE(failureOf(Cloud::app().storage().getData(cloudPath)), "object-not-found");
        QVERIFY(readAttachment(m_db->db(), *row.id).deletedAt);
        await(service.remove(row)); // the cloud copy is already gone
    }

    // An attachment deleted while its upload runs stays deleted, and its late cloud copy goes.
    void removalDuringUploadIsKept()
    {
        signIn();
        const EventAttachment row = remoteRow("a1", "ev1", "ev1/1_a.pdf", std::nullopt);
        makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        setCloudDelay(100);
        std::optional<EventAttachment> uploaded = row;
        bool done = false;
        // The lambda outlives its coroutine frame, which reads the captures through it.
        auto upload = [&]() -> QCoro::Task<void> {
            uploaded = co_await service.uploadIfNeeded(row);
            done = true;
        };
        auto uploading = upload();
        QVERIFY(service.uploading().contains("ev1/1_a.pdf")); // from the call on, before the cloud's delay
        LocalDatabaseService::instance().softDeleteAttachment(row);
        QTRY_VERIFY(done);
        QVERIFY(!uploaded);
        QVERIFY(readAttachment(m_db->db(), *row.id).deletedAt);
        QCOMPARE(failureOf(Cloud::app().storage().getData("users/" + m_uid + "/attachments/root/ev1/1_a.pdf")),
            "object-not-found");
    }

    // The upload finishes in the profile that started it: its folder, its cloud segment and its
    // database, never the profile that became active meanwhile.
    void profileSwitchDuringUpload()
    {
        signIn();
        LocalDatabaseService &db = LocalDatabaseService::instance();
        const EventAttachment row = remoteRow("a1", "ev1", "ev1/1_a.pdf", std::nullopt);
        makeFile(attachmentsDir() + "/root/ev1/1_a.pdf");
        const QString firstDb = db.activeDbPath();
        db.setActiveDbFile("school_p_2.db");
        sql::insert(db.database(), "event_attachments", row.toMap()); // the same row id in both files
        db.setActiveDbFile(LocalDatabaseService::kDefaultFileName);

        setCloudDelay(100);
        std::optional<EventAttachment> uploaded;
        bool done = false;
        // The lambda outlives its coroutine frame, which reads the captures through it.
        auto upload = [&]() -> QCoro::Task<void> {
            uploaded = co_await service.uploadIfNeeded(row);
            done = true;
        };
        auto uploading = upload();
        QVERIFY(service.uploading().contains("ev1/1_a.pdf")); // from the call on, before the cloud's delay
        db.setActiveDbFile("school_p_2.db");
        QTRY_VERIFY(done);

        const QString cloudPath = "users/" + m_uid + "/attachments/root/ev1/1_a.pdf";
        QVERIFY(uploaded);
        QCOMPARE(uploaded->storagePath.value_or(QString()), cloudPath);
        QVERIFY(!readAttachment(db.database(), *row.id).storagePath);
        QCOMPARE(countRows(db.database(), "sync_outbox"), 0);
        db.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        QCOMPARE(readAttachment(db.database(), *row.id).storagePath.value_or(QString()), cloudPath);
        QCOMPARE(QFileInfo(firstDb).absoluteFilePath(), QFileInfo(db.activeDbPath()).absoluteFilePath());
    }

    // With the profile p_123 active, files live under attachments/p_123 and go to the cloud
    // under .../attachments/p_123/...
    void profileSegmentOfFilesAndCloudPaths()
    {
        signIn();
        LocalDatabaseService::instance().setActiveDbFile("school_p_123.db");
        const StagedAttachment staged = stage("scan.pdf");
        QVERIFY(staged.file.startsWith(attachmentsDir() + "/p_123/_staging/"));
        QCOMPARE(*AttachmentRemoteService::instance().buildStoragePath("ev1/1_a.pdf"),
            "users/" + m_uid + "/attachments/p_123/ev1/1_a.pdf");
    }
};

QTEST_GUILESS_MAIN(TestAttachmentService)
#include "tst_attachment_service.moc"

// The attachment folders of a profile: which folder belongs to which database file, and what the
// staging clean-up and the profile deletion remove (and refuse to remove).
#include "cloud_await.h"
#include "platform/files/paths.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/database/local_database_service.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Creates missing parent folders too. A failed QVERIFY leaves only this helper: the test is marked
// as failed, but its remaining lines still run.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

} // namespace

// Each test builds a small tree under a fresh data folder, picks a profile through the active
// database file name, and checks which files survive the call.
class TestAttachmentStorageService : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    AttachmentStorageService &storage = AttachmentStorageService::instance();

    // Computed on each call, since init moves the data folder for every test.
    QString attachments() const { return Paths::documentsDir() + "/attachments"; }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        LocalDatabaseService::instance().close();
        LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
    }

    // The database service is shared, so a profile chosen by one test must not stay active after
    // it.
    void cleanup() { LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName); }

    // The segment is what stands between "school_" and ".db": school_p_123.db gives p_123. Names
    // without that prefix fall back to root, but an empty id gives an empty segment, so it is not
    // mistaken for the root profile.
    void segmentOfDbFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("segment");
        QTest::newRow("root") << "school.db" << "root";
        QTest::newRow("profile") << "school_p_123.db" << "p_123";
        QTest::newRow("other name") << "notes.db" << "root";
        QTest::newRow("no id") << "school_.db" << "";
    }

    void segmentOfDbFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, segment);
        QCOMPARE(AttachmentStorageService::profileSegmentForDbFile(file), segment);
    }

    // init leaves the default file active, so root is the profile being cleared. Its whole
    // _staging folder goes, not just the files in it.
    void clearStagingKeepsCommittedFiles()
    {
        touch(attachments() + "/root/_staging/1_a.pdf");
        touch(attachments() + "/root/ev1/2_b.jpg");
        touch(attachments() + "/p_9/_staging/3_c.pdf");
        await(storage.clearStaging());
        QVERIFY(!QDir(attachments() + "/root/_staging").exists());
        QVERIFY(QFile::exists(attachments() + "/root/ev1/2_b.jpg"));
        QVERIFY(QFile::exists(attachments() + "/p_9/_staging/3_c.pdf")); // another profile's
        await(storage.clearStaging()); // nothing there: no error
    }

    void deleteActiveProfileDir()
    {
        touch(attachments() + "/p_123/ev1/1_a.pdf");
        touch(attachments() + "/root/ev2/2_b.pdf");
        // The deletion takes no argument: the active file name alone decides that p_123 goes and
        // root stays.
        LocalDatabaseService::instance().setActiveDbFile("school_p_123.db");
        storage.deleteActiveProfileDir();
        QVERIFY(!QDir(attachments() + "/p_123").exists());
        QVERIFY(QFile::exists(attachments() + "/root/ev2/2_b.pdf"));
        storage.deleteActiveProfileDir(); // already gone: nothing happens
    }

    // A file name whose id is not one plain folder name reaches nothing outside its profile.
    void refusesSegmentsThatLeaveTheFolder_data()
    {
        QTest::addColumn<QString>("file");
        // Without the prefix and ".db" the id is "..", which would lead from the attachments
        // folder up to the documents folder, where keep.txt lies.
        QTest::newRow("parent") << "school_...db";
        // An empty segment would name the attachments folder itself, and with it the files of
        // every profile.
        QTest::newRow("empty id") << "school_.db";
        QTest::newRow("nested") << "school_a/b.db";
    }

    void refusesSegmentsThatLeaveTheFolder()
    {
        QFETCH(QString, file);
        touch(attachments() + "/root/ev/1.pdf");
        touch(Paths::documentsDir() + "/keep.txt");
        LocalDatabaseService::instance().setActiveDbFile(file);
        // Both removals run under the same bad name, and neither may touch the file inside
        // attachments or the one above it.
        storage.deleteActiveProfileDir();
        await(storage.clearStaging());
        QVERIFY(QFile::exists(attachments() + "/root/ev/1.pdf"));
        QVERIFY(QFile::exists(Paths::documentsDir() + "/keep.txt"));
    }
};

QTEST_GUILESS_MAIN(TestAttachmentStorageService)
#include "tst_attachment_storage_service.moc"

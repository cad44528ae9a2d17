// Returning the device to one empty root profile: the other profiles' files and attachment
// folders go (also the one that was active, whose connection is closed first), the root store is
// emptied without a new seed, and the registry keeps the root alone with unknown times, so that
// the account's own root profile wins when the cloud's profiles are merged.
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/attachments/attachment_storage_service.h"
#include "services/database/local_database_reset.h"
#include "services/profiles/local_profiles_reset.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"
#include "test_database.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

EventDiary homework(const QString &title)
{
    EventDiary e;
    e.category = QStringLiteral("homework");
    e.title = title;
    e.date = QDateTime(QDate(2026, 10, 14), QTime(9, 0));
    return e;
}

void touchFile(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("x");
}

// Connections still pointing at a database file of that name.
QStringList connectionsTo(const QString &fileName)
{
    QStringList out;
    for (const QString &name : QSqlDatabase::connectionNames()) {
        if (QSqlDatabase::database(name, false).databaseName().endsWith(QLatin1Char('/') + fileName))
            out << name;
    }
    return out;
}

} // namespace

class TestLocalProfilesReset : public QObject {
    Q_OBJECT

    QString attachmentDir(const QString &segment) const
    {
        return QDir(Paths::documentsDir()).filePath(QStringLiteral("attachments/") + segment);
    }

private slots:
    void initTestCase()
    {
        LocalDatabaseReset::setHooks([] { AttachmentStorageService::instance().deleteActiveProfileDir(); }, {});
    }

    void init() { Preferences::setInstance(std::make_unique<MemoryPreferences>()); }

    void leavesOnlyAnEmptyRootProfile()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 10, 12), QTime(10, 0)));
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        registry.close();
        Preferences::instance().setString(QStringLiteral("user_name"), QStringLiteral("Giulia"));
        ProfileSetupService::instance().ensureRootProfile();
        LocalDatabaseService &store = LocalDatabaseService::instance();
        store.insertEvent(homework(QStringLiteral("Root homework")));
        for (const QString &id : {QStringLiteral("p_1"), QStringLiteral("p_2")}) {
            StudentProfile p;
            p.id = id;
            p.name = id;
            p.createdAt = p.updatedAt = 5;
            registry.upsertProfile(p);
            store.setActiveDbFile(p.dbFileName());
            store.insertEvent(homework(id));
            touchFile(attachmentDir(id) + QStringLiteral("/e/photo.jpg"));
        }
        registry.softDeleteProfile(QStringLiteral("p_2"), 9);
        touchFile(attachmentDir(QStringLiteral("root")) + QStringLiteral("/e/photo.jpg"));
        // A sibling profile is the active one, its connection open.
        store.setActiveDbFile(QStringLiteral("school_p_1.db"));
        registry.setActiveProfileId(QStringLiteral("p_1"));
        QVERIFY(store.database().isOpen());
        QCOMPARE(connectionsTo(QStringLiteral("school_p_1.db")).size(), 1);

        const StudentProfile root = LocalProfilesReset::resetAll();

        QCOMPARE(root.id, QStringLiteral("root"));
        QCOMPARE(root.name, QStringLiteral("Giulia"));
        QCOMPARE(root.updatedAt, 0);
        QCOMPARE(store.activeDbFileName(), LocalDatabaseService::kDefaultFileName);
        QCOMPARE(registry.getActiveProfileId(), QStringLiteral("root"));
        QCOMPARE(registry.listProfiles().size(), 1);
        QVERIFY(!registry.getProfile(QStringLiteral("p_2")));
        QCOMPARE(registry.getRootProfile()->updatedAt, 0);
        QCOMPARE(connectionsTo(QStringLiteral("school_p_1.db")), QStringList());
        const QString databases = Paths::databasesDir();
        QVERIFY(!QFile::exists(QDir(databases).filePath(QStringLiteral("school_p_1.db"))));
        QVERIFY(!QFile::exists(QDir(databases).filePath(QStringLiteral("school_p_1.db-wal"))));
        QVERIFY(QFile::exists(QDir(databases).filePath(QStringLiteral("school.db"))));
        for (const QString &segment : {QStringLiteral("root"), QStringLiteral("p_1")})
            QVERIFY2(!QDir(attachmentDir(segment)).exists(), qPrintable(segment));
        // Emptied without a new seed: what comes next is the account's.
        for (const char *table : {"diary", "subjects", "scholastic_periods", "sync_outbox"})
            QCOMPARE(countRows(fixture.db(), QString::fromLatin1(table)), 0);
        registry.close();
    }

    // The cloud's root profile replaces the reset one, even when it is older than the reset.
    void accountsRootProfileWinsAfterwards()
    {
        TestDatabase fixture(QDateTime(QDate(2026, 10, 12), QTime(10, 0)));
        ProfileRegistryService &registry = ProfileRegistryService::instance();
        registry.close();
        ProfileSetupService::instance().ensureRootProfile();
        LocalProfilesReset::resetAll();
        StudentProfile cloudRoot;
        cloudRoot.id = QStringLiteral("root");
        cloudRoot.name = QStringLiteral("Marco");
        cloudRoot.createdAt = cloudRoot.updatedAt = 1000;
        QVERIFY(registry.mergeRemoteProfiles({cloudRoot}));
        QCOMPARE(registry.getRootProfile()->name, QStringLiteral("Marco"));
        registry.close();
    }
};

QTEST_MAIN(TestLocalProfilesReset)
#include "tst_local_profiles_reset.moc"

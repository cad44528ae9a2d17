// The profile registry ("profiles.db"): its schema and the upgrade of old files, the lists and
// the active profile, merging the cloud's profile documents, and the root profile's creation.
#include "cloud_await.h"
#include "platform/clock/clock.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"
#include "test_support.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

StudentProfile profile(const QString &id, qint64 createdAt, bool root = false)
{
    StudentProfile p;
    p.id = id;
    p.name = id;
    p.isLegacyRoot = root;
    p.createdAt = createdAt;
    p.updatedAt = createdAt;
    p.remoteId = id;
    return p;
}

QStringList ids(const QList<StudentProfile> &profiles)
{
    QStringList out;
    for (const StudentProfile &p : profiles)
        out.append(p.id);
    return out;
}

} // namespace

class TestProfileRegistry : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    ProfileRegistryService &registry = ProfileRegistryService::instance();

    QString registryPath() const { return QDir(Paths::databasesDir()).filePath("profiles.db"); }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        Clock::setInstance(std::make_unique<FakeClock>(QDateTime(QDate(2026, 9, 10), QTime(8, 0))));
    }

    void cleanup()
    {
        registry.close();
        LocalDatabaseService::instance().close();
        Clock::setInstance(nullptr);
        Preferences::setInstance(nullptr);
        m_dir.reset();
    }

    void newRegistryIsAtVersion2()
    {
        QCOMPARE(registry.countActiveProfiles(), 0);
        QCOMPARE(sql::scalar(registry.database(), "PRAGMA user_version")->toInt(), 2);
        registry.upsertProfile(profile("root", 1, true));
        QVERIFY(registry.getProfile("root")->isLegacyRoot);
    }

    void oldRegistryGainsSetupCompleteForItsProfiles()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old_registry");
            db.setDatabaseName(registryPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("CREATE TABLE profiles (id TEXT PRIMARY KEY, name TEXT NOT NULL, avatarEmoji TEXT, "
                           "colorValue INTEGER NOT NULL, schoolLevel TEXT, isLegacyRoot INTEGER NOT NULL DEFAULT 0, "
                           "createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, deletedAt INTEGER, remoteId TEXT)"));
            QVERIFY(q.exec("INSERT INTO profiles VALUES ('root', 'Ana', NULL, 4286483354, NULL, 1, 1, 1, NULL, 'root')"));
            QVERIFY(q.exec("INSERT INTO profiles VALUES ('p_5', 'Leo', NULL, 4286483354, NULL, 0, 5, 5, NULL, 'p_5')"));
            QVERIFY(q.exec("PRAGMA user_version = 1"));
            db.close();
        }
        QSqlDatabase::removeDatabase("old_registry");

        const QList<StudentProfile> profiles = registry.listProfiles();
        QCOMPARE(ids(profiles), (QStringList{"root", "p_5"}));
        for (const StudentProfile &p : profiles)
            QVERIFY2(p.setupComplete, qPrintable(p.id));
        QCOMPARE(sql::scalar(registry.database(), "PRAGMA user_version")->toInt(), 2);

        // The marking happens once: a profile added afterwards keeps its own state.
        registry.upsertProfile(profile("p_9", 9));
        registry.close();
        QVERIFY(!registry.getProfile("p_9")->setupComplete);
    }

    void listsHideDeletedProfilesAndPutTheRootFirst()
    {
        registry.upsertProfile(profile("p_30", 30));
        registry.upsertProfile(profile("p_20", 20));
        registry.upsertProfile(profile("root", 50, true));
        registry.upsertProfile(profile("p_40", 40));
        registry.softDeleteProfile("p_40", 99);

        QCOMPARE(ids(registry.listProfiles()), (QStringList{"root", "p_20", "p_30"}));
        QCOMPARE(registry.countActiveProfiles(), 3);
        const std::optional<StudentProfile> deleted = registry.getProfile("p_40");
        QCOMPARE(deleted->deletedAt, std::optional<qint64>(99));
        QCOMPARE(deleted->updatedAt, 99);

        QVERIFY(!registry.getActiveProfileId());
        QCOMPARE(registry.getActiveProfile()->id, QStringLiteral("root"));
        registry.setActiveProfileId("p_30");
        QCOMPARE(registry.getActiveProfile()->id, QStringLiteral("p_30"));
        // A deleted or unknown active profile falls back to the root profile.
        registry.setActiveProfileId("p_40");
        QCOMPARE(registry.getActiveProfile()->id, QStringLiteral("root"));
        registry.setActiveProfileId("p_77");
        QCOMPARE(registry.getActiveProfile()->id, QStringLiteral("root"));
        registry.softDeleteProfile("root", 100);
        QVERIFY(!registry.getRootProfile());
        QVERIFY(!registry.getActiveProfile());
    }

    void mergeTakesOnlyNewerOrUnknownProfiles()
    {
        StudentProfile root = profile("root", 100, true);
        registry.upsertProfile(root);
        registry.upsertProfile(profile("p_5", 100));

        StudentProfile sameTime = profile("p_5", 100);
        sameTime.name = "Renamed";
        QVERIFY(!registry.mergeRemoteProfiles({sameTime}));
        QCOMPARE(registry.getProfile("p_5")->name, QStringLiteral("p_5"));

        // A newer root document never turns the local root flag off.
        StudentProfile newerRoot = root.copyWith({.isLegacyRoot = false, .name = "Ana", .updatedAt = 200});
        StudentProfile unknown = profile("p_7", 150);
        StudentProfile deletedElsewhere = profile("p_5", 100);
        deletedElsewhere.updatedAt = 300;
        deletedElsewhere.deletedAt = 300;
        QVERIFY(registry.mergeRemoteProfiles({newerRoot, unknown, deletedElsewhere}));
        const std::optional<StudentProfile> mergedRoot = registry.getProfile("root");
        QCOMPARE(mergedRoot->name, QStringLiteral("Ana"));
        QVERIFY(mergedRoot->isLegacyRoot);
        QCOMPARE(ids(registry.listProfiles()), (QStringList{"root", "p_7"}));
        QCOMPARE(registry.getProfile("p_5")->deletedAt, std::optional<qint64>(300));
    }

    void mergeSkipsIdsThatAreNoProfileIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("path") << "../school";
        QTest::newRow("letters after the prefix") << "p_12a";
        QTest::newRow("prefix only") << "p_";
        QTest::newRow("empty") << "";
        QTest::newRow("another name") << "guest";
    }

    void mergeSkipsIdsThatAreNoProfileIds()
    {
        QFETCH(QString, id);
        QVERIFY(!ProfileRegistryService::isValidProfileId(id));
        QVERIFY(!registry.mergeRemoteProfiles({profile(id, 10)}));
        QCOMPARE(registry.countActiveProfiles(), 0);
        QVERIFY(registry.mergeRemoteProfiles({profile(id, 10), profile("p_10", 10)}));
        QCOMPARE(ids(registry.listProfiles()), QStringList{"p_10"});
    }

    void cloudProfileDocumentsMergeWithTheirCloudTimes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("renamed") << QStringLiteral("Leo");
        // An empty name comes back from the cloud as a null text; it is stored as empty.
        QTest::newRow("name emptied") << QStringLiteral("");
    }

    void cloudProfileDocumentsMergeWithTheirCloudTimes()
    {
        QFETCH(QString, name);
        auto cloud = LocalCloud::open(LocalCloudOptions());
        Cloud::setBackend(cloud);
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;

        // The device's copy, changed an hour before another device renames the profile.
        StudentProfile local = profile("p_5", QDateTime::currentMSecsSinceEpoch() - 3600000);
        registry.upsertProfile(local);
        StudentProfile renamed = local.copyWith({.name = name});
        await(FirestoreService::instance().upsertProfileDoc(uid, renamed.toRemoteMap()));

        const CloudDocumentSnapshot doc = await(Cloud::app().documents().get("users/" + uid + "/profiles/p_5"));
        QVERIFY(registry.mergeRemoteProfiles({StudentProfile::fromRemoteMap(doc.data)}));
        const std::optional<StudentProfile> merged = registry.getProfile("p_5");
        QCOMPARE(merged->name, name);
        QCOMPARE(merged->updatedAt, doc.data.value("updatedAt").value<CloudTimestamp>().millisecondsSinceEpoch());
        Cloud::setBackend(nullptr);
    }

    void firstRunCreatesTheRootProfile()
    {
        Preferences::instance().setString("user_name", "  Ana Rossi ");
        Preferences::instance().setString("school_level", "high_school");
        LocalDatabaseService::instance().setActiveDbFile("school_p_1.db");

        const StudentProfile root = ProfileSetupService::instance().ensureRootProfile();
        QCOMPARE(root.id, QStringLiteral("root"));
        QCOMPARE(root.name, QStringLiteral("Ana Rossi"));
        QCOMPARE(root.schoolLevel, std::optional<QString>("high_school"));
        QVERIFY(root.isLegacyRoot);
        QVERIFY(root.setupComplete);
        QCOMPARE(root.remoteId, std::optional<QString>("root"));
        QCOMPARE(root.createdAt, Clock::instance().nowMs());
        QCOMPARE(root.colorValue, StudentProfile::kDefaultColor);

        const std::optional<StudentProfile> stored = registry.getProfile("root");
        QCOMPARE(stored->toMap(), root.toMap());
        QCOMPARE(registry.getActiveProfileId(), std::optional<QString>("root"));
        QCOMPARE(LocalDatabaseService::instance().activeDbFileName(), QStringLiteral("school.db"));
        QVERIFY(Preferences::instance().getBool("profiles_initialized_v1"));
    }

    void laterRunsReselectTheActiveProfile_data()
    {
        QTest::addColumn<QString>("storedActive");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("file");
        QTest::newRow("stored active profile") << "p_20" << "p_20" << "school_p_20.db";
        QTest::newRow("no stored id: root") << "" << "root" << "school.db";
        QTest::newRow("deleted active profile: root") << "p_30" << "root" << "school.db";
    }

    void laterRunsReselectTheActiveProfile()
    {
        QFETCH(QString, storedActive);
        QFETCH(QString, expected);
        QFETCH(QString, file);
        registry.upsertProfile(profile("root", 10, true));
        registry.upsertProfile(profile("p_20", 20));
        registry.upsertProfile(profile("p_30", 30));
        registry.softDeleteProfile("p_30", 40);
        if (!storedActive.isEmpty())
            registry.setActiveProfileId(storedActive);

        QCOMPARE(ProfileSetupService::instance().ensureRootProfile().id, expected);
        QCOMPARE(registry.getActiveProfileId(), std::optional<QString>(expected));
        QCOMPARE(LocalDatabaseService::instance().activeDbFileName(), file);
        QCOMPARE(registry.countActiveProfiles(), 2);
        QVERIFY(!Preferences::instance().contains("profiles_initialized_v1"));
    }

    void withoutARootTheFirstListedProfileIsActive()
    {
        registry.upsertProfile(profile("p_20", 20));
        registry.upsertProfile(profile("p_10", 10));
        registry.setActiveProfileId("gone");
        QCOMPARE(ProfileSetupService::instance().ensureRootProfile().id, QStringLiteral("p_10"));
        QCOMPARE(LocalDatabaseService::instance().activeDbFileName(), QStringLiteral("school_p_10.db"));
    }
};

QTEST_GUILESS_MAIN(TestProfileRegistry)
#include "tst_profile_registry.moc"

// The profile registry ("profiles.db"): its schema and the upgrade of old files, the lists and
// the active profile, merging the cloud's profile documents, and the root profile's creation.
#include "cloud_await.h"
#include "platform/clock/clock.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/database/database_notices.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/profiles/profile_setup_service.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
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

    // The cloud took the profile's changes.
    void sent(const QString &id)
    {
        for (const ProfileRegistryService::PendingChange &change : registry.pendingProfileChanges()) {
            if (change.profileId == id)
                registry.markProfileChangeSent(id, change.upTo);
        }
    }
    QStringList pendingIds()
    {
        QStringList out;
        for (const ProfileRegistryService::PendingChange &change : registry.pendingProfileChanges())
            out.append(change.profileId);
        return out;
    }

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

    // A registry that cannot be read is kept aside byte for byte and a new one starts; one of a
    // newer version is neither opened for use nor written.
    void unreadableOrNewerRegistry_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::newRow("damaged") << false;
        QTest::newRow("newer version") << true;
    }

    void unreadableOrNewerRegistry()
    {
        QFETCH(bool, newer);
        QDir().mkpath(Paths::databasesDir());
        if (newer) {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "newer_registry");
            db.setDatabaseName(registryPath());
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("CREATE TABLE profiles (id TEXT PRIMARY KEY, name TEXT NOT NULL, colorValue INTEGER NOT NULL, "
                           "isLegacyRoot INTEGER NOT NULL DEFAULT 0, createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, "
                           "deletedAt INTEGER, groupId TEXT NOT NULL)"));
            QVERIFY(q.exec("INSERT INTO profiles VALUES ('root', 'Ana', 1, 1, 1, 1, NULL, 'g')"));
            QVERIFY(q.exec("PRAGMA user_version = 3"));
            q.finish();
            db.close();
        } else {
            QFile file(registryPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(3000, '\x7f'));
        }
        QSqlDatabase::removeDatabase("newer_registry");
        QFile original(registryPath());
        QVERIFY(original.open(QIODevice::ReadOnly));
        const QByteArray bytes = original.readAll();
        original.close();
        DatabaseNotices::instance().take();

        if (newer) {
            QVERIFY_THROWS_EXCEPTION(DatabaseTooNewError, registry.listProfiles());
            QVERIFY_THROWS_EXCEPTION(DatabaseTooNewError, ProfileSetupService::instance().ensureRootProfile());
            QVERIFY(original.open(QIODevice::ReadOnly));
            QCOMPARE(original.readAll(), bytes);
            QCOMPARE(QDir(Paths::databasesDir()).entryList(QDir::Files), QStringList{"profiles.db"});
        } else {
            QCOMPARE(ProfileSetupService::instance().ensureRootProfile().id, QStringLiteral("root"));
            QCOMPARE(ids(registry.listProfiles()), QStringList{"root"});
        }
        const QList<DatabaseNotice> notices = DatabaseNotices::instance().take();
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().fileName, QStringLiteral("profiles.db"));
        QCOMPARE(notices.first().kind, newer ? DatabaseNotice::Kind::newerVersion : DatabaseNotice::Kind::damagedKeptAside);
        if (!newer) {
            QFile kept(QDir(Paths::databasesDir()).filePath(notices.first().keptAs));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), bytes);
        }
    }

    // Only "root" is the root profile: a cloud document can neither make another profile the root
    // (whose file would then be the root's "school.db") nor delete the root.
    void onlyRootIsTheRootAndTheCloudNeverDeletesIt()
    {
        registry.upsertProfile(profile("root", 100, true));
        const auto document = [](const QString &id, bool root, std::optional<qint64> deletedAt) {
            QVariantMap doc = profile(id, 100).toRemoteMap();
            doc.insert("isLegacyRoot", root);
            doc.insert("updatedAt", 500);
            if (deletedAt)
                doc.insert("deletedAt", *deletedAt);
            return StudentProfile::fromRemoteMap(doc);
        };
        QVERIFY(registry.mergeRemoteProfiles({document("p_9", true, std::nullopt), document("root", false, 500)}));
        QCOMPARE(registry.getRootProfile()->id, QStringLiteral("root"));
        QVERIFY(!registry.getProfile("p_9")->isLegacyRoot);
        QCOMPARE(registry.getProfile("p_9")->dbFileName(), QStringLiteral("school_p_9.db"));
        QVERIFY(!registry.getProfile("root")->deletedAt);
        QCOMPARE(ids(registry.listProfiles()), (QStringList{"root", "p_9"}));

        // Rows such documents left before are set right when the registry opens.
        sql::exec(registry.database(), "UPDATE profiles SET isLegacyRoot = 1 WHERE id = 'p_9'");
        sql::exec(registry.database(), "UPDATE profiles SET isLegacyRoot = 0, deletedAt = 600 WHERE id = 'root'");
        registry.close();
        QCOMPARE(registry.getRootProfile()->id, QStringLiteral("root"));
        QVERIFY(!registry.getProfile("p_9")->isLegacyRoot);
        QCOMPARE(registry.countActiveProfiles(), 2);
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

    // The cloud's copy of a profile wins by the cloud's order of writes, whatever the two clocks
    // say, unless a change made here has not reached the cloud yet.
    void mergeTakesTheCloudsProfilesUnlessAChangeWaits()
    {
        StudentProfile root = profile("root", 100, true);
        registry.upsertProfile(root);
        registry.upsertProfile(profile("p_5", 100));
        registry.upsertProfile(profile("p_6", 100));
        sent("root");
        sent("p_5");

        // Stamped earlier than the device's clock says, and still the newer versions.
        StudentProfile cloudRoot = root.copyWith({.isLegacyRoot = false, .name = "Ana", .updatedAt = 50});
        StudentProfile deletedElsewhere = profile("p_5", 100);
        deletedElsewhere.updatedAt = 60;
        deletedElsewhere.deletedAt = 60;
        StudentProfile renamedElsewhere = profile("p_6", 100).copyWith({.name = "Other", .updatedAt = 500});
        StudentProfile unknown = profile("p_7", 150);
        QVERIFY(registry.mergeRemoteProfiles({cloudRoot, deletedElsewhere, renamedElsewhere, unknown}));
        const std::optional<StudentProfile> mergedRoot = registry.getProfile("root");
        QCOMPARE(mergedRoot->name, QStringLiteral("Ana"));
        QVERIFY(mergedRoot->isLegacyRoot); // never turned off by a cloud document
        QCOMPARE(ids(registry.listProfiles()), (QStringList{"root", "p_6", "p_7"}));
        QCOMPARE(registry.getProfile("p_5")->deletedAt, std::optional<qint64>(60));
        QCOMPARE(registry.getProfile("p_6")->name, QStringLiteral("p_6")); // its own change goes up next
        QCOMPARE(pendingIds(), QStringList{"p_6"});

        // The same documents again, or one that differs only in its time (the echo of a change
        // made here), change nothing the screens show.
        QVERIFY(!registry.mergeRemoteProfiles({cloudRoot, deletedElsewhere, unknown}));
        QVERIFY(!registry.mergeRemoteProfiles({unknown.copyWith({.updatedAt = 999})}));
        QCOMPARE(registry.getProfile("p_7")->updatedAt, 999);
    }

    // A change of a stored profile waits as the fields it set: a cloud document that arrives
    // meanwhile gives every other field. A new profile not sent yet waits whole; the root profile,
    // which every device makes, waits as a creation that sets no field, so the account's document
    // gives all of them.
    void aWaitingChangeKeepsOnlyTheFieldsItSet()
    {
        registry.upsertProfile(profile("p_5", 100));
        QCOMPARE(registry.pendingProfileChanges().first().fields, std::nullopt);
        sent("p_5");

        const StudentProfile root = profile("root", 100, true);
        registry.upsertProfile(root);
        QCOMPARE(registry.pendingProfileChanges().first().fields, std::optional(QStringList()));
        QVERIFY(registry.mergeRemoteProfiles({root.copyWith({.colorValue = 0xFFE53935, .name = "Account's"})}));
        QCOMPARE(registry.getProfile("root")->name, QStringLiteral("Account's"));
        QCOMPARE(registry.getProfile("root")->colorValue, qint64(0xFFE53935));
        QVERIFY(registry.getProfile("root")->isLegacyRoot);
        sent("root");

        registry.upsertProfile(profile("p_5", 100)); // nothing changed: nothing waits
        QCOMPARE(pendingIds(), QStringList());

        registry.upsertProfile(profile("p_5", 100).copyWith({.name = "Mine", .updatedAt = 200}));
        registry.softDeleteProfile("p_5", 300);
        QCOMPARE(registry.pendingProfileChanges().first().fields, std::optional(QStringList{"name", "deletedAt"}));
        StudentProfile elsewhere = profile("p_5", 100).copyWith({.colorValue = 0xFFE53935, .name = "Theirs", .updatedAt = 250});
        elsewhere.avatarEmoji = QStringLiteral("🦊");
        QVERIFY(registry.mergeRemoteProfiles({elsewhere}));
        const std::optional<StudentProfile> merged = registry.getProfile("p_5");
        QCOMPARE(merged->name, QStringLiteral("Mine"));
        QCOMPARE(merged->deletedAt, std::optional<qint64>(300));
        QCOMPARE(merged->colorValue, qint64(0xFFE53935));
        QCOMPARE(merged->avatarEmoji, std::optional<QString>(QStringLiteral("🦊")));
    }

    // A change made here waits in the outbox until the cloud has taken it as it was read; a later
    // change of the same profile waits on.
    void localChangesWaitUntilTheCloudTakesThem()
    {
        registry.upsertProfile(profile("root", 10, true));
        registry.upsertProfile(profile("p_5", 20));
        registry.softDeleteProfile("p_5", 30);
        QList<ProfileRegistryService::PendingChange> pending = registry.pendingProfileChanges();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending.at(1).profileId, QStringLiteral("p_5"));
        QCOMPARE(pending.at(1).profile->deletedAt, std::optional<qint64>(30));

        registry.upsertProfile(profile("p_5", 20).copyWith({.name = "Later", .updatedAt = 40}));
        registry.markProfileChangeFailed("p_5", pending.at(1).upTo, "unavailable");
        registry.markProfileChangeSent("p_5", pending.at(1).upTo);
        registry.markProfileChangeSent("root", pending.at(0).upTo);
        pending = registry.pendingProfileChanges();
        QCOMPARE(pending.size(), 1);
        QCOMPARE(pending.first().profile->name, QStringLiteral("Later"));
        QCOMPARE(pending.first().retryCount, 0);
        registry.markProfileChangeFailed("p_5", pending.first().upTo, "unavailable");
        QCOMPARE(registry.pendingProfileChanges().first().retryCount, 1);

        // Queued again on demand (an unknown id is skipped); a reset forgets every unsent change.
        registry.queueProfiles({"root", "p_404"});
        QCOMPARE(pendingIds(), (QStringList{"p_5", "root"}));
        registry.resetToRoot(profile("root", 0, true));
        QCOMPARE(pendingIds(), QStringList());
    }

    // One rule for a profile id wherever one comes from: a cloud document, this device's own
    // creation, a row already in the registry's file, the stored active profile.
    void profileIdsFollowOneRuleWhereverTheyEnter_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("valid");
        QTest::newRow("a millisecond time") << "p_1734567890123" << true;
        QTest::newRow("root") << "root" << true;
        QTest::newRow("one digit") << "p_5" << true;
        QTest::newRow("16 digits") << "p_9999999999999999" << true;
        QTest::newRow("17 digits") << "p_99999999999999999" << false;
        QTest::newRow("300 digits: a file name over 255 bytes") << "p_" + QString(300, QLatin1Char('1')) << false;
        QTest::newRow("a final newline") << "p_5\n" << false;
        QTest::newRow("root with a final newline") << "root\n" << false;
        QTest::newRow("dots") << "p_.." << false;
        QTest::newRow("a slash") << "p_/x" << false;
        QTest::newRow("path") << "../school" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("prefix only") << "p_" << false;
        QTest::newRow("capital prefix") << "P_1" << false;
        QTest::newRow("letters after the digits") << "p_12a" << false;
        QTest::newRow("another name") << "guest" << false;
    }

    void profileIdsFollowOneRuleWhereverTheyEnter()
    {
        QFETCH(QString, id);
        QFETCH(bool, valid);
        const bool root = id == QLatin1String("root");
        QCOMPARE(ProfileRegistryService::isValidProfileId(id), valid);

        // From the cloud: taken or skipped, beside a valid profile in the same batch.
        QVERIFY(registry.mergeRemoteProfiles({profile(id, 10, root), profile("p_10", 10)}));
        QCOMPARE(ids(registry.listProfiles()).contains(id), valid);

        // Made or changed on this device.
        bool refused = false;
        try {
            registry.upsertProfile(profile(id, 20, root));
        } catch (const DatabaseError &) {
            refused = true;
        }
        QCOMPARE(refused, !valid);

        // Already in the registry's file (written before ids were checked): left out of every
        // read, so it names no file and no cloud document.
        sql::insert(registry.database(), QStringLiteral("profiles"), profile(id, 30, root).toMap(), sql::Conflict::Replace);
        QStringList listed = ids(registry.listProfiles());
        QStringList expected = valid ? QStringList{id, "p_10"} : QStringList{"p_10"};
        listed.sort();
        expected.sort();
        QCOMPARE(listed, expected);
        QCOMPARE(registry.getProfile(id).has_value(), valid);
        QCOMPARE(registry.countActiveProfiles(), valid ? 2 : 1);
        registry.queueProfiles({id});
        QCOMPARE(pendingIds().contains(id), valid);

        // The stored active profile: an id that is none is neither stored nor read back.
        refused = false;
        try {
            registry.setActiveProfileId(id);
        } catch (const DatabaseError &) {
            refused = true;
        }
        QCOMPARE(refused, !valid);
        Preferences::instance().setString(ProfileRegistryService::kActiveProfileKey, id);
        QCOMPARE(registry.getActiveProfileId(), valid ? std::optional<QString>(id) : std::nullopt);
        registry.upsertProfile(profile("root", 1, true));
        QCOMPARE(registry.getActiveProfile()->id, valid ? id : QStringLiteral("root"));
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

        // The device's copy, sent to the cloud an hour before another device renames the profile.
        StudentProfile local = profile("p_5", QDateTime::currentMSecsSinceEpoch() - 3600000);
        registry.upsertProfile(local);
        sent("p_5");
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
        registry.setActiveProfileId("p_404");
        QCOMPARE(ProfileSetupService::instance().ensureRootProfile().id, QStringLiteral("p_10"));
        QCOMPARE(LocalDatabaseService::instance().activeDbFileName(), QStringLiteral("school_p_10.db"));
    }

    // A start whose active profile's file cannot be opened goes on with the main profile, else
    // the first other one that opens, and names the refused one once; when no file opens, it
    // names none and says, once, that nothing opened.
    void aStartOnAProfileThatCannotOpen_data()
    {
        QTest::addColumn<QStringList>("profiles");
        QTest::addColumn<QStringList>("unopenable");
        QTest::addColumn<QString>("storedActive");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<bool>("noneOpened");
        const QStringList three{"root", "p_20", "p_30"};
        QTest::newRow("the active one opens") << three << QStringList{"root"} << "p_20" << "p_20" << "" << false;
        QTest::newRow("the main one instead") << three << QStringList{"p_20"} << "p_20" << "root" << "p_20" << false;
        QTest::newRow("the main one refused") << three << QStringList{"root"} << "root" << "p_20" << "root" << false;
        QTest::newRow("the first other that opens") << three << QStringList{"p_20", "root"} << "p_20" << "p_30" << "p_20" << false;
        QTest::newRow("none opens") << three << three << "p_20" << "p_20" << "" << true;
        QTest::newRow("the only profile") << QStringList{"root"} << QStringList{"root"} << "root" << "root" << "" << true;
        // The newer version's own notice tells why.
        QTest::newRow("a file of a newer version") << QStringList{"root"} << QStringList{"root:newer"} << "root" << "root" << "" << false;
        QTest::newRow("a newer one and a lost one") << three << QStringList{"p_20:newer", "root", "p_30"} << "p_20" << "p_20" << "" << true;
    }

    void aStartOnAProfileThatCannotOpen()
    {
        QFETCH(QStringList, profiles);
        QFETCH(QStringList, unopenable);
        QFETCH(QString, storedActive);
        QFETCH(QString, expected);
        QFETCH(QString, refused);
        QFETCH(bool, noneOpened);
        for (const QString &id : std::as_const(profiles)) {
            const StudentProfile p = profile(id, id == QLatin1String("root") ? 10 : id.mid(2).toLongLong(), id == QLatin1String("root"));
            registry.upsertProfile(p);
            const QString file = QDir(Paths::databasesDir()).filePath(p.dbFileName());
            // A link into a folder that is not there: SQLite cannot open it.
            if (unopenable.contains(id))
                QVERIFY(QFile::link(m_dir->path() + "/missing/school.db", file));
            if (unopenable.contains(id + ":newer")) {
                {
                    QSqlDatabase newer = QSqlDatabase::addDatabase("QSQLITE", "newer_profile");
                    newer.setDatabaseName(file);
                    QVERIFY(newer.open());
                    QSqlQuery(newer).exec("PRAGMA user_version = 99");
                    newer.close();
                }
                QSqlDatabase::removeDatabase("newer_profile");
            }
        }
        registry.setActiveProfileId(storedActive);
        ProfileSetupService &setup = ProfileSetupService::instance();

        QCOMPARE(setup.ensureRootProfile().id, expected);
        QCOMPARE(registry.getActiveProfileId(), std::optional<QString>(expected));
        const std::optional<StudentProfile> told = setup.takeRefusedProfile();
        QCOMPARE(told ? told->id : QString(), refused);
        QCOMPARE(setup.takeNoneOpened(), noneOpened);
        // Each is told once.
        QVERIFY(!setup.takeRefusedProfile());
        QVERIFY(!setup.takeNoneOpened());
        DatabaseNotices::instance().take();
    }
};

QTEST_GUILESS_MAIN(TestProfileRegistry)
#include "tst_profile_registry.moc"

// The onboarding answers the start-up asks for: done or not, the account id, the upload of an
// onboarding completed offline and the saved school level; against the local cloud in memory.
#include "cloud_await.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/auth/auth_service.h"
#include "services/firestore/firestore_service.h"
#include "services/onboarding/onboarding_service.h"
#include "test_support.h"

#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

class TestOnboardingService : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    std::shared_ptr<LocalCloud> m_cloud;
    OnboardingService &onboarding = OnboardingService::instance();
    Preferences &prefs() { return Preferences::instance(); }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud);
    }

    void cleanup()
    {
        Cloud::setBackend(nullptr);
        m_cloud.reset();
    }

    void savedSchoolLevel_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: missing
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing") << QVariant() << "other";
        QTest::newRow("padded") << QVariant(" middle ") << "middle";
        QTest::newRow("blank") << QVariant("   ") << "";
    }

    void savedSchoolLevel()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        if (stored.isValid())
            prefs().setString(OnboardingService::kSchoolLevelKey, stored.toString());
        QCOMPARE(await(onboarding.getSavedSchoolLevel()), expected);
    }

    void completedFromFlagOrCloudRecord()
    {
        QVERIFY(!await(onboarding.hasCompletedOnboarding())); // nobody signed in
        const auto uid = await(onboarding.ensureAuthenticated());
        QVERIFY(uid && !uid->isEmpty());
        QCOMPARE(await(onboarding.ensureAuthenticated()), uid); // the same account again
        QVERIFY(!await(onboarding.hasCompletedOnboarding())); // no record yet

        KelvraUser user = await(FirestoreService::instance().createUserIfNotExists(*uid));
        user.hasCompletedOnboarding = true;
        await(FirestoreService::instance().updateUser(user));
        QVERIFY(await(onboarding.hasCompletedOnboarding()));

        Cloud::setBackend(nullptr); // the cloud is gone: only the local flag counts
        QVERIFY(!await(onboarding.hasCompletedOnboarding()));
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        QVERIFY(await(onboarding.hasCompletedOnboarding()));
    }

    void offlineOnboardingIsUploadedLater()
    {
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        prefs().setString(OnboardingService::kUserNameKey, "Ada");
        prefs().setString(OnboardingService::kSchoolLevelKey, "high_school");
        prefs().setStringList(OnboardingService::kSelectedSubjectIdsKey, {"math", "art"});
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        KelvraUser existing = await(FirestoreService::instance().createUserIfNotExists(uid));
        existing.numberOfAccesses = 7;
        await(FirestoreService::instance().updateUser(existing));

        await(onboarding.checkAndSyncOfflineData());
        QVERIFY(prefs().getBool(OnboardingService::kSyncedToCloudKey));
        const auto user = await(FirestoreService::instance().getUser(uid));
        QVERIFY(user);
        QVERIFY(user->hasCompletedOnboarding);
        QCOMPARE(user->userName, std::optional<QString>("Ada"));
        QCOMPARE(user->schoolLevel, std::optional<QString>("high_school"));
        QCOMPARE(user->selectedSubjectIds, std::optional<QStringList>({"math", "art"}));
        QCOMPARE(user->numberOfAccesses, 7);
        QCOMPARE(user->creationDate, existing.creationDate);
        QVERIFY(!user->wantsAI); // never answered: not written
    }

    void nothingToUploadWhenNotCompletedOrAlreadySynced()
    {
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        await(onboarding.checkAndSyncOfflineData());
        QVERIFY(!await(FirestoreService::instance().getUser(uid)));
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        prefs().setBool(OnboardingService::kSyncedToCloudKey, true);
        await(onboarding.checkAndSyncOfflineData());
        QVERIFY(!await(FirestoreService::instance().getUser(uid)));
    }
};

QTEST_GUILESS_MAIN(TestOnboardingService)
#include "tst_onboarding_service.moc"

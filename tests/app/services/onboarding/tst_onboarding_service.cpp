// The onboarding answers the start-up asks for (done or not, the account id, the upload of an
// onboarding completed offline, the saved school level), the wizard's saved progress and the final
// commit; against a fresh data folder and the local cloud in memory.
#include "cloud_await.h"
#include "models/subject_catalog.h"
#include "platform/clock/clock.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/firestore/firestore_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/profile_registry_service.h"
#include "test_support.h"

#include <QSqlQuery>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

class TestOnboardingService : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    std::shared_ptr<LocalCloud> m_cloud;
    OnboardingService &onboarding = OnboardingService::instance();
    Preferences &prefs() { return Preferences::instance(); }
    LocalDatabaseService &db() { return LocalDatabaseService::instance(); }

    void setOffline(bool offline)
    {
        CloudFaults faults;
        faults.offline = offline;
        LocalCloudApp::from(Cloud::app())->setFaults(faults);
    }

    static OnboardingData answers(const QStringList &subjectIds)
    {
        OnboardingData data;
        data.userName = QStringLiteral("Ada");
        data.schoolLevel = QStringLiteral("middle");
        for (const QString &id : subjectIds)
            data.selectedSubjects.append(*Subject::getSubjectById(id));
        return data;
    }

    QStringList storedSubjectNames()
    {
        QStringList names;
        for (const QVariantMap &row : db().getSubjects())
            names.append(row.value("subject").toString());
        return names;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        ProfileRegistryService::instance().close();
        db().close();
        db().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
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
        ProfileRegistryService::instance().close();
        db().close();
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

    // Another writer of the account left another uid in the record's "id": the answers still go
    // to the signed-in account's record, which then names that account.
    void offlineOnboardingIsUploadedToTheSignedInAccount()
    {
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        prefs().setString(OnboardingService::kUserNameKey, "Ada");
        prefs().setString(OnboardingService::kSchoolLevelKey, "high_school");
        prefs().setStringList(OnboardingService::kSelectedSubjectIdsKey, {"math", "art"});
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        const QString path = "users/" + uid;
        await(Cloud::app().documents().set(path, {{"id", "OTHERUIDxyz"}, {"userAppLang", "en"}, {"numberOfAccesses", 3}}));

        await(onboarding.checkAndSyncOfflineData());
        QVERIFY(prefs().getBool(OnboardingService::kSyncedToCloudKey));
        const QVariantMap stored = await(Cloud::app().documents().get(path)).data;
        QCOMPARE(stored.value("id").toString(), uid);
        QCOMPARE(stored.value("userName").toString(), QStringLiteral("Ada"));
        QCOMPARE(stored.value("schoolLevel").toString(), QStringLiteral("high_school"));
        QCOMPARE(stored.value("selectedSubjectIds").toStringList(), (QStringList{"math", "art"}));
        QVERIFY(await(FirestoreService::instance().getUser(uid)));
    }

    // The account's record as a device of the account holds it, with every field this device
    // does not answer for.
    static QVariantMap fullRecord(const QString &uid)
    {
        const auto at = [](const QDate &day) { return QVariant::fromValue(CloudTimestamp::fromDate(QDateTime(day, QTime(10, 0)))); };
        return {{"id", uid}, {"userName", "Real Student"}, {"schoolLevel", "university"}, {"userAppLang", "it"},
            {"creationDate", at(QDate(2023, 11, 14))}, {"lastUpdate", at(QDate(2024, 2, 1))}, {"numberOfAccesses", 57},
            {"rated", true}, {"wantsAI", true}, {"selectedSubjectIds", QStringList{"1", "2"}}, {"hasCompletedOnboarding", true},
            {"onboardingCompletedAt", at(QDate(2023, 11, 14))}, {"premiumUntil", at(QDate(2027, 1, 1))}};
    }

    void answerOfflineOnboarding()
    {
        prefs().setBool(OnboardingService::kOnboardingCompletedKey, true);
        prefs().setString(OnboardingService::kSchoolLevelKey, "high_school");
        prefs().setStringList(OnboardingService::kSelectedSubjectIdsKey, {"math", "art"});
    }

    // What stands of the record after the upload, for the fields that must not change: each as
    // text (times as their milliseconds).
    static QString shown(const QVariant &value)
    {
        if (value.canConvert<CloudTimestamp>() && value.userType() == qMetaTypeId<CloudTimestamp>())
            return QString::number(value.value<CloudTimestamp>().millisecondsSinceEpoch());
        if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList)
            return value.toStringList().join(',');
        if (value.userType() == QMetaType::QString)
            return "text:" + value.toString();
        if (value.userType() == QMetaType::Bool)
            return "flag:" + value.toString();
        return "value:" + value.toString();
    }

    // Another writer of the account left a field of another type in the record (or another
    // account's id). The offline onboarding's answers merge into the record: every field they
    // do not set stays as it is, the one this device cannot read too; nothing is created anew.
    void answersMergeIntoAnOddRecord_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("odd");
        QTest::addColumn<QVariant>("after"); // invalid: the odd value stays
        QTest::newRow("accesses as text") << "numberOfAccesses" << QVariant("57") << QVariant();
        QTest::newRow("accesses as a number") << "numberOfAccesses" << QVariant(57) << QVariant();
        QTest::newRow("rated as text") << "rated" << QVariant("yes") << QVariant();
        QTest::newRow("creation date as text") << "creationDate" << QVariant("2023-11-14") << QVariant();
        QTest::newRow("completion time as a number") << "onboardingCompletedAt" << QVariant(qint64(1700000000000)) << QVariant();
        QTest::newRow("language as a number") << "userAppLang" << QVariant(7) << QVariant();
        QTest::newRow("subjects as a text, answered here") << "selectedSubjectIds" << QVariant("1,2")
                                                           << QVariant(QStringList{"math", "art"});
        QTest::newRow("another account's id") << "id" << QVariant("OTHERUIDxyz") << QVariant("<uid>");
    }

    void answersMergeIntoAnOddRecord()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, odd);
        QFETCH(QVariant, after);
        answerOfflineOnboarding();
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        const QString path = "users/" + uid;
        QVariantMap record = fullRecord(uid);
        record.insert(field, odd);
        await(Cloud::app().documents().set(path, record));

        await(onboarding.checkAndSyncOfflineData());
        QVERIFY(prefs().getBool(OnboardingService::kSyncedToCloudKey));
        const QVariantMap stored = await(Cloud::app().documents().get(path)).data;
        QCOMPARE(stored.value("schoolLevel").toString(), QStringLiteral("high_school"));
        if (field != "selectedSubjectIds")
            QCOMPARE(stored.value("selectedSubjectIds").toStringList(), (QStringList{"math", "art"}));
        if (after.isValid())
            QCOMPARE(shown(stored.value(field)), shown(after.toString() == "<uid>" ? QVariant(uid) : after));
        for (const QString kept : {"userName", "userAppLang", "creationDate", "numberOfAccesses", "rated", "wantsAI",
                 "onboardingCompletedAt", "premiumUntil", "id"}) {
            if (kept == field && after.isValid())
                continue;
            QCOMPARE(shown(stored.value(kept)), shown(record.value(kept)));
        }
    }

    // A read of the record that fails for another reason than its absence is tried again after
    // waits on the clock; it is never taken for a missing record. Once it reads, the answers
    // merge into it; a record that never reads is left as it is and the upload waits for the
    // next start.
    void aFailedReadIsTriedAgainNeverAnsweredWithACreate_data()
    {
        QTest::addColumn<int>("failures"); // reads that fail; 0: every one
        QTest::addColumn<bool>("uploaded");
        QTest::newRow("the second read answers") << 1 << true;
        QTest::newRow("the third read answers") << 2 << true;
        QTest::newRow("no read answers") << 0 << false;
    }

    void aFailedReadIsTriedAgainNeverAnsweredWithACreate()
    {
        QFETCH(int, failures);
        QFETCH(bool, uploaded);
        answerOfflineOnboarding();
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        const QString path = "users/" + uid;
        const QVariantMap record = fullRecord(uid);
        await(Cloud::app().documents().set(path, record));

        auto clock = std::make_unique<FakeClock>(QDateTime::currentDateTime());
        FakeClock *moved = clock.get();
        Clock::setInstance(std::move(clock));
        int calls = 0;
        CloudFaults faults;
        faults.failCode = "unavailable";
        faults.failMessage = "The service is unavailable.";
        faults.failCount = failures;
        faults.pathContains = path;
        faults.beforeCall = [&calls](const QStringList &) { ++calls; };
        LocalCloudApp::from(Cloud::app())->setFaults(faults);

        auto uploading = onboarding.checkAndSyncOfflineData();
        // Each failed read waits on the clock: nothing is read again before it moves.
        for (int waitMs = 1000, read = 1; read <= 3 && (failures == 0 || read <= failures); waitMs *= 2, ++read) {
            QTRY_COMPARE(calls, read);
            QTest::qWait(20);
            QCOMPARE(calls, read);
            moved->advanceMs(waitMs);
        }
        await(std::move(uploading));
        Clock::setInstance(nullptr);
        LocalCloudApp::from(Cloud::app())->setFaults({});

        QCOMPARE(prefs().getBool(OnboardingService::kSyncedToCloudKey), uploaded);
        // The reads, and one merge where a read answered.
        QCOMPARE(calls, uploaded ? failures + 2 : 4);
        const QVariantMap stored = await(Cloud::app().documents().get(path)).data;
        QCOMPARE(stored.value("schoolLevel").toString(), uploaded ? QStringLiteral("high_school") : QStringLiteral("university"));
        for (const QString kept : {"userName", "creationDate", "numberOfAccesses", "rated", "premiumUntil"})
            QCOMPARE(shown(stored.value(kept)), shown(record.value(kept)));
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
    // Offline the commit still succeeds locally; the next start with a connection writes the
    // account's record.
    void offlineCompletionIsUploadedAtTheNextStart()
    {
        setOffline(true);
        QVERIFY(await(onboarding.completeOnboarding(answers({"math", "history"}), false)));
        QVERIFY(prefs().getBool(OnboardingService::kOnboardingCompletedKey));
        QVERIFY(prefs().contains(OnboardingService::kSyncedToCloudKey));
        QVERIFY(!prefs().getBool(OnboardingService::kSyncedToCloudKey));
        QCOMPARE(prefs().getStringList(OnboardingService::kSelectedSubjectIdsKey), (QStringList{"math", "history"}));
        QCOMPARE(prefs().getString(OnboardingService::kSchoolLevelKey), QStringLiteral("middle"));
        QCOMPARE(storedSubjectNames(), (QStringList{"History", "Math"}));
        QVERIFY(ProfileRegistryService::instance().getRootProfile());
        QVERIFY(!prefs().contains(OnboardingService::kWantsAiKey));

        setOffline(false);
        await(onboarding.checkAndSyncOfflineData());
        QVERIFY(prefs().getBool(OnboardingService::kSyncedToCloudKey));
        const auto uid = await(onboarding.ensureAuthenticated());
        const auto user = await(FirestoreService::instance().getUser(*uid));
        QVERIFY(user);
        QVERIFY(user->hasCompletedOnboarding);
        QCOMPARE(user->selectedSubjectIds, std::optional<QStringList>({"math", "history"}));
        QCOMPARE(user->userName, std::optional<QString>("Ada"));
    }

    // A reinstall on the same account keeps what the record already knew.
    void completionMergesIntoAnExistingRecord()
    {
        const QString uid = await(Cloud::app().auth().signInAnonymously()).uid;
        KelvraUser existing = await(FirestoreService::instance().createUserIfNotExists(uid));
        existing.numberOfAccesses = 12;
        existing.rated = true;
        existing.wantsAI = true;
        await(FirestoreService::instance().updateUser(existing));

        QVERIFY(await(onboarding.completeOnboarding(answers({"math"}), false)));
        QVERIFY(prefs().getBool(OnboardingService::kSyncedToCloudKey));
        const auto user = await(FirestoreService::instance().getUser(uid));
        QCOMPARE(user->numberOfAccesses, 12);
        QCOMPARE(user->rated, std::optional<bool>(true));
        QCOMPARE(user->creationDate, existing.creationDate);
        QCOMPARE(user->schoolLevel, std::optional<QString>("middle"));
        QCOMPARE(user->selectedSubjectIds, std::optional<QStringList>(QStringList{"math"}));
        QVERIFY(user->hasCompletedOnboarding);
        QVERIFY(user->onboardingCompletedAt);
        QCOMPARE(user->wantsAI, std::optional<bool>(true)); // never answered: the merge keeps it
    }

    // A legacy user keeps the stored subjects; the record lists their ids, remote ids first.
    void legacyUserKeepsLocalSubjects()
    {
        db().insertSubject(Subject{"temp", "Robotics", 0xFF43A047, 1, std::nullopt, {}, {}}.toMap());
        const qint64 art = db().insertSubject(Subject{"temp", "Art", 0xFFE53935, 1, std::nullopt, {}, {}}.toMap());
        QSqlQuery query(db().database());
        QVERIFY(query.exec(QStringLiteral("UPDATE subjects SET remoteId = 'remote-art' WHERE id = %1").arg(art)));
        const QStringList before = storedSubjectNames();

        QVERIFY(await(onboarding.completeOnboarding(answers({"math"}), true)));
        QCOMPARE(storedSubjectNames(), before);
        const QStringList ids = prefs().getStringList(OnboardingService::kSelectedSubjectIdsKey);
        QCOMPARE(ids.size(), before.size());
        QVERIFY(ids.contains("remote-art"));
        QVERIFY(!ids.contains(QString::number(art)));
    }

    // The trial's events keep their subjects through the completion: one of the student's own
    // ("custom_<ms>" until then) gets its row only now, and the event is linked to that row; a
    // catalog subject keeps its row; an event whose subject was dropped from the choice stays
    // as it was.
    void trialEventsFollowTheirSubjectsRows()
    {
        const Subject robotics{"custom_1765700000000", "Robotics", 0xFF43A047, 1, QStringLiteral("book"), {}, {}};
        const Subject pottery{"custom_1765700000001", "Pottery", 0xFFE53935, 1, QStringLiteral("book"), {}, {}};
        QMap<QString, qint64> events;
        for (const Subject &subject : {robotics, *Subject::getSubjectById("math"), pottery}) {
            EventDiary event;
            event.category = QStringLiteral("homework");
            event.title = subject.name;
            event.date = QDateTime(QDate(2026, 12, 15), QTime(0, 0));
            event.subjectId = subject.id;
            const qint64 id = db().insertEvent(event);
            onboarding.rememberTrialEventSubject(id, subject.id);
            events.insert(subject.name, id);
        }
        OnboardingData data = answers({"math"});
        data.selectedSubjects.prepend(robotics);
        QVERIFY(await(onboarding.completeOnboarding(data, false)));

        const auto subjectOf = [&](const QString &name) {
            return SubjectCatalog::idToInt(db().getEvent(QString::number(events.value(name)))->subjectId);
        };
        const auto rowOf = [&](const QString &name) -> std::optional<qint64> {
            for (const QVariantMap &row : db().getSubjects())
                if (row.value("subject").toString() == name)
                    return row.value("id").toLongLong();
            return std::nullopt;
        };
        const QString math = Subject::getSubjectById("math")->name;
        QVERIFY(rowOf("Robotics") && rowOf(math));
        QCOMPARE(subjectOf("Robotics"), rowOf("Robotics"));
        QCOMPARE(subjectOf(math), rowOf(math));
        QCOMPARE(subjectOf("Pottery"), std::optional<qint64>());
        QVERIFY(!prefs().contains(OnboardingService::kTrialEventSubjectsKey));
    }

    // The name is stored as the student sees it: blanks around it are dropped at completion.
    void completionStoresTheNameTrimmed()
    {
        OnboardingData data = answers({"math"});
        data.userName = QStringLiteral("  Ada Lovelace \t");
        QVERIFY(await(onboarding.completeOnboarding(data, false)));
        QCOMPARE(prefs().getString(OnboardingService::kUserNameKey), QStringLiteral("Ada Lovelace"));
    }

    // The subjects chosen so far survive a restart of the wizard (a custom one too), and the
    // wizard's mark of a new student goes with the rest of its progress at the end.
    void temporarySubjectsAndStartMark()
    {
        OnboardingData data = answers({"math", "english"});
        data.selectedSubjects.append(Subject{"custom_1", "Robotics", 0xFF43A047, 1, std::nullopt, {}, {}});
        onboarding.saveTemporaryData(data);
        onboarding.markStartedAsNew();
        auto restored = onboarding.getTemporaryData();
        QVERIFY(restored);
        QCOMPARE(restored->selectedSubjects, data.selectedSubjects);
        QVERIFY(onboarding.startedAsNew());

        data.selectedSubjects.clear();
        onboarding.saveTemporaryData(data);
        QVERIFY(onboarding.getTemporaryData()->selectedSubjects.isEmpty());
        onboarding.saveTemporaryData(answers({"math"}));
        onboarding.clearStepProgress();
        QVERIFY(!prefs().contains(OnboardingService::kTemporarySubjectsKey));
        QVERIFY(!onboarding.startedAsNew());
    }

    void temporaryAnswersAndProgress()
    {
        QVERIFY(!onboarding.getTemporaryData());
        OnboardingData data;
        data.userName = QStringLiteral("  Ada  ");
        data.schoolLevel = QStringLiteral("technical");
        onboarding.saveTemporaryData(data);
        auto restored = onboarding.getTemporaryData();
        QVERIFY(restored);
        QCOMPARE(restored->userName, std::optional<QString>("Ada"));
        QCOMPARE(restored->schoolLevel, QStringLiteral("technical"));
        QVERIFY(!restored->wantsAI);

        data.userName = QStringLiteral("   "); // a blank name is forgotten
        onboarding.saveTemporaryData(data);
        QVERIFY(!prefs().contains(OnboardingService::kUserNameKey));

        QVERIFY(!onboarding.getSavedStep());
        QVERIFY(!onboarding.getTrialCompleted());
        onboarding.saveCurrentStep(QStringLiteral("rate_app"));
        onboarding.saveTrialCompleted();
        QCOMPARE(onboarding.getSavedStep(), std::optional<QString>("rate_app"));
        QVERIFY(onboarding.getTrialCompleted());
        onboarding.clearStepProgress();
        QVERIFY(!onboarding.getSavedStep());
        QVERIFY(!onboarding.getTrialCompleted());
    }
};

QTEST_GUILESS_MAIN(TestOnboardingService)
#include "tst_onboarding_service.moc"

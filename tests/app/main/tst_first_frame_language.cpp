// The language of the first frame and the cloud user's language applied when the device has none.
#include "cloud_await.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "main/app_startup.h"
#include "platform/cloud/cloud.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/language/app_language_service.h"
#include "test_support.h"

#include <QTest>

using namespace quillora::platform;

// Every test and every data row starts from the state that init builds: a new temporary data
// folder, in-memory preferences, a newly opened local cloud and English in the store. These sit in
// process-wide holders, which the code under test reaches by itself, so a new test needs no wiring
// but must not count on anything an earlier one left behind.
class TestFirstFrameLanguage : public QObject {
    Q_OBJECT

    std::unique_ptr<quillora::test::TempDataDir> m_dir;
    // Also handed to Cloud in init. cleanup clears the backend first and then releases this
    // reference.
    std::shared_ptr<LocalCloud> m_cloud;

private slots:
    void init()
    {
        // cleanup leaves the previous folder in place, and this assignment removes it. The new
        // folder is made before the old one goes, so two consecutive tests do not get the same
        // path.
        m_dir = std::make_unique<quillora::test::TempDataDir>();
        Paths::setDataDir(m_dir->path());
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud);
        // The flags are static and outlive a test, so they are put back by hand.
        AppFlags::restrictedMode = false;
        AppFlags::startedOffline = false;
        AppStore::instance().dispatch(SetAppLang("en"));
    }

    void cleanup()
    {
        Cloud::setBackend(nullptr);
        m_cloud.reset();
    }

    void firstFrameLanguage_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("expected");
        // An empty saved column means that no choice is stored. Device values are locales and
        // expected ones bare language codes: with nothing saved, de_DE gives de, while sv_SE falls
        // back to en.
        QTest::newRow("saved French") << "fr" << "it_IT" << "fr";
        QTest::newRow("device German") << "" << "de_DE" << "de";
        QTest::newRow("device Swedish") << "" << "sv_SE" << "en";
    }

    void firstFrameLanguage()
    {
        QFETCH(QString, saved);
        QFETCH(QString, device);
        QFETCH(QString, expected);
        if (!saved.isEmpty())
            AppLanguageService().setSavedLanguageCode(saved);
        // Must be in place before prepareFirstFrame runs, because the rows without a saved code
        // take their language from this locale.
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>(device, "Europe/Rome"));
        quillora::test::await(prepareFirstFrame());
        QCOMPARE(AppStore::instance().state().appLang, expected);
        // The catalog shown on the first frame follows the store.
        L10n::instance()->setLanguage(AppStore::instance().state().appLang);
        // Comparing a translated text as well shows that the code in the store selects the right
        // catalog, not just that the code itself is right.
        QCOMPARE(L10n::instance()->navDiary(), AppLocalizations::forLanguage(expected).navDiary());
        DeviceEnvironment::setInstance(nullptr);
    }

    // The sign-in stream begins with the user a restored session already holds.
    void analyticsLearnsTheRestoredUser()
    {
        // The service takes ownership of its client, so the recorder reports through a pointer to
        // a variable of the test. That variable must outlive the client, hence the
        // setClient(nullptr) at the end.
        struct Recorder : AnalyticsClient {
            std::optional<QString> *seen;
            explicit Recorder(std::optional<QString> *s) : seen(s) {}
            void logEvent(const QString &, const std::optional<AnalyticsParameters> &) override {}
            void setUserId(const std::optional<QString> &id) override { *seen = id; }
            void setUserProperty(const QString &, const std::optional<QString> &) override {}
        };
        std::optional<QString> seen;
        AnalyticsService::instance().setClient(std::make_unique<Recorder>(&seen));
        QVERIFY(quillora::test::await(AuthService::instance().signInAnonymously()).has_value());
        // Forgets whatever the sign-in itself reported, so that an id seen later can only come
        // from starting the listeners.
        seen.reset();
        QObject owner;
        startCloudListeners(&owner);
        // The test runs no event loop before this check, so the id must have arrived by the time
        // startCloudListeners returns.
        QCOMPARE(seen, std::optional<QString>(AuthService::instance().currentUser()->uid));
        AnalyticsService::instance().setClient(nullptr);
    }

    void cloudLanguageAppliesOnlyWithoutASavedOne()
    {
        QVERIFY(quillora::test::await(AuthService::instance().signInAnonymously()).has_value());
        const QString uid = AuthService::instance().currentUser()->uid;
        // Awaited, so that the document is stored before checkRemoteLanguage looks for it. It
        // holds a locale, it_IT, which has to end up in the store as the bare code it.
        quillora::test::await(Cloud::app().documents().set("users/" + uid,
            {{"id", uid}, {"userAppLang", QStringLiteral("it_IT")}}));

        quillora::test::await(checkRemoteLanguage());
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("it"));

        // A third value, different from both the cloud's it and the saved fr. If it is still en
        // afterwards, checkRemoteLanguage has left the store alone altogether.
        AppStore::instance().dispatch(SetAppLang("en"));
        AppLanguageService().setSavedLanguageCode(QStringLiteral("fr"));
        quillora::test::await(checkRemoteLanguage());
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("en")); // the device's choice wins
    }
};

QTEST_MAIN(TestFirstFrameLanguage)
#include "tst_first_frame_language.moc"

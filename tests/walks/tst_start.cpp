// Starting the app: a new student meets the onboarding, a returning one the home page with its
// tabs, and what was stored is still there after a restart.
#include "cloud_await.h"
#include "walk.h"

#include "pages/home_page/home_page_state.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/auth/auth_service.h"
#include "services/database/sql.h"
#include "services/notification/notification_router.h"
#include "services/onboarding/onboarding_service.h"
#include "services/review/app_review_service.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using quillora::platform::Preferences;
using quillora::test::WalkApp;

namespace {

// The notification page the home page opens to ask once for the permission, when it is shown.
bool showsNotificationPrompt(const WalkApp &app)
{
    QQuickItem *picture = app.byName(QStringLiteral("stepMascotPicture"));
    return picture && picture->property("source").toString().contains(QStringLiteral("notification"));
}

} // namespace

class StartWalk : public QObject {
    Q_OBJECT

private slots:
    void newStudentMeetsTheOnboarding()
    {
        WalkApp::Options options;
        options.onboarded = false;
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("onboardingFlow")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(!app.showsText(QStringLiteral("Grades")));
    }

    void returningStudentSeesTheTabsAndTheyStayAfterARestart()
    {
        WalkApp app;
        for (const char *tab : {"Diary", "Schedule", "Grades", "Profile"})
            QVERIFY2(app.waitForText(QString::fromLatin1(tab)), tab);
        app.tap(QStringLiteral("Grades"));
        app.restart();
        QVERIFY2(app.waitForText(QStringLiteral("Diary")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(!app.byName(QStringLiteral("onboardingFlow")));
        // Neither start built the onboarding for a moment on its way to the home page: a built
        // wizard logs its start, and none was logged.
        const QStringList onboarding = app.loggedEvents().filter(QStringLiteral("onboarding_"));
        QVERIFY2(onboarding.isEmpty(), qPrintable(onboarding.join(QStringLiteral(", "))));
        QVERIFY2(app.loggedEvents().count(QStringLiteral("home_viewed")) == 2, qPrintable(app.loggedEvents().join(QStringLiteral(", "))));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join(QLatin1Char('\n'))));
    }

    // The student's data file was damaged while the app was away: the app keeps it aside as it
    // was, says so, and works on a new file.
    void damagedDataIsKeptAsideAndTheStudentIsTold()
    {
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        const QString schoolDb = QDir(app.dataDir()).filePath(QStringLiteral("databases/school.db"));
        const QByteArray junk(8192, '\x5a');
        app.restart([&] {
            QFile file(schoolDb);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(junk);
        });
        QVERIFY2(app.waitForText(QStringLiteral("Your data could not be read")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.eventuallyShowsContaining(QStringLiteral("kept aside as school.db.damaged-")));
        app.screenshot(QStringLiteral("start-damaged-data"));
        app.tap(QStringLiteral("OK"));
        QVERIFY(app.waitFor([&] { return !app.showsText(QStringLiteral("Your data could not be read")); }));
        app.tap(QStringLiteral("Grades"));
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        QCOMPARE(sql::scalar(app.db(), QStringLiteral("PRAGMA user_version"))->toInt(), 17);
        const QStringList kept = QDir(QFileInfo(schoolDb).absolutePath()).entryList({QStringLiteral("school.db.damaged-*")});
        QCOMPARE(kept.size(), 1);
        QFile aside(QFileInfo(schoolDb).absolutePath() + QLatin1Char('/') + kept.first());
        QVERIFY(aside.open(QIODevice::ReadOnly));
        QCOMPARE(aside.readAll(), junk);
    }

    // The diary's table went missing from the student's data file while the app was away (the
    // file itself reads well): the app makes the table again, keeps everything else (here a
    // subject the student made), says so once, and the diary works again.
    void aMissingTableIsMadeAgainAndTheStudentIsTold()
    {
        WalkApp app;
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("Settings"));
        app.tap(QStringLiteral("subjectsTile"));
        app.tap(QStringLiteral("addSubjectButton"));
        app.typeInto(app.waitForName(QStringLiteral("subjectNameField")), QStringLiteral("Astronomy"));
        app.tap(QStringLiteral("saveSubjectButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Astronomy")), qPrintable(app.visibleTexts().join(" | ")));
        const QString schoolDb = QDir(app.dataDir()).filePath(QStringLiteral("databases/school.db"));
        app.restart([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("drop_diary"));
                db.setDatabaseName(schoolDb);
                QVERIFY(db.open());
                QVERIFY(db.exec(QStringLiteral("DROP TABLE diary")).isActive());
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("drop_diary"));
        });
        QVERIFY2(app.waitForText(QStringLiteral("Part of your data was missing")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.eventuallyShowsContaining(QStringLiteral("kept everything else")));
        app.screenshot(QStringLiteral("start-missing-table"));
        app.tap(QStringLiteral("OK"));
        QVERIFY(app.waitFor([&] { return !app.showsText(QStringLiteral("Part of your data was missing")); }));

        // The diary opens on an empty day and takes a new event; the subject is still there.
        app.tap(QStringLiteral("Diary"));
        QVERIFY2(app.waitForText(QStringLiteral("No events for today")), qPrintable(app.visibleTexts().join(" | ")));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Astronomy"));
        app.tap(QStringLiteral("saveButton"));
        // The first event saved brings the store-review question.
        app.declineReviewQuestionIfAsked();
        QVERIFY2(app.waitForText(QStringLiteral("Homework - Astronomy")), qPrintable(app.visibleTexts().join(" | ")));
        QCOMPARE(sql::scalar(app.db(), QStringLiteral("SELECT COUNT(*) FROM diary"))->toInt(), 1);
        QVERIFY(QDir(QFileInfo(schoolDb).absolutePath()).entryList({QStringLiteral("school.db.damaged-*")}).isEmpty());

        // Whole again: the next start says nothing.
        app.restart();
        QVERIFY(app.waitForText(QStringLiteral("Homework - Astronomy")));
        QVERIFY(!app.showsText(QStringLiteral("Part of your data was missing")));
    }

    // The account speaks Arabic (its cloud record says so) on a phone that speaks English, and
    // nothing is saved as the app's language: each start shows English first and the language
    // check rebuilds the window in Arabic about half a second later. At the second counted open
    // the notification prompt opens on the Arabic window and stays for the student to answer;
    // the widget prompt waits for a later open.
    void thePromptOpensOnTheWindowRebuiltInTheAccountsLanguage()
    {
        WalkApp::Options options;
        options.language.clear();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.waitFor([] { return Preferences::instance().getInt(HomePageState::kAppOpenCountKey) == 1; }));
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("en"));

        // The account's record, as an onboarding in Arabic left it (once the start has written it).
        QVERIFY(app.waitFor([] { return Preferences::instance().getBool(OnboardingService::kSyncedToCloudKey); }));
        QVERIFY(AuthService::instance().currentUser().has_value());
        const QString userPath = QStringLiteral("users/") + AuthService::instance().currentUser()->uid;
        auto admin = app.cloud()->createAdminDocuments();
        quillora::test::await(admin->setMerge(userPath, {{QStringLiteral("userAppLang"), QStringLiteral("ar")}}));
        app.restart([] {
            // Never asked yet on this phone.
            Preferences::instance().setBool(NotificationPermissionPromptService::kPromptedKey, false);
            Preferences::instance().setBool(HomePageState::kWidgetPromptShownKey, false);
        });

        QVERIFY2(app.waitFor([&] { return showsNotificationPrompt(app); }), qPrintable(app.visibleTexts().join(" | ")));
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("ar"));
        app.settle();
        QVERIFY2(showsNotificationPrompt(app), "the notification prompt went with the window it opened on");
        QCOMPARE(Preferences::instance().getInt(HomePageState::kAppOpenCountKey), 2);
        QCOMPARE(app.loggedEvents().count(QStringLiteral("notification_soft_prompt_shown")), 1);

        // The student answers "later": the prompt closes and the widget prompt is not asked now.
        QQuickItem *later = app.byName(QStringLiteral("stepSecondary"));
        QVERIFY2(later, qPrintable(app.visibleTexts().join(" | ")));
        app.tap(later);
        QVERIFY2(app.waitFor([&] { return !showsNotificationPrompt(app) && app.openPopups().isEmpty(); }),
            qPrintable(app.visibleTexts().join(" | ")));
        app.settle();
        QVERIFY(app.openPopups().isEmpty());
        QVERIFY(!Preferences::instance().getBool(HomePageState::kWidgetPromptShownKey));
        QCOMPARE(app.loggedEvents().count(QStringLiteral("notification_soft_prompt_shown")), 1);
        QCOMPARE(app.loggedEvents().count(QStringLiteral("home_viewed")), 2);
    }

    // The same Arabic account on the seventh day of use in a row: the store-review question is
    // due at this start. It opens on the Arabic window the language check leaves, not on the
    // English one that goes, and counts as asked once; only the student's own dismissal counts
    // as one.
    void theReviewQuestionOpensOnTheKeptWindowAndCountsOnce()
    {
        WalkApp::Options options;
        options.language.clear();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.waitFor([] { return Preferences::instance().getBool(OnboardingService::kSyncedToCloudKey); }));
        QVERIFY(AuthService::instance().currentUser().has_value());
        const QString userPath = QStringLiteral("users/") + AuthService::instance().currentUser()->uid;
        auto admin = app.cloud()->createAdminDocuments();
        quillora::test::await(admin->setMerge(userPath, {{QStringLiteral("userAppLang"), QStringLiteral("ar")}}));
        const QString yesterday = app.now().date().addDays(-1).toString(Qt::ISODate);
        app.restart([&] {
            // Six days in a row so far, today the seventh; the other start questions were asked.
            Preferences &prefs = Preferences::instance();
            prefs.setString(AppReviewService::kLastOpenDate, yesterday);
            prefs.setInt(AppReviewService::kConsecutiveDays, 6);
            prefs.setBool(NotificationPermissionPromptService::kPromptedKey, true);
            prefs.setBool(HomePageState::kWidgetPromptShownKey, true);
        });

        const QString question = QStringLiteral("هل يعجبك Quillora؟");
        QVERIFY2(app.waitFor([&] { return app.showsText(question); }), qPrintable(app.visibleTexts().join(" | ")));
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("ar"));
        app.settle();
        QVERIFY2(app.showsText(question), "the review question went with the window it opened on");
        Preferences &prefs = Preferences::instance();
        QCOMPARE(prefs.getInt(AppReviewService::kRequestCount), 1);
        QCOMPARE(prefs.getInt(AppReviewService::kDeclineCount), 0);
        QCOMPARE(app.loggedEvents().count(QStringLiteral("review_prompt_shown")), 1);

        // The student dismisses it (the back key): one dismissal, nothing else.
        app.back();
        QVERIFY(app.waitFor([&] { return !app.showsText(question) && app.openPopups().isEmpty(); }));
        app.settle();
        QCOMPARE(prefs.getInt(AppReviewService::kRequestCount), 1);
        QCOMPARE(prefs.getInt(AppReviewService::kDeclineCount), 1);
        QVERIFY(!prefs.getBool(AppReviewService::kPermanentlyDeclined));
        QCOMPARE(app.loggedEvents().count(QStringLiteral("review_prompt_shown")), 1);
    }

    // A newer version of the app wrote the data: this one changes nothing in it and says why.
    void newerDataIsLeftAloneAndTheStudentIsTold()
    {
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        const QString folder = QDir(app.dataDir()).filePath(QStringLiteral("databases"));
        const auto files = [&] {
            QMap<QString, QByteArray> contents;
            for (const QFileInfo &info : QDir(folder).entryInfoList({QStringLiteral("school.db*")}, QDir::Files)) {
                QFile file(info.filePath());
                if (file.open(QIODevice::ReadOnly))
                    contents.insert(info.fileName(), file.readAll());
            }
            return contents;
        };
        QMap<QString, QByteArray> before;
        app.restart([&] {
            {
                QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer_version"));
                db.setDatabaseName(folder + QStringLiteral("/school.db"));
                QVERIFY(db.open());
                QVERIFY(db.exec(QStringLiteral("CREATE TABLE later_feature (id INTEGER PRIMARY KEY, body TEXT NOT NULL)")).isActive());
                QVERIFY(db.exec(QStringLiteral("PRAGMA user_version = 99")).isActive());
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("newer_version"));
            before = files();
        });
        QVERIFY2(app.waitForText(QStringLiteral("Update the app")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.eventuallyShowsContaining(QStringLiteral("saved by a newer version")));
        app.screenshot(QStringLiteral("start-newer-data"));
        app.tap(QStringLiteral("OK"));
        app.tap(QStringLiteral("Grades"));
        app.settle();
        QCOMPARE(files(), before);
    }
};

QTEST_MAIN(StartWalk)
#include "tst_start.moc"

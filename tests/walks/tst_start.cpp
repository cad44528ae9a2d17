// Starting the app: a new student meets the onboarding, a returning one the home page with its
// tabs, and what was stored is still there after a restart.
#include "cloud_await.h"
#include "profile_steps.h"
#include "walk.h"

#include "classes/event_diary.h"
#include "classes/scholastic_period.h"
#include "components/common/app_toast.h"
#include "components/dialogs/modal_host.h"
#include "models/student_profile.h"
#include "platform/files/paths.h"
#include "pages/home_page/home_page_state.h"
#include "platform/prefs/preferences.h"
#include "redux/app_store.h"
#include "services/auth/auth_service.h"
#include "services/database/sql.h"
#include "services/notification/notification_router.h"
#include "services/onboarding/onboarding_service.h"
#include "services/database/local_database_service.h"
#include "services/profiles/profile_registry_service.h"
#include "services/review/app_review_service.h"
#include "services/sync/scholastic_year_manager.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

using quillora::platform::Preferences;
using quillora::test::WalkApp;
using quillora::test::profile_steps::miaCannotOpen;

namespace {

// The notification page the home page opens to ask once for the permission, when it is shown.
bool showsNotificationPrompt(const WalkApp &app)
{
    QQuickItem *picture = app.byName(QStringLiteral("stepMascotPicture"));
    return picture && picture->property("source").toString().contains(QStringLiteral("notification"));
}

// A returning student on a phone that speaks English, with nothing saved as the app's language,
// on 15 September 2027 (options for the walk).
WalkApp::Options englishPhoneInSeptember()
{
    WalkApp::Options options;
    options.language.clear();
    options.now = QDateTime(QDate(2027, 9, 15), QTime(9, 30), QTimeZone("Europe/Rome"));
    return options;
}

// The account's cloud record names `language` (as an onboarding in that language left it), once
// the start has written the record. From the next start on, each start shows the phone's language
// first and the start's language check builds the window again in the account's.
void accountSpeaks(WalkApp &app, const QString &language)
{
    QVERIFY(app.waitFor([] { return Preferences::instance().getBool(OnboardingService::kSyncedToCloudKey); }));
    QVERIFY(AuthService::instance().currentUser().has_value());
    const QString userPath = QStringLiteral("users/") + AuthService::instance().currentUser()->uid;
    auto admin = app.cloud()->createAdminDocuments();
    quillora::test::await(admin->setMerge(userPath, {{QStringLiteral("userAppLang"), language}}));
}

// While the app is away: the school year 2026/2027 with both its semesters, over since June, and
// the new year never looked at on this phone.
void schoolYearEnded()
{
    LocalDatabaseService &store = LocalDatabaseService::instance();
    const QList<std::pair<QDate, QDate>> semesters{{QDate(2026, 9, 1), QDate(2027, 1, 31)}, {QDate(2027, 2, 1), QDate(2027, 6, 30)}};
    int number = 0;
    for (const auto &[from, to] : semesters) {
        ScholasticPeriod semester;
        semester.name = QStringLiteral("Semester %1").arg(++number);
        semester.from = QDateTime(from, QTime(0, 0));
        semester.to = QDateTime(to, QTime(0, 0));
        store.insertScholasticPeriod(semester);
    }
    store.close();
    Preferences::instance().remove(ScholasticYearManager::kLastYearCheckKey);
}

// Counts the dialogs of `kind` the app asks for.
class DialogCounter : public QObject {
public:
    explicit DialogCounter(QString kind)
    {
        connect(ModalHost::instance(), &ModalHost::requested, this, [this, kind](int, const QString &asked, const QVariantMap &) {
            count += asked == kind ? 1 : 0;
        });
    }
    int count = 0;
};

// The main profile's file (and what SQLite keeps beside it) replaced by a link into a folder that
// is not there, while the app is away.
void mainProfileCannotOpen(const WalkApp &app)
{
    const QString folder = QDir(app.dataDir()).filePath(QStringLiteral("databases"));
    for (const QString &name : QDir(folder).entryList({QStringLiteral("school.db*")}, QDir::Files))
        QVERIFY(QFile::remove(folder + QLatin1Char('/') + name));
    QVERIFY(QFile::link(app.dataDir() + QStringLiteral("/missing/school.db"), folder + QStringLiteral("/school.db")));
}

// Every toast the app sends, with the window it was sent to (the app's window at that moment).
class ToastWindows : public QObject {
public:
    explicit ToastWindows(const WalkApp &app)
    {
        connect(ToastHost::instance(), &ToastHost::shown, this,
            [this, &app](int, const QString &, const QString &message, int, const QColor &) {
                shown << std::make_pair(message, QPointer<QQuickWindow>(app.window()));
            });
    }
    QList<std::pair<QString, QPointer<QQuickWindow>>> shown;
};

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

    // A German account on an English phone in mid-September, both semesters over, the prompts
    // of the start asked long ago: every start shows English first and builds the window again in
    // German, and the new school year's question opens on the German window, once per start.
    // Started twenty times, leaving the question unanswered each time: it is not counted as
    // answered, and comes again at the next start.
    void theNewSchoolYearIsAskedOnceAtEveryStartOnTheRebuiltWindow()
    {
        WalkApp app(englishPhoneInSeptember());
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        accountSpeaks(app, QStringLiteral("de"));
        if (QTest::currentTestFailed())
            return;
        const QString question = QStringLiteral("Neues Schuljahr");
        for (int start = 1; start <= 20; ++start) {
            DialogCounter asked(QStringLiteral("archiveYear"));
            if (start == 1)
                app.restart(schoolYearEnded);
            else
                app.restart();
            const QString at = QStringLiteral("start %1: ").arg(start);
            QVERIFY2(app.waitFor([&] { return app.showsText(question); }), qPrintable(at + app.visibleTexts().join(" | ")));
            QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("de"));
            app.settle();
            QVERIFY2(app.showsText(question), qPrintable(at + QStringLiteral("the question went with the window it opened on")));
            QVERIFY2(asked.count == 1, qPrintable(at + QStringLiteral("asked %1 times").arg(asked.count)));
            QVERIFY2(!Preferences::instance().contains(ScholasticYearManager::kLastYearCheckKey), qPrintable(at));
        }
    }

    // An Arabic account on an English phone, nothing saved as the app's language, on the seventh
    // day of use in a row, with the notification prompt due and a school year that has ended: the
    // start's window is built again in Arabic, and there the review question, the notification
    // prompt and the new school year's question come one after another, each once. The student's
    // answer to the last is recorded.
    void theStartsQuestionsComeInTurnOnTheRebuiltWindow()
    {
        WalkApp app(englishPhoneInSeptember());
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        accountSpeaks(app, QStringLiteral("ar"));
        if (QTest::currentTestFailed())
            return;
        const QString yesterday = app.now().date().addDays(-1).toString(Qt::ISODate);
        DialogCounter asked(QStringLiteral("archiveYear"));
        app.restart([&] {
            schoolYearEnded();
            Preferences &prefs = Preferences::instance();
            prefs.setString(AppReviewService::kLastOpenDate, yesterday);
            prefs.setInt(AppReviewService::kConsecutiveDays, 6);
            prefs.setBool(NotificationPermissionPromptService::kPromptedKey, false);
            // The first start counted as the first open, however far it came before the restart.
            prefs.setInt(HomePageState::kAppOpenCountKey, 1);
        });

        // The three come one at a time, in the order their checks finish, which a start does not
        // fix: each is answered as it shows, and none comes twice.
        const QString review = QStringLiteral("هل يعجبك Quillora؟");
        const QString question = QStringLiteral("عام دراسي جديد");
        bool reviewSeen = false, promptSeen = false, questionSeen = false;
        while (!(reviewSeen && promptSeen && questionSeen)) {
            const auto showing = [&] {
                return (!reviewSeen && app.showsText(review)) || (!promptSeen && showsNotificationPrompt(app))
                    || (!questionSeen && app.showsText(question));
            };
            QVERIFY2(app.waitFor(showing),
                qPrintable(QStringLiteral("seen: review %1, prompt %2, year %3; on screen: ").arg(reviewSeen).arg(promptSeen).arg(questionSeen)
                    + app.visibleTexts().join(" | ")));
            QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("ar"));
            const int shown = int(app.showsText(review)) + int(showsNotificationPrompt(app)) + int(app.showsText(question));
            QVERIFY2(shown == 1, qPrintable(QStringLiteral("%1 questions at once: ").arg(shown) + app.visibleTexts().join(" | ")));
            if (app.showsText(review)) {
                QVERIFY2(!reviewSeen, "the review question came twice");
                reviewSeen = true;
                app.back();
                QVERIFY(app.waitFor([&] { return !app.showsText(review); }));
            } else if (showsNotificationPrompt(app)) {
                QVERIFY2(!promptSeen, "the notification prompt came twice");
                promptSeen = true;
                app.tap(app.byName(QStringLiteral("stepSecondary")));
                QVERIFY(app.waitFor([&] { return !showsNotificationPrompt(app); }));
            } else {
                QVERIFY2(!questionSeen, "the new school year's question came twice");
                questionSeen = true;
                app.settle();
                QVERIFY2(app.showsText(question), "the question went with the window it opened on");
                QCOMPARE(asked.count, 1);
                app.tap(QStringLiteral("المتابعة دون أرشفة"));
                QVERIFY2(app.waitFor([] { return Preferences::instance().getInt(ScholasticYearManager::kLastYearCheckKey) == 2027; }),
                    qPrintable(app.visibleTexts().join(" | ")));
            }
        }
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));
        QCOMPARE(asked.count, 1);
    }

    // The window built again keeps the size, place and state the student gave the one it
    // replaces: through the start's own rebuild in the account's language, and through a
    // language chosen in the settings.
    void aRebuiltWindowKeepsItsSizeAndPlace()
    {
        // Each start's first window, placed before it is shown.
        QPointer<QQuickWindow> first;
        WalkApp::Options options = englishPhoneInSeptember();
        options.windowSize = QSize(800, 700);
        options.beforeShow = [&first](QQuickWindow *window) {
            window->setPosition(40, 60);
            first = window;
        };
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        accountSpeaks(app, QStringLiteral("de"));
        if (QTest::currentTestFailed())
            return;
        app.restart();
        QVERIFY2(app.waitFor([&] { return !first && app.showsText(QStringLiteral("Planer")); }), qPrintable(app.visibleTexts().join(" | ")));
        QCOMPARE(app.window()->size(), QSize(800, 700));
        QCOMPARE(app.window()->position(), QPoint(40, 60));

        // Moved and resized by the student, then English chosen in the settings.
        app.window()->setPosition(90, 20);
        app.resizeWindow(QSize(760, 680));
        app.tap(QStringLiteral("Profil"));
        app.tap(QStringLiteral("settingsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(app.visibleTexts().join(" | ")));
        QPointer<QQuickWindow> german = app.window();
        app.tap(QStringLiteral("languageTile"));
        app.tap(QStringLiteral("language_en"));
        QVERIFY2(app.waitFor([&] { return !german && app.showsText(QStringLiteral("Settings")); }), qPrintable(app.visibleTexts().join(" | ")));
        QCOMPARE(app.window()->size(), QSize(760, 680));
        QCOMPARE(app.window()->position(), QPoint(90, 20));
        QCOMPARE(app.window()->contentItem()->size(), QSizeF(760, 680));

        // Maximized, then Italian: the new window is maximized too.
        app.window()->showMaximized();
        QVERIFY(app.waitFor([&] { return app.window()->visibility() == QWindow::Maximized; }));
        app.settle();
        QPointer<QQuickWindow> english = app.window();
        app.tap(QStringLiteral("languageTile"));
        app.tap(QStringLiteral("language_it"));
        QVERIFY2(app.waitFor([&] { return !english && app.showsText(QStringLiteral("Impostazioni")); }), qPrintable(app.visibleTexts().join(" | ")));
        QCOMPARE(app.window()->visibility(), QWindow::Maximized);
    }

    // A German account on an English phone, whose active profile's file cannot be opened: every
    // start shows English first and builds the window again in German. The start goes on with the
    // main profile and says so once, in German, on the German window the student keeps, naming
    // both profiles.
    void theStartsProfileNoticeShowsOnceOnTheKeptWindow()
    {
        QPointer<QQuickWindow> first;
        WalkApp::Options options;
        options.language.clear();
        options.beforeShow = [&first](QQuickWindow *window) { first = window; };
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        accountSpeaks(app, QStringLiteral("de"));
        miaCannotOpen(app);
        if (QTest::currentTestFailed())
            return;
        const ToastWindows toasts(app);
        app.restart();

        const QString notice = QStringLiteral("Wir konnten das Profil „\u2068Mia\u2069“ nicht öffnen. Stattdessen ist das Profil „\u2068Giulia\u2069“ geöffnet.");
        QVERIFY2(app.waitFor([&] { return !first && app.showsText(QStringLiteral("Planer")) && !toasts.shown.isEmpty(); }),
            qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY2(app.waitForText(QStringLiteral("Page 42")), qPrintable(app.visibleTexts().join(" | ")));
        app.closeToasts();
        app.settle();
        QCOMPARE(toasts.shown.size(), 1);
        QCOMPARE(toasts.shown.first().first, notice);
        QVERIFY2(toasts.shown.first().second && toasts.shown.first().second == app.window(),
            "the notice went to a window the student does not keep");
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("de"));
        QCOMPARE(ProfileRegistryService::instance().getActiveProfileId(), std::optional<QString>(QStringLiteral("root")));
    }

    // Neither the active profile's file nor the main profile's can be opened, or an installation
    // from before profiles (no registry of them) whose data cannot be opened starts: the start
    // says, once and on the window kept, that the data cannot be opened, rather than showing an
    // empty day as if it were the student's.
    void aStartWhereNoProfileOpensSaysTheDataCannotBeOpened_data()
    {
        QTest::addColumn<bool>("registry");
        QTest::newRow("two profiles") << true;
        QTest::newRow("no registry of profiles yet") << false;
    }

    void aStartWhereNoProfileOpensSaysTheDataCannotBeOpened()
    {
        QFETCH(bool, registry);
        QPointer<QQuickWindow> first;
        WalkApp::Options options;
        options.language.clear();
        options.beforeShow = [&first](QQuickWindow *window) { first = window; };
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(app.visibleTexts().join(" | ")));
        accountSpeaks(app, QStringLiteral("de"));
        if (registry)
            miaCannotOpen(app);
        if (QTest::currentTestFailed())
            return;
        DialogCounter told(QStringLiteral("info"));
        const ToastWindows toasts(app);
        app.restart([&] {
            mainProfileCannotOpen(app);
            if (registry)
                return;
            const QDir folder(QDir(app.dataDir()).filePath(QStringLiteral("databases")));
            for (const QString &name : folder.entryList({ProfileRegistryService::kFileName + QLatin1Char('*')}, QDir::Files))
                QVERIFY(QFile::remove(folder.filePath(name)));
        });

        const QString title = QStringLiteral("Deine Daten können nicht geöffnet werden");
        QVERIFY2(app.waitFor([&] { return !first && app.showsText(title); }), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.eventuallyShowsContaining(QStringLiteral("nicht geöffnet werden, deshalb kann vorerst nichts angezeigt")));
        app.settle();
        QVERIFY2(app.showsText(title), "the notice went with the window it opened on");
        QCOMPARE(told.count, 1);
        QCOMPARE(AppStore::instance().state().appLang, QStringLiteral("de"));
        // The notice that another profile is open instead is not given: none is.
        QVERIFY2(toasts.shown.isEmpty(), qPrintable(toasts.shown.isEmpty() ? QString() : toasts.shown.first().first));
        app.screenshot(QStringLiteral("start-no-profile-opens"));
        app.tap(QStringLiteral("OK"));
        QVERIFY(app.waitFor([&] { return !app.showsText(title) && app.openPopups().isEmpty(); }));
        app.settle();
        QCOMPARE(told.count, 1);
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

/*
 * Drives the review service with fakes for preferences, clock, launcher, analytics and dialogs,
 * and checks when it puts its question to the student and what each answer leaves behind. init()
 * puts the fakes in place, a test sets counters or dates and runs a check, then reads stored
 * preferences, recorded dialogs, launch attempts and logged events. A question travels through
 * ModalHost to DialogScript, which answers from the event loop while run() waits for the service's
 * task. The service object is shared by the whole run, so tests are kept apart by replacing what
 * it reads and writes.
 */
#include "components/dialogs/custom_dialog.h"
#include "components/dialogs/modal_host.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "platform/launcher/url_launcher.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/review/app_review_service.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QTimer>

using namespace quillora::platform;

namespace {

// Milliseconds in a day, 86,400,000. The 64-bit type matters for multiples: 30 * kDay is
// 2,592,000,000, more than a 32-bit int holds.
constexpr qint64 kDay = 24LL * 60 * 60 * 1000;

// Stands in for the window's dialog layer: answers each dialog with the next scripted answer
// (an invalid QVariant is a tap outside) and records what was shown.
class DialogScript : public QObject {
public:
    // An answer of kWithdrawn: the dialog goes with its window before the student answers.
    static inline const QString kWithdrawn = QStringLiteral("withdrawn");
    // Taken from the front, one per dialog. Once the list is empty each further dialog is
    // dismissed, so a test that sets no answers is a student who taps outside every time.
    QList<QVariant> answers;
    // Arguments of each dialog in the order requested. The list is not cleared during a test, so
    // its size counts the dialogs shown since init().
    QList<QVariantMap> shown;

    DialogScript()
    {
        ModalHost::instance()->attach();
        connect(ModalHost::instance(), &ModalHost::requested, this, [this](int id, const QString &, const QVariantMap &args) {
            shown.append(args);
            const QVariant answer = answers.isEmpty() ? QVariant() : answers.takeFirst();
            // The answer waits for the next pass of the event loop, so respond() is not called
            // while the requested signal is still being emitted. With this as context, a pending
            // answer is dropped if the script is destroyed first.
            QTimer::singleShot(0, this, [id, answer] {
                if (answer == QVariant(kWithdrawn))
                    ModalHost::instance()->withdraw(id);
                else
                    ModalHost::instance()->respond(id, answer);
            });
        });
    }
    // Undoes the attach() of the constructor, so the host is not left attached to a script that no
    // longer exists.
    ~DialogScript() override { ModalHost::instance()->detach(); }

    // A dialog without a title gives an empty string, so positions here match those in shown.
    QStringList titles() const
    {
        QStringList out;
        for (const QVariantMap &args : shown)
            out << args.value("title").toString();
        return out;
    }
};

} // namespace

class TestAppReviewService : public QObject {
    Q_OBJECT

    FakeClock *m_clock = nullptr;
    // Borrowed: init() hands ownership to UrlLauncher and keeps this pointer to script and read
    // the fake. Use it only between init() and cleanup(); the same holds for the analytics pointer
    // below.
    FakeUrlLauncher *m_launcher = nullptr;
    FakeAnalyticsClient *m_analytics = nullptr;
    std::unique_ptr<DialogScript> m_dialogs;
    QObject m_page;
    AppReviewService &review = AppReviewService::instance();

    // Blocks the test but keeps an event loop running, which the zero timers of DialogScript need
    // in order to answer.
    void run(QCoro::Task<void> task) { QCoro::waitFor(std::move(task)); }
    // Looked up on each call because init() replaces the instance; a reference kept from one test
    // would belong to the store of that test.
    Preferences &prefs() { return Preferences::instance(); }

private slots:
    // The tests compare dialog titles and button texts with their English wording.
    void initTestCase() { L10n::instance()->setLanguage("en"); }

    // Runs before each test and before each data row, so every row starts with empty counters,
    // dates and flags.
    void init()
    {
        // The services ask and tell through the app's dialogs, as the app wires them.
        CustomDialog::installStudentPrompts();
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        auto clock = std::make_unique<FakeClock>(QDateTime(QDate(2025, 3, 17), QTime(10, 0))); // a Monday
        // The raw pointer is taken before the move, which leaves the unique_ptr null. The launcher
        // and the analytics client below follow the same order.
        m_clock = clock.get();
        Clock::setInstance(std::move(clock));
        auto launcher = std::make_unique<FakeUrlLauncher>();
        m_launcher = launcher.get();
        UrlLauncher::setInstance(std::move(launcher));
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
        m_dialogs = std::make_unique<DialogScript>();
    }

    // From here until the next init() the raw pointers must not be read, because the owners have
    // been told to let go of the fakes.
    void cleanup()
    {
        m_dialogs.reset();
        AnalyticsService::instance().setClient(nullptr);
        UrlLauncher::setInstance(nullptr);
        Clock::setInstance(nullptr);
    }

    // kind selects the counter under test: 0 for events, 1 for grades, 2 for lessons. asksAt is
    // the save at which the question must appear.
    void asksAtTheMomentsOfSatisfaction_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("asksAt");
        QTest::newRow("first event") << 0 << 1;
        QTest::newRow("fifth grade") << 1 << 5;
        QTest::newRow("second lesson") << 2 << 2;
    }

    void asksAtTheMomentsOfSatisfaction()
    {
        QFETCH(int, kind);
        QFETCH(int, asksAt);
        QList<int> asked;
        // Six saves run past every threshold, so a question repeated at a higher count would be
        // noticed: for grades, saves 1 to 4 and 6 stay silent and asked is {5}. Without clearing
        // the date and the declines, the wait after a first question would hide such a repeat.
        for (int saved = 1; saved <= 6; ++saved) {
            // Each save is checked as if nothing had been asked before.
            prefs().remove(AppReviewService::kLastRequestDate);
            prefs().remove(AppReviewService::kDeclineCount);
            const int before = int(m_dialogs->shown.size());
            if (kind == 0) {
                review.incrementInsertedEventsCount();
                run(review.checkEventSatisfaction(&m_page));
            } else if (kind == 1) {
                review.incrementInsertedGradesCount();
                run(review.checkGradeSatisfaction(&m_page));
            } else {
                review.incrementInsertedLessonsCount();
                run(review.checkLessonSatisfaction(&m_page));
            }
            // run() has returned only after the check finished, so a dialog it asked for is
            // already in the list.
            if (m_dialogs->shown.size() > before)
                asked << saved;
        }
        QCOMPARE(asked, QList<int>{asksAt});
        QCOMPARE(m_dialogs->titles().constFirst(), QStringLiteral("Do you like Quillora?"));
        // The request counter is not cleared in the loop, so 1 covers all six saves.
        QCOMPARE(review.getReviewRequestCount(), 1);

        // A page that is gone is not asked.
        prefs().remove(AppReviewService::kLastRequestDate);
        // The counter is put back on its threshold and the request date is gone, which leaves the
        // null page as the reason for silence.
        prefs().setInt(kind == 0 ? AppReviewService::kInsertedEvents
                                 : kind == 1 ? AppReviewService::kInsertedGrades : AppReviewService::kInsertedLessons,
            asksAt);
        run(kind == 0 ? review.checkEventSatisfaction(nullptr)
                      : kind == 1 ? review.checkGradeSatisfaction(nullptr) : review.checkLessonSatisfaction(nullptr));
        QCOMPARE(m_dialogs->shown.size(), 1);
    }

    void asksOnTheSeventhConsecutiveDay()
    {
        // Each day opens the app at 10:00 and again at 13:00, then the clock moves to 10:00 of the
        // next date.
        for (int day = 1; day <= 7; ++day) {
            run(review.trackDailyUsageAndCheck(&m_page));
            m_clock->advanceMs(3 * 60 * 60 * 1000); // a second opening the same day changes nothing
            run(review.trackDailyUsageAndCheck(&m_page));
            QCOMPARE(prefs().getInt(AppReviewService::kConsecutiveDays), day);
            // The count is still 7 at the second opening of day 7, yet no second dialog may
            // follow.
            QCOMPARE(m_dialogs->shown.size(), day == 7 ? 1 : 0);
            m_clock->set(QDateTime(QDate(2025, 3, 17).addDays(day), QTime(10, 0)));
        }
        // The loop leaves the clock on 24 March, but the last opening was on day 7, 17 + 6 = 23
        // March.
        QCOMPARE(prefs().getString(AppReviewService::kLastOpenDate), QStringLiteral("2025-03-23"));
    }

    void consecutiveDaysCountCalendarDays()
    {
        // Sunday 30 March has 23 hours: its midnight and Monday's are less than 24 hours apart,
        // yet the days are consecutive.
        m_clock->set(QDateTime(QDate(2025, 3, 30), QTime(10, 0)));
        run(review.trackDailyUsageAndCheck(&m_page));
        m_clock->set(QDateTime(QDate(2025, 3, 31), QTime(10, 0)));
        run(review.trackDailyUsageAndCheck(&m_page));
        QCOMPARE(prefs().getInt(AppReviewService::kConsecutiveDays), 2);
        // A skipped day starts a new run.
        m_clock->set(QDateTime(QDate(2025, 4, 2), QTime(0, 10)));
        // From 31 March 10:00 to 2 April 00:10 is 38 hours and 10 minutes. Whole 24-hour spans
        // would give 1 and continue the run; calendar dates give 2 and restart it at 1.
        run(review.trackDailyUsageAndCheck(&m_page));
        QCOMPARE(prefs().getInt(AppReviewService::kConsecutiveDays), 1);
    }

    void unreadableStoredDatesCountAsAbsent()
    {
        prefs().setString(AppReviewService::kLastRequestDate, "yesterday-ish");
        QVERIFY(review.canRequestReview());
        prefs().setString(AppReviewService::kLastOpenDate, "not a date");
        // With 6 stored, a date taken as yesterday would make this the seventh day; an absent one
        // starts again at 1.
        prefs().setInt(AppReviewService::kConsecutiveDays, 6);
        run(review.trackDailyUsageAndCheck(&m_page));
        QCOMPARE(prefs().getInt(AppReviewService::kConsecutiveDays), 1);
    }

    void threeDismissalsEndUnforcedQuestions()
    {
        // No answers are scripted, so each question is dismissed. One millisecond short of 7 days
        // is still too early, and the next millisecond completes the wait.
        for (int i = 0; i < 3; ++i) {
            run(review.checkSatisfaction(&m_page));
            QCOMPARE(m_dialogs->shown.size(), i + 1);
            // The next unforced question needs 7 whole days.
            m_clock->advanceMs(7 * kDay - 1);
            // After the third dismissal the limit decides rather than the wait, so that round is
            // left to the checks below the loop.
            QVERIFY(i == 2 || !review.canRequestReview());
            m_clock->advanceMs(1);
        }
        QCOMPARE(prefs().getInt(AppReviewService::kDeclineCount), 3);
        QVERIFY(!review.canRequestReview());
        run(review.checkSatisfaction(&m_page));
        QCOMPARE(m_dialogs->shown.size(), 3);

        // The profile page can still show it; a forced showing is no request.
        run(review.showFeedbackDialog(&m_page, true));
        QCOMPARE(m_dialogs->shown.size(), 4);
        QCOMPARE(review.getReviewRequestCount(), 3);
    }

    // The question went with its window before the student saw it: no request, no dismissal, and
    // it is asked again at once; the student's own dismissal then counts once.
    void aQuestionThatWentUnseenCountsNothing()
    {
        // One answer only: the second question below finds the list empty and is dismissed.
        m_dialogs->answers = {DialogScript::kWithdrawn};
        run(review.checkSatisfaction(&m_page));
        QCOMPARE(m_dialogs->shown.size(), 1);
        QCOMPARE(review.getReviewRequestCount(), 0);
        QCOMPARE(prefs().getInt(AppReviewService::kDeclineCount), 0);
        QVERIFY(prefs().getString(AppReviewService::kLastRequestDate).isEmpty());
        QVERIFY(review.canRequestReview());

        // The clock has not moved, so this second question shows that the withdrawn one started no
        // 7-day wait.
        run(review.checkSatisfaction(&m_page));
        QCOMPARE(m_dialogs->shown.size(), 2);
        QCOMPARE(review.getReviewRequestCount(), 1);
        QCOMPARE(prefs().getInt(AppReviewService::kDeclineCount), 1);
        QVERIFY(!review.canRequestReview());
    }

    void aNoIsFinalAndAnsweredWithTheSadMascot()
    {
        // false answers the question, true closes the apology that follows it.
        m_dialogs->answers = {false, true};
        run(review.checkSatisfaction(&m_page));
        QCOMPARE(m_dialogs->titles(), QStringList({"Do you like Quillora?", "We're sorry!"}));
        QCOMPARE(m_dialogs->shown.at(1).value("showCancelButton").toBool(), false);
        QCOMPARE(m_dialogs->shown.at(1).value("confirmText").toString(), QStringLiteral("Close"));
        QVERIFY(prefs().getBool(AppReviewService::kPermanentlyDeclined));
        QCOMPARE(m_analytics->names(), QStringList({"review_prompt_shown", "review_prompt_declined"}));
        // Far beyond the 7-day wait, so the refusal must come from the stored flag.
        m_clock->advanceMs(30 * kDay);
        QVERIFY(!review.canRequestReview());
    }

    void aYesOpensTheStore_data()
    {
        // accepted lists the schemes the launcher opens, and tries the expected attempts in order:
        // the review form before the web page, each in external mode before default mode.
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<bool>("throws");
        QTest::addColumn<QStringList>("tries");
        QTest::addColumn<bool>("reviewed");
        const QString form = "itms-apps://apps.apple.com/app/id6740283910?action=write-review";
        const QString page = "https://apps.apple.com/app/id6740283910";
        QTest::newRow("review form") << QStringList{"itms-apps"} << false << QStringList{"external " + form} << true;
        QTest::newRow("web page") << QStringList{"https"} << false
                                  << QStringList{"external " + form, "default " + form, "external " + page} << true;
        QTest::newRow("nothing opens") << QStringList{} << false
                                       << QStringList{"external " + form, "default " + form, "external " + page, "default " + page}
                                       << false;
        // A failure, unlike a refusal, skips the default mode of that address and goes on to the
        // next: two attempts instead of four. Nothing opens although https is accepted.
        QTest::newRow("launcher fails") << QStringList{"https"} << true
                                        << QStringList{"external " + form, "external " + page} << false;
    }

    void aYesOpensTheStore()
    {
        QFETCH(QStringList, accepted);
        QFETCH(bool, throws);
        QFETCH(QStringList, tries);
        QFETCH(bool, reviewed);
        m_launcher->acceptedSchemes = accepted;
        if (throws)
            m_launcher->failWith = QStringLiteral("no browser");
        m_dialogs->answers = {true};
        run(review.checkSatisfaction(&m_page));
        QCOMPARE(m_launcher->launched, tries);
        QCOMPARE(review.hasUserReviewed(), reviewed);
        QStringList events{"review_prompt_shown", "review_prompt_accepted"};
        if (reviewed)
            events << "review_store_listing_opened";
        QCOMPARE(m_analytics->names(), events);
        if (reviewed) {
            // The event of the opened store page is logged last, hence constLast().
            const auto params = *m_analytics->events.constLast().parameters;
            QCOMPARE(params.constFirst(), std::make_pair(QStringLiteral("review_result"), QVariant("positive_feedback")));
        }
        // Not opened: the question may come back after 7 days.
        m_clock->advanceMs(7 * kDay);
        QCOMPARE(review.canRequestReview(), !reviewed);
    }

    // The id becomes part of the path, so one with slashes or dots gives no address at all rather
    // than an altered one.
    void storeAddressesNeedADigitStoreId()
    {
        const StoreListing good{"123", "apps.apple.com", "apps.apple.com"};
        QCOMPARE(good.webPageUrl(), std::optional<QUrl>(QUrl("https://apps.apple.com/app/id123")));
        const StoreListing bad{"12/../x", "apps.apple.com", "apps.apple.com"};
        QCOMPARE(bad.writeReviewUrl(), std::nullopt);
        QCOMPARE(bad.webPageUrl(), std::nullopt);
    }
};

// Supplies main() with a core application and no GUI; the timers and run() depend on its event
// loop.
QTEST_GUILESS_MAIN(TestAppReviewService)
#include "tst_app_review_service.moc"

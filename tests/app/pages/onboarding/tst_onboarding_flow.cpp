// The first-run wizard: the step lists for every branch (new or legacy user, offline or
// restricted, goals, trial outcomes), the resume point, the buttons, and a run of the view-model
// through to the commit against a fresh data folder and the local cloud in memory.
#include "screen_fixture.h"
#include "cloud_await.h"
#include "components/subjects/subject_selector_widget.h"
#include "l10n_qml.h"
#include "pages/onboarding/onboarding_flow.h"
#include "pages/onboarding/onboarding_flow_page.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "platform/prefs/preferences.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/onboarding/onboarding_service.h"
#include "services/profiles/profile_registry_service.h"
#include "test_support.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Maps each id to its key in the same order, so list comparisons work on names and a failure
// prints those names.
QStringList keys(const QList<OnboardingStepId> &steps)
{
    QStringList out;
    for (OnboardingStepId step : steps)
        out.append(onboardingStepKey(step));
    return out;
}

// Each name must be one that onboardingGoalFromName knows, because its result is dereferenced
// unchecked. A set keeps no order, so the order of the feature pages in the results comes from the
// builder, not from the order of names in a row.
QSet<OnboardingGoal> goalSet(const QStringList &names)
{
    QSet<OnboardingGoal> goals;
    for (const QString &name : names)
        goals.insert(*onboardingGoalFromName(name));
    return goals;
}

// Six steps with indexes 0 to 5 and the picker last, so the first step added after the goals has
// index 6. The step_index check and the mid(6) call below depend on that length and must change
// with this list.
const QStringList kNewUserStart = {"school_level", "statistics", "subjects_selection", "subject_statistics",
                                   "reviews", "goals_picker"};

} // namespace

// The table tests call the pure builders directly, while the later ones drive
// OnboardingFlowPageState and read back preferences and logged events. The services are
// process-wide instances, so init() resets them and cleanup() detaches the fakes. Qt Test calls
// both around every test function and every data row.
class TestOnboardingFlow : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    std::shared_ptr<LocalCloud> m_cloud;
    // Not owned here: init() hands the client to AnalyticsService and keeps only this pointer,
    // which may be used until cleanup() takes the client out again.
    FakeAnalyticsClient *m_analytics = nullptr;
    Preferences &prefs() { return Preferences::instance(); }

    // Returns the matching events in the order they were logged, so last() is the newest. An event
    // without parameters still gives an empty map, which keeps size() a true count of the events.
    QList<QVariantMap> events(const QString &name) const
    {
        QList<QVariantMap> found;
        for (const auto &event : m_analytics->events) {
            if (event.name != name)
                continue;
            QVariantMap parameters;
            // value_or returns a copy, which the range-for keeps alive until the loop ends.
            for (const auto &[key, value] : event.parameters.value_or(AnalyticsParameters()))
                parameters.insert(key, value);
            found.append(parameters);
        }
        return found;
    }

    // Moves the wizard forward until it shows `key`.
    static void advanceTo(OnboardingFlowPageState &flow, const QString &key)
    {
        // The bound makes a step that never comes up end in a failed comparison instead of an
        // endless loop. The key must lie ahead of the current page, since this only moves forward,
        // and nextPage() on the last page commits the run. If the page is already shown, nothing
        // is called.
        for (int guard = 0; guard < 20 && flow.currentStepKey() != key; ++guard)
            flow.nextPage();
        QCOMPARE(flow.currentStepKey(), key);
    }

private slots:
    void initTestCase() { L10n::instance()->setLanguage("en"); }

    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        // Closed after the data folder has changed, so that a database left open by the previous
        // test is not carried over into this one.
        ProfileRegistryService::instance().close();
        LocalDatabaseService::instance().close();
        // The service outlives each test, so the file name is put back to the default instead of
        // being left as an earlier test had it.
        LocalDatabaseService::instance().setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        // An empty store for every row. Without it the trial flag set by the first resumePoint row
        // would still be there in the second, which checks the case without the flag.
        Preferences::setInstance(std::make_unique<MemoryPreferences>());
        m_cloud = quillora::test::installLocalCloud();
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        // The pointer has to be taken before the move, which leaves the unique_ptr empty.
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
        // Fixes the network state, so the step lists do not depend on the connection of the
        // machine that runs the test. The view-model tests expect the full six-step start, with
        // the reviews page in it.
        OnboardingFlowPageState::setNetworkOverride(OnboardingNetwork{});
    }

    void cleanup()
    {
        OnboardingFlowPageState::setNetworkOverride(std::nullopt);
        // The service owned the fake, so m_analytics must not be followed past this call and is
        // cleared right after it.
        AnalyticsService::instance().setClient(nullptr);
        m_analytics = nullptr;
        // The backend is taken out of Cloud first and this class's reference dropped after it, so
        // the local cloud is not given up while still installed.
        Cloud::setBackend(nullptr);
        m_cloud.reset();
        ProfileRegistryService::instance().close();
        LocalDatabaseService::instance().close();
    }

    // ---- the pure builders

    void stepLists_data()
    {
        // The values of a row are streamed in exactly this column order. The first three are all
        // bool, so swapping two of them still compiles and runs, but tests another case.
        QTest::addColumn<bool>("legacy");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<bool>("restricted");
        QTest::addColumn<QStringList>("goals");
        QTest::addColumn<QStringList>("tail"); // the steps after the initial list
        QTest::addColumn<QStringList>("start"); // the initial list

        // Being offline removes only the reviews page (six steps become five), and a legacy user
        // loses the two subject pages (six become four). The last row combines both and is left
        // with three.
        const QStringList offlineStart = {"school_level", "statistics", "subjects_selection", "subject_statistics",
                                          "goals_picker"};
        const QStringList legacyStart = {"school_level", "statistics", "reviews", "goals_picker"};
        QTest::newRow("new user, no goal yet") << false << false << false << QStringList{} << QStringList{} << kNewUserStart;
        QTest::newRow("study plan") << false << false << false << QStringList{"studyPlan"}
            << QStringList{"feature_study_plan", "trial_study_plan"} << kNewUserStart;
        QTest::newRow("tasks") << false << false << false << QStringList{"tasks"}
            << QStringList{"feature_tasks", "trial_event"} << kNewUserStart;
        QTest::newRow("ai online") << false << false << false << QStringList{"ai"}
            << QStringList{"feature_ai", "trial_ai"} << kNewUserStart;
        // Each goal adds its own feature page, but a list gets one trial at most. The study plan
        // comes before ai, and ai before tasks, whose trial is trial_event.
        QTest::newRow("tasks and ai: the ai trial wins") << false << false << false << QStringList{"tasks", "ai"}
            << QStringList{"feature_tasks", "feature_ai", "trial_ai"} << kNewUserStart;
        QTest::newRow("all goals: the study-plan trial wins") << false << false << false
            << QStringList{"studyPlan", "tasks", "ai"}
            << QStringList{"feature_study_plan", "feature_tasks", "feature_ai", "trial_study_plan"} << kNewUserStart;
        QTest::newRow("offline new user: no reviews") << false << true << false << QStringList{"tasks"}
            << QStringList{"feature_tasks", "trial_event"} << offlineStart;
        // With ai as the only goal and no network, neither a feature page nor a trial is added, so
        // the picker stays the last step.
        QTest::newRow("offline: ai dropped") << false << true << false << QStringList{"ai"} << QStringList{} << offlineStart;
        QTest::newRow("offline: ai dropped, tasks kept") << false << true << false << QStringList{"tasks", "ai"}
            << QStringList{"feature_tasks", "trial_event"} << offlineStart;
        // Restricted differs from offline: both drop the ai pages, but only offline also drops the
        // reviews page.
        QTest::newRow("restricted keeps reviews, drops ai") << false << false << true << QStringList{"ai"}
            << QStringList{} << kNewUserStart;
        QTest::newRow("legacy user: no subject pages") << true << false << false << QStringList{"studyPlan"}
            << QStringList{"feature_study_plan", "trial_study_plan"} << legacyStart;
        QTest::newRow("legacy offline") << true << true << false << QStringList{}
            << QStringList{} << QStringList{"school_level", "statistics", "goals_picker"};
    }

    void stepLists()
    {
        QFETCH(bool, legacy);
        QFETCH(bool, offline);
        QFETCH(bool, restricted);
        QFETCH(QStringList, goals);
        QFETCH(QStringList, tail);
        QFETCH(QStringList, start);
        const OnboardingNetwork network{offline, restricted};
        const QList<OnboardingStepId> initial = buildInitialStepIds(legacy, network);
        QCOMPARE(keys(initial), start);
        // The second builder gets the output of the first and the whole list is compared, so a row
        // also fails if adding goals changes the initial steps. For "offline: ai dropped, tasks
        // kept" that is five start steps plus two, seven in all.
        QCOMPARE(keys(buildStepsAfterGoals(initial, goalSet(goals), network)), start + tail);
    }

    void stepsAfterTrial_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("expected");
        const QStringList base = {"goals_picker", "feature_study_plan", "trial_study_plan"};
        // Only a completed trial is followed by rate_app. The failed and skipped outcomes add one
        // page each.
        QTest::newRow("completed") << base << "completed" << base + QStringList{"trial_completed", "rate_app"};
        QTest::newRow("failed") << base << "failed" << base + QStringList{"trial_failed"};
        QTest::newRow("skipped") << base << "skipped" << base + QStringList{"trial_skipped"};
        // Both pages of the first outcome have to go: five steps come in, trial_completed and
        // rate_app are removed, trial_failed is added, and four come out.
        QTest::newRow("a second outcome replaces the first")
            << base + QStringList{"trial_completed", "rate_app"} << "failed" << base + QStringList{"trial_failed"};
        // The outcome page goes directly behind the trial page, not at the end, so steps that
        // follow the trial keep their place after it.
        QTest::newRow("placed right after the trial page")
            << QStringList{"goals_picker", "trial_event", "reviews"} << "skipped"
            << QStringList{"goals_picker", "trial_event", "trial_skipped", "reviews"};
        QTest::newRow("no trial page: at the end") << QStringList{"goals_picker"} << "completed"
            << QStringList{"goals_picker", "trial_completed", "rate_app"};
    }

    void stepsAfterTrial()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, outcome);
        QFETCH(QStringList, expected);
        QList<OnboardingStepId> list;
        // Each key in a row must be a known step, because the lookup result is dereferenced
        // unchecked.
        for (const QString &key : steps)
            list.append(*onboardingStepFromKey(key));
        // Any text other than "completed" or "failed" is taken as skipped, so the spelling of the
        // outcome column matters.
        const TrialOutcome result = outcome == "completed" ? TrialOutcome::completed
            : outcome == "failed"                          ? TrialOutcome::failed
                                                           : TrialOutcome::skipped;
        QCOMPARE(keys(buildStepsAfterTrial(list, result)), expected);
    }

    void buttons_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("hasSubjects");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("skip");
        // The two subject rows differ only in the answers: the button is shown in both but enabled
        // only once a subject is chosen. The statistics row shows that other pages do not wait for
        // one.
        QTest::newRow("subjects, none chosen") << "subjects_selection" << false << true << false << false;
        QTest::newRow("subjects, one chosen") << "subjects_selection" << true << true << true << false;
        QTest::newRow("statistics") << "statistics" << false << true << true << false;
        // Shown and enabled are separate flags. The picker hides the bottom button, yet its
        // enabled flag stays true, so code that reads one must not infer the other.
        QTest::newRow("goals picker") << "goals_picker" << false << false << true << false;
        // Trial pages offer skip in place of the bottom button, while rate_app has neither and
        // must bring its own way on.
        QTest::newRow("trial event") << "trial_event" << true << false << false << true;
        QTest::newRow("trial ai") << "trial_ai" << true << false << false << true;
        QTest::newRow("outcome page") << "trial_skipped" << true << false << true << false;
        QTest::newRow("rate app") << "rate_app" << true << false << false << false;
    }

    void buttons()
    {
        QFETCH(QString, step);
        QFETCH(bool, hasSubjects);
        QFETCH(bool, shown);
        QFETCH(bool, enabled);
        QFETCH(bool, skip);
        OnboardingData answers;
        // One subject is enough to count as chosen. Otherwise the answers stay as
        // default-constructed, which stands for a student who has entered nothing.
        if (hasSubjects)
            answers.selectedSubjects = {*Subject::getSubjectById("math")};
        const OnboardingButtons buttons = onboardingButtonsFor(*onboardingStepFromKey(step), answers);
        QCOMPARE(buttons.bottomShown, shown);
        QCOMPARE(buttons.bottomEnabled, enabled);
        QCOMPARE(buttons.skipShown, skip);
    }

    // ---- the view-model

    // Picking "tasks" after "studyPlan" rebuilds everything after the picker.
    void anotherGoalReplacesTheTail()
    {
        OnboardingFlowPageState flow;
        flow.start();
        QCOMPARE(keys(flow.steps()), kNewUserStart);
        QCOMPARE(events("onboarding_started").size(), 1);
        // The subjects page keeps its button disabled while nothing is chosen, so a subject is set
        // before moving past it, as a student would have to.
        flow.setSelectedSubjects({*Subject::getSubjectById("math")});
        advanceTo(flow, "goals_picker");
        flow.setGoals({"studyPlan"});
        QCOMPARE(keys(flow.steps()), kNewUserStart + QStringList({"feature_study_plan", "trial_study_plan"}));
        // The list has eight steps before and after this call: the two study-plan pages are
        // replaced, not kept in front of the new ones.
        flow.setGoals({"tasks"});
        QCOMPARE(keys(flow.steps()), kNewUserStart + QStringList({"feature_tasks", "trial_event"}));
        // Choosing goals rebuilds the list but does not turn the page; goalConfirmed() does that.
        QCOMPARE(flow.currentStepKey(), QStringLiteral("goals_picker"));
        flow.goalConfirmed();
        QCOMPARE(flow.currentStepKey(), QStringLiteral("feature_tasks"));
        QCOMPARE(prefs().getString(OnboardingService::kCurrentStepKey), QStringLiteral("feature_tasks"));
        const QVariantMap viewed = events("onboarding_step_viewed").last();
        QCOMPARE(viewed.value("step_id").toString(), QStringLiteral("feature_tasks"));
        // Zero-based: the six start steps take 0 to 5, so the first feature page is 6.
        QCOMPARE(viewed.value("step_index").toInt(), 6);
    }

    // Skipping the trial puts the skipped page next, and the commit reports "skipped".
    void skippedTrialIsReportedAtTheEnd()
    {
        OnboardingFlowPageState flow;
        flow.start();
        flow.setSelectedSubjects({*Subject::getSubjectById("math"), *Subject::getSubjectById("history")});
        advanceTo(flow, "goals_picker");
        flow.setGoals({"tasks"});
        advanceTo(flow, "trial_event");
        QVERIFY(flow.skipShown());
        QVERIFY(!flow.bottomShown());

        // Inserts trial_skipped behind trial_event and moves to it. Nothing follows it, so the
        // wizard is then on its last page.
        flow.trialSkipped();
        QCOMPARE(flow.currentStepKey(), QStringLiteral("trial_skipped"));
        QVERIFY(flow.onLastPage());
        // The outcome event names the trial page that was left, not the outcome page now shown.
        QCOMPARE(events("onboarding_trial_outcome").last().value("step_id").toString(), QStringLiteral("trial_event"));
        QCOMPARE(events("onboarding_trial_outcome").last().value("trial_outcome").toString(), QStringLiteral("skipped"));

        // The spy must exist before nextPage(), since it counts only signals sent after it was
        // made.
        QSignalSpy finished(&flow, &OnboardingFlowPageState::finished);
        flow.nextPage(); // the skipped page's own button on the last page commits
        // The commit may finish after nextPage() has returned, so this runs the event loop until
        // the signal arrives.
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!flow.completing());
        const QVariantMap completed = events("onboarding_completed").last();
        QCOMPARE(completed.value("trial_outcome").toString(), QStringLiteral("skipped"));
        QCOMPARE(completed.value("selected_goals").toString(), QStringLiteral("tasks"));
        // The flag is sent as the text "false", not as a bool.
        QCOMPARE(completed.value("is_legacy_migrated").toString(), QStringLiteral("false"));
        QVERIFY(prefs().getBool(OnboardingService::kOnboardingCompletedKey));
        // A commit sets the completed flag and also removes the saved step, so no resume point is
        // left behind.
        QVERIFY(!prefs().contains(OnboardingService::kCurrentStepKey));
        QCOMPARE(prefs().getStringList(OnboardingService::kSelectedSubjectIdsKey), (QStringList{"math", "history"}));
    }

    void failedTrialWinsOverAnEarlierSuccess()
    {
        OnboardingFlowPageState flow;
        flow.start();
        flow.setSelectedSubjects({*Subject::getSubjectById("math")});
        advanceTo(flow, "goals_picker");
        flow.setGoals({"studyPlan"});
        advanceTo(flow, "trial_study_plan");
        flow.trialCompleted();
        QCOMPARE(flow.currentStepKey(), QStringLiteral("trial_completed"));
        QVERIFY(prefs().getBool(OnboardingService::kTrialCompletedKey));
        // Goes back from the success page to the trial, so that the second outcome is reported
        // from the same trial page.
        flow.previousPage();
        flow.trialFailed();
        // mid(6) cuts off the six start steps. Of the earlier success, neither trial_completed nor
        // rate_app may remain.
        QCOMPARE(keys(flow.steps()).mid(6), (QStringList{"feature_study_plan", "trial_study_plan", "trial_failed"}));
        // The outcome to report has to be the latest one, even though a success was recorded
        // earlier in the same run.
        QCOMPARE(completedTrialOutcome(flow.answers(), flow.steps()), QStringLiteral("failed"));
    }

    // Only "rate_app" with a completed trial reopens where the student left; any other saved step
    // starts over, with the name and level of the earlier run.
    void resumePoint_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<bool>("trialDone");
        QTest::addColumn<QString>("opensOn");
        QTest::newRow("rate app after the trial") << "rate_app" << true << "rate_app";
        QTest::newRow("rate app without the flag") << "rate_app" << false << "school_level";
        QTest::newRow("any other step") << "trial_event" << true << "school_level";
    }

    void resumePoint()
    {
        QFETCH(QString, saved);
        QFETCH(bool, trialDone);
        QFETCH(QString, opensOn);
        prefs().setString(OnboardingService::kCurrentStepKey, saved);
        // Without the flag the key is left unset instead of being stored as false, as on a device
        // where no trial was ever completed.
        if (trialDone)
            prefs().setBool(OnboardingService::kTrialCompletedKey, true);
        prefs().setString(OnboardingService::kUserNameKey, "Ada");
        prefs().setString(OnboardingService::kSchoolLevelKey, "university");

        OnboardingFlowPageState flow;
        flow.start();
        QCOMPARE(flow.currentStepKey(), opensOn);
        QCOMPARE(flow.schoolLevel(), QStringLiteral("university"));
        QCOMPARE(flow.userName(), QStringLiteral("Ada"));
        // Name and level come back from the preferences, but the chosen subjects do not, even when
        // the wizard reopens on rate_app.
        QVERIFY(!flow.answers().hasSelectedSubjects());
        if (opensOn == "rate_app") {
            // A resumed list has no feature or trial page: the two closing pages follow the picker
            // directly, giving eight steps with rate_app at index 7.
            QCOMPARE(keys(flow.steps()), kNewUserStart + QStringList({"trial_completed", "rate_app"}));
            QVERIFY(flow.backShown());
            QVERIFY(events("onboarding_step_viewed").isEmpty()); // nothing logged on a resume
        }
    }

    void blankNameIsGeneratedAfterTheFirstFrame()
    {
        // A name made only of spaces has to count as missing, just like an empty one.
        prefs().setString(OnboardingService::kUserNameKey, "   ");
        OnboardingFlowPageState flow;
        flow.start();
        // The name may still be blank when start() returns, so the test waits for it through the
        // event loop.
        QTRY_VERIFY(!flow.userName().trimmed().isEmpty());
        // The generated name must be saved as well as shown, or the two would differ on the next
        // start.
        QCOMPARE(prefs().getString(OnboardingService::kUserNameKey), flow.userName());
    }
};

// The class with Q_OBJECT is declared in this .cpp file, so its generated code comes in through
// the .moc include below, which has to stay after the class.
QTEST_MAIN(TestOnboardingFlow)
#include "tst_onboarding_flow.moc"

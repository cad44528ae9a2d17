// The first-run onboarding as a new student who picks the study-plan goal: the school level and its
// figures (also after going back to choose another), the subjects, the testimonials, the goal and
// its try-out through the plan's preview, the rating page, and the home page on today; a restart at
// the end keeps the student on the home page with the plan's test and sessions.
#include "onboarding_steps.h"

#include "services/database/sql.h"

#include <QTest>

using quillora::test::WalkApp;
using namespace quillora::test::onboarding_steps;

namespace {

int count(const WalkApp &app, const QString &query)
{
    return sql::scalar(app.db(), query).value_or(QVariant()).toInt();
}

} // namespace

class OnboardingStudyPlanWalk : public QObject {
    Q_OBJECT

private slots:
    void studyPlanGoalIntoTheDiary()
    {
        WalkApp::Options options;
        options.onboarded = false;
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("level_elementary")), qPrintable(seen(app)));
        app.settle();

        // The ring rests on its level's figure, and on the new one after going back.
        chooseLevel(app, QStringLiteral("elementary"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("72%")), qPrintable(seen(app)));
        app.tap(QStringLiteral("onboardingBack"));
        app.settle();
        chooseLevel(app, QStringLiteral("university"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("76%")), qPrintable(seen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("72%")), "the ring kept the figure of the level chosen before");
        next(app);

        // Subjects as they come, their figures, the testimonials.
        QVERIFY2(app.waitForName(QStringLiteral("subjectList")), qPrintable(seen(app)));
        next(app);
        next(app);
        QVERIFY2(app.waitForName(QStringLiteral("topReview")), qPrintable(seen(app)));
        app.settle();
        next(app);

        // The study-plan goal, its feature page, and its try-out: a plan for the first subject.
        chooseGoal(app, QStringLiteral("studyPlan"));
        next(app);
        QVERIFY2(app.waitForName(QStringLiteral("trialGenerate")), qPrintable(seen(app)));
        app.settle();
        app.tap(QStringLiteral("trialGenerate"));
        QVERIFY2(app.waitForText(QStringLiteral("Confirm Plan")), qPrintable(seen(app)));
        app.settle();
        app.tap(QStringLiteral("Confirm Plan"));
        QVERIFY2(app.waitForName(QStringLiteral("outcomeContinue")), qPrintable(seen(app)));
        app.settle();
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("Great job!")), qPrintable(seen(app)));
        const int sessions = count(app, QStringLiteral("SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL"));
        QVERIFY(sessions > 0);
        QCOMPARE(count(app, QStringLiteral("SELECT COUNT(*) FROM diary WHERE category = 'test' AND deletedAt IS NULL")), 1);
        app.tap(QStringLiteral("outcomeContinue"));

        // The rating page, declined; then home, on today.
        QVERIFY2(app.waitForName(QStringLiteral("rateLater")), qPrintable(seen(app)));
        app.settle();
        app.tap(QStringLiteral("rateLater"));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(seen(app)));
        app.settle();
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(seen(app)));
        QVERIFY(!app.byName(QStringLiteral("onboardingFlow")));

        // Everything is still there after a restart.
        app.restart();
        declineInvitations(app);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(seen(app)));
        app.settle();
        QVERIFY(!app.byName(QStringLiteral("onboardingFlow")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(seen(app)));
        QCOMPARE(count(app, QStringLiteral("SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL")), sessions);
        QCOMPARE(count(app, QStringLiteral("SELECT COUNT(*) FROM diary WHERE category = 'test' AND deletedAt IS NULL")), 1);
    }
};

QTEST_MAIN(OnboardingStudyPlanWalk)
#include "tst_onboarding_study_plan.moc"

/*
 * Brings an onboarding flow to a requested step by starting it and paging forward. If plain paging
 * does not get there, it moves to the goal picker, confirms a goal derived from the step key,
 * reports a trial outcome and pages on. Each stage continues from where the last one left the
 * flow, so their order matters.
 */
#include "pages/onboarding/review/onboarding_review_fixture.h"

#include "pages/onboarding/onboarding_flow_page.h"
#include "pages/onboarding/onboarding_step_models.h"
#include "utils/ui/ui_texts.h"

namespace {

bool advanceReviewTo(OnboardingFlowPageState *flow, const QString &key)
{
    // At most 24 page turns; a turn that leaves the index unchanged gives up at once, so an
    // unreachable key ends in false instead of an endless loop.
    for (int guard = 0; guard < 24 && flow->currentStepKey() != key; ++guard) {
        const int before = flow->currentIndex();
        flow->nextPage();
        if (flow->currentIndex() == before)
            return false;
    }
    return flow->currentStepKey() == key;
}

} // namespace

OnboardingReviewFixture::OnboardingReviewFixture(QObject *parent)
    : QObject(parent)
{
}

bool OnboardingReviewFixture::prepare(OnboardingFlowPageState *flow, const QString &stepKey)
{
    if (!flow)
        return false;
    flow->start();
    QList<Subject> defaults;
    for (const Subject &subject : Subject::getAllSubjectsForOnboarding(ui_texts::texts())) {
        if (SubjectsSelectionStepState::defaultSubjectIds().contains(subject.id))
            defaults.append(subject);
    }
    const bool beforeSubjects = stepKey == QLatin1String("school_level") || stepKey == QLatin1String("statistics")
        || stepKey == QLatin1String("subjects_selection");
    if (!beforeSubjects)
        flow->setSelectedSubjects(defaults);
    if (advanceReviewTo(flow, stepKey))
        return true;

    // Pages behind the goal picker: the goal that leads there, then the trial's outcome.
    QString goal = QStringLiteral("studyPlan");
    // This test has to come before the one for "ai": "trial_failed" contains those letters inside
    // "failed" and would otherwise get the "ai" goal. As it stands, it gets "tasks", then
    // trial_event, then trialFailed().
    if (stepKey.contains(QLatin1String("tasks")) || stepKey == QLatin1String("trial_event")
        || stepKey == QLatin1String("trial_skipped") || stepKey == QLatin1String("trial_failed"))
        goal = QStringLiteral("tasks");
    else if (stepKey.contains(QLatin1String("ai")))
        goal = QStringLiteral("ai");
    if (!advanceReviewTo(flow, QStringLiteral("goals_picker")))
        return false;
    flow->setGoals({goal});
    flow->goalConfirmed();
    if (advanceReviewTo(flow, stepKey))
        return true;

    const QString trial = goal == QLatin1String("tasks") ? QStringLiteral("trial_event") : QStringLiteral("trial_study_plan");
    if (!advanceReviewTo(flow, trial))
        return false;
    if (stepKey == QLatin1String("trial_failed"))
        flow->trialFailed();
    else if (stepKey == QLatin1String("trial_skipped"))
        flow->trialSkipped();
    else
        flow->trialCompleted();
    return advanceReviewTo(flow, stepKey);
}

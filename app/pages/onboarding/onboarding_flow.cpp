/*
 * Decides which onboarding steps appear, in what order, and which buttons each one shows. The
 * functions keep no state of their own, so the page state can call them again whenever an answer
 * changes. The list grows in stages: the initial steps end with the goals picker, the pages for
 * the chosen goals are appended to that, and the outcome pages are inserted behind the trial page.
 */
#include "pages/onboarding/onboarding_flow.h"

#include <array>
#include <utility>

namespace {

using OnbStep = OnboardingStepId;

// Both lookups read this one table, so a key and its step cannot drift apart. A new step needs a
// row here and a larger array size, or its key is empty. Keys are stored as progress, so a renamed
// key no longer matches one saved earlier. The row order does not set the page order.
const std::array<std::pair<OnboardingStepId, const char *>, 18> kOnboardingStepKeys = {{
    {OnbStep::schoolLevel, "school_level"},
    {OnbStep::statistics, "statistics"},
    {OnbStep::subjectsSelection, "subjects_selection"},
    {OnbStep::subjectStatistics, "subject_statistics"},
    {OnbStep::goalsPicker, "goals_picker"},
    {OnbStep::featureStudyPlan, "feature_study_plan"},
    {OnbStep::featureTasks, "feature_tasks"},
    {OnbStep::featureAI, "feature_ai"},
    {OnbStep::trialStudyPlan, "trial_study_plan"},
    {OnbStep::trialAI, "trial_ai"},
    {OnbStep::trialEvent, "trial_event"},
    {OnbStep::trialCompleted, "trial_completed"},
    {OnbStep::trialFailed, "trial_failed"},
    {OnbStep::trialSkipped, "trial_skipped"},
    {OnbStep::reviews, "reviews"},
    {OnbStep::rateApp, "rate_app"},
    {OnbStep::notificationPermission, "notification_permission"},
    {OnbStep::widgetSetup, "widget_setup"},
}};

} // namespace

QString onboardingStepKey(OnboardingStepId step)
{
    for (const auto &[id, key] : kOnboardingStepKeys) {
        if (id == step)
            return QString::fromLatin1(key);
    }
    return {};
}

std::optional<OnboardingStepId> onboardingStepFromKey(const QString &key)
{
    for (const auto &[id, name] : kOnboardingStepKeys) {
        if (key == QLatin1String(name))
            return id;
    }
    // Unknown text, including an empty string or different letter case, gives no step.
    return std::nullopt;
}

QString trialOutcomeName(TrialOutcome outcome)
{
    switch (outcome) {
    case TrialOutcome::completed:
        return QStringLiteral("completed");
    case TrialOutcome::failed:
        return QStringLiteral("failed");
    case TrialOutcome::skipped:
        return QStringLiteral("skipped");
    }
    return {};
}

bool isTrialStep(OnboardingStepId step)
{
    // buildStepsAfterTrial() finds its insertion point with this test; a trial step left out here
    // would get its outcome pages at the end of the list.
    return step == OnbStep::trialStudyPlan || step == OnbStep::trialAI || step == OnbStep::trialEvent;
}

QList<OnboardingStepId> buildInitialStepIds(bool isLegacyMigrated, const OnboardingNetwork &network)
{
    // A new user online gets six steps: school level, statistics, the two subject pages, reviews
    // and the goals picker. A legacy user who started offline gets three: school level, statistics
    // and the goals picker.
    QList<OnboardingStepId> steps = {OnbStep::schoolLevel, OnbStep::statistics};
    if (!isLegacyMigrated)
        steps << OnbStep::subjectsSelection << OnbStep::subjectStatistics;
    // Only a device that started without a connection leaves the reviews out.
    if (!network.startedOffline)
        steps << OnbStep::reviews;
    // The picker stays last because the goal pages are appended right behind it.
    steps << OnbStep::goalsPicker;
    return steps;
}

QList<OnboardingStepId> buildStepsAfterGoals(const QList<OnboardingStepId> &base, const QSet<OnboardingGoal> &goals,
                                             const OnboardingNetwork &network)
{
    QSet<OnboardingGoal> effective = goals;
    // The AI goal goes before the trial is resolved, so it cannot win the trial page on a device
    // that cannot use it. With AI and tasks chosen offline, only tasks is left to resolve.
    if (!network.online())
        effective.remove(OnboardingGoal::ai);

    QList<OnboardingStepId> steps = base;
    // These checks fix the page order; iterating over the QSet would give no stable order.
    if (effective.contains(OnboardingGoal::studyPlan))
        steps << OnbStep::featureStudyPlan;
    if (effective.contains(OnboardingGoal::tasks))
        steps << OnbStep::featureTasks;
    if (network.online() && effective.contains(OnboardingGoal::ai))
        steps << OnbStep::featureAI;
    if (const auto trial = resolveTrialGoal(effective)) {
        switch (*trial) {
        case OnboardingGoal::studyPlan:
            steps << OnbStep::trialStudyPlan;
            break;
        case OnboardingGoal::tasks:
            steps << OnbStep::trialEvent;
            break;
        case OnboardingGoal::ai:
            steps << OnbStep::trialAI;
            break;
        }
    }
    return steps;
}

QList<OnboardingStepId> buildStepsAfterTrial(QList<OnboardingStepId> steps, TrialOutcome outcome)
{
    // Old outcome pages go first, so a repeated trial replaces its result: trial_ai, trial_failed
    // becomes trial_ai, trial_completed, rate_app.
    steps.removeIf([](OnboardingStepId s) {
        return s == OnbStep::trialCompleted || s == OnbStep::trialFailed || s == OnbStep::trialSkipped || s == OnbStep::rateApp;
    });
    // Searched after the removal, which may have shifted the indexes. Without a trial page the
    // value stays at the end of the list.
    qsizetype at = steps.size();
    for (qsizetype i = 0; i < steps.size(); ++i) {
        if (isTrialStep(steps.at(i))) {
            at = i + 1;
            break;
        }
    }
    QList<OnboardingStepId> inserted;
    switch (outcome) {
    case TrialOutcome::completed:
        inserted = {OnbStep::trialCompleted, OnbStep::rateApp};
        break;
    case TrialOutcome::failed:
        inserted = {OnbStep::trialFailed};
        break;
    case TrialOutcome::skipped:
        inserted = {OnbStep::trialSkipped};
        break;
    }
    // The growing offset keeps the order: with at = 8, trialCompleted lands at 8 and rateApp at 9.
    // Inserting both at 8 would swap them.
    for (qsizetype i = 0; i < inserted.size(); ++i)
        steps.insert(at + i, inserted.at(i));
    return steps;
}

OnboardingButtons onboardingButtonsFor(OnboardingStepId step, const OnboardingData &answers)
{
    OnboardingButtons buttons;
    switch (step) {
    case OnbStep::schoolLevel:
        buttons.bottomEnabled = !answers.schoolLevel.isEmpty();
        break;
    case OnbStep::subjectsSelection:
        buttons.bottomEnabled = answers.hasSelectedSubjects();
        break;
    case OnbStep::trialStudyPlan:
    case OnbStep::trialAI:
    case OnbStep::trialEvent:
        // A trial page is left through its own outcome or the skip button, so the shared button is
        // hidden and disabled.
        buttons.skipShown = true;
        buttons.bottomShown = false;
        buttons.bottomEnabled = false;
        break;
    case OnbStep::rateApp:
        buttons.bottomShown = false;
        buttons.bottomEnabled = false;
        break;
    case OnbStep::goalsPicker:
    case OnbStep::trialCompleted:
    case OnbStep::trialFailed:
    case OnbStep::trialSkipped:
    case OnbStep::notificationPermission:
        buttons.bottomShown = false;
        break;
    default:
        break;
    }
    return buttons;
}

QString completedTrialOutcome(const OnboardingData &answers, const QList<OnboardingStepId> &steps)
{
    // Both flags can be set when a failed trial is repeated with success; the failure is then
    // still the one reported. A skip has no flag and is read from the step list.
    if (answers.trialFailed)
        return trialOutcomeName(TrialOutcome::failed);
    if (answers.trialCompleted)
        return trialOutcomeName(TrialOutcome::completed);
    if (steps.contains(OnbStep::trialSkipped))
        return trialOutcomeName(TrialOutcome::skipped);
    return QStringLiteral("none");
}

/*
 * Converts the wizard's goals to and from their names, puts sets of them into a fixed order and
 * copies the answers with some fields replaced. The goal lists are written out by hand, so a new
 * goal has to be added to the switch and to each list.
 */
#include "services/onboarding/onboarding_data.h"

QString onboardingGoalName(OnboardingGoal goal)
{
    switch (goal) {
    case OnboardingGoal::studyPlan:
        return QStringLiteral("studyPlan");
    case OnboardingGoal::tasks:
        return QStringLiteral("tasks");
    case OnboardingGoal::ai:
        return QStringLiteral("ai");
    }
    return {};
}

std::optional<OnboardingGoal> onboardingGoalFromName(const QString &name)
{
    // The match is exact and case-sensitive; an unknown or empty name gives no goal.
    for (OnboardingGoal goal : {OnboardingGoal::studyPlan, OnboardingGoal::tasks, OnboardingGoal::ai}) {
        if (onboardingGoalName(goal) == name)
            return goal;
    }
    return std::nullopt;
}

QList<OnboardingGoal> sortedGoals(const QSet<OnboardingGoal> &goals)
{
    QList<OnboardingGoal> sorted;
    for (OnboardingGoal goal : {OnboardingGoal::studyPlan, OnboardingGoal::tasks, OnboardingGoal::ai}) {
        if (goals.contains(goal))
            sorted.append(goal);
    }
    return sorted;
}

std::optional<OnboardingGoal> resolveTrialGoal(const QSet<OnboardingGoal> &goals)
{
    // This order differs from the one in sortedGoals: for {tasks, ai} the trial is ai, while the
    // sorted list starts with tasks.
    for (OnboardingGoal goal : {OnboardingGoal::studyPlan, OnboardingGoal::ai, OnboardingGoal::tasks}) {
        if (goals.contains(goal))
            return goal;
    }
    return std::nullopt;
}

OnboardingData OnboardingData::copyWith(std::optional<std::optional<QString>> userName,
                                        std::optional<QString> schoolLevel,
                                        std::optional<QList<Subject>> selectedSubjects,
                                        std::optional<QSet<OnboardingGoal>> selectedGoals,
                                        std::optional<bool> trialCompleted,
                                        std::optional<bool> trialFailed) const
{
    OnboardingData copy = *this;
    // The outer optional says whether to replace, the inner one is the new value: an outer
    // optional holding an empty inner one clears the name, while leaving the argument out keeps
    // it.
    if (userName)
        copy.userName = *userName;
    if (schoolLevel)
        copy.schoolLevel = *schoolLevel;
    if (selectedSubjects)
        copy.selectedSubjects = *selectedSubjects;
    if (selectedGoals)
        copy.selectedGoals = *selectedGoals;
    if (trialCompleted)
        copy.trialCompleted = *trialCompleted;
    if (trialFailed)
        copy.trialFailed = *trialFailed;
    return copy;
}

#pragma once

#include "classes/subject.h"

#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// What the student wants to get better at; the order is the priority order of the goal picker's
// cards and of the analytics list. The name is the analytics value.
enum class OnboardingGoal { studyPlan, tasks, ai };

inline size_t qHash(OnboardingGoal goal, size_t seed = 0) noexcept
{
    return ::qHash(int(goal), seed);
}

QString onboardingGoalName(OnboardingGoal goal);
std::optional<OnboardingGoal> onboardingGoalFromName(const QString &name);
// The goals in declaration order, so every listing of a set comes out the same.
QList<OnboardingGoal> sortedGoals(const QSet<OnboardingGoal> &goals);

// The goal whose trial the wizard offers: study plan before AI before tasks; none without goals.
std::optional<OnboardingGoal> resolveTrialGoal(const QSet<OnboardingGoal> &goals);

// The answers the first-run wizard collects. Only the name, the school level and `wantsAI` are
// kept between launches; the rest lives in memory until the onboarding is committed.
struct OnboardingData {
    std::optional<QString> userName;
    QString schoolLevel = QStringLiteral("high_school");
    QList<Subject> selectedSubjects;
    std::optional<bool> wantsAI;
    QSet<OnboardingGoal> selectedGoals;
    bool trialCompleted = false;
    bool trialFailed = false;

    bool hasSelectedSubjects() const { return !selectedSubjects.isEmpty(); }
    std::optional<OnboardingGoal> trialGoal() const { return resolveTrialGoal(selectedGoals); }

    // A copy with the given fields replaced; `wantsAI` is always kept.
    OnboardingData copyWith(std::optional<std::optional<QString>> userName = std::nullopt,
                            std::optional<QString> schoolLevel = std::nullopt,
                            std::optional<QList<Subject>> selectedSubjects = std::nullopt,
                            std::optional<QSet<OnboardingGoal>> selectedGoals = std::nullopt,
                            std::optional<bool> trialCompleted = std::nullopt,
                            std::optional<bool> trialFailed = std::nullopt) const;

    friend bool operator==(const OnboardingData &, const OnboardingData &) = default;
};

#pragma once

#include "services/onboarding/onboarding_data.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

// The pages of the first-run wizard. The key is what the saved progress and analytics use.
enum class OnboardingStepId {
    schoolLevel,
    statistics,
    subjectsSelection,
    subjectStatistics,
    goalsPicker,
    featureStudyPlan,
    featureTasks,
    featureAI,
    trialStudyPlan,
    trialAI,
    trialEvent,
    trialCompleted,
    trialFailed,
    trialSkipped,
    reviews,
    rateApp,
    notificationPermission,
    widgetSetup,
};

// How a trial page ended; the name is the analytics value.
enum class TrialOutcome { completed, failed, skipped };

QString onboardingStepKey(OnboardingStepId step);
std::optional<OnboardingStepId> onboardingStepFromKey(const QString &key);
QString trialOutcomeName(TrialOutcome outcome);
bool isTrialStep(OnboardingStepId step);

// What the device could reach at start: offline drops the reviews and the AI goal; restricted
// (the cloud unusable) drops the AI goal only.
struct OnboardingNetwork {
    bool startedOffline = false;
    bool restrictedMode = false;
    bool online() const { return !startedOffline && !restrictedMode; }
};

// The steps shown before a goal is picked. A legacy user (data of an earlier installation) skips
// the subject pages: the stored subjects stay.
QList<OnboardingStepId> buildInitialStepIds(bool isLegacyMigrated, const OnboardingNetwork &network);
// The base list, then a highlight page per goal and one trial page for the goal that wins.
QList<OnboardingStepId> buildStepsAfterGoals(const QList<OnboardingStepId> &base, const QSet<OnboardingGoal> &goals,
                                             const OnboardingNetwork &network);
// The list with earlier outcome pages removed and this outcome's pages placed right after the
// trial page (at the end when there is none).
QList<OnboardingStepId> buildStepsAfterTrial(QList<OnboardingStepId> steps, TrialOutcome outcome);

// The shared bottom button and the header's skip button on a step.
struct OnboardingButtons {
    bool bottomShown = true;
    bool bottomEnabled = true;
    bool skipShown = false;
};
OnboardingButtons onboardingButtonsFor(OnboardingStepId step, const OnboardingData &answers);

// The outcome reported when the onboarding is committed: failed before completed before skipped.
QString completedTrialOutcome(const OnboardingData &answers, const QList<OnboardingStepId> &steps);

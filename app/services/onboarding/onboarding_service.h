#pragma once

#include "services/onboarding/onboarding_data.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// What the first-run onboarding remembers between launches (the answers given so far, the step
// reached, the trial's success) and its final commit: the cloud account and its user record, the
// subject list, the answers in the preferences and the root profile. No operation throws:
// failures are logged and give false, none or the default. Preference work is synchronous.
class OnboardingService {
public:
    static inline const QString kOnboardingCompletedKey = QStringLiteral("onboarding_completed");
    static inline const QString kSyncedToCloudKey = QStringLiteral("is_synced_to_firestore");
    static inline const QString kUserNameKey = QStringLiteral("user_name");
    static inline const QString kSchoolLevelKey = QStringLiteral("school_level");
    static inline const QString kWantsAiKey = QStringLiteral("wants_ai");
    static inline const QString kSelectedSubjectIdsKey = QStringLiteral("selected_subject_ids");
    static inline const QString kCurrentStepKey = QStringLiteral("onboarding_current_step");
    static inline const QString kTrialCompletedKey = QStringLiteral("onboarding_trial_completed");
    // While the wizard runs: the subjects chosen so far (JSON records), and the mark that the
    // wizard began on a device without earlier data (the trial's own records do not make it one).
    static inline const QString kTemporarySubjectsKey = QStringLiteral("onboarding_selected_subjects");
    static inline const QString kStartedAsNewKey = QStringLiteral("onboarding_started_as_new");
    // The trial's diary events by id, with the wizard's id of their subject ("custom_<ms>" for a
    // subject of the student's own, which gets its row only when the onboarding completes).
    static inline const QString kTrialEventSubjectsKey = QStringLiteral("onboarding_trial_event_subjects");

    static OnboardingService &instance();

    // The local flag, else the signed-in account's cloud record; false without either.
    QCoro::Task<bool> hasCompletedOnboarding();
    // The signed-in account's id, signing in anonymously first when nobody is signed in.
    QCoro::Task<std::optional<QString>> ensureAuthenticated();
    // Uploads the answers of an onboarding that was completed offline.
    QCoro::Task<void> checkAndSyncOfflineData();
    // Writes the stored answers into the account's cloud record; true on success.
    QCoro::Task<bool> syncToFirestore();
    // The saved school level, trimmed; "other" when missing.
    QCoro::Task<QString> getSavedSchoolLevel();
    // Records the onboarding as done on this device only (after a sign-out), so that the next
    // start goes to the home page.
    QCoro::Task<void> markOnboardingCompletedLocally();

    // Commits the answers: the cloud record when an account can be had (a cloud failure only
    // leaves "is_synced_to_firestore" false for a later retry), the subject list (kept as it is
    // for a legacy user), the preferences and the root profile. False when the local part fails.
    QCoro::Task<bool> completeOnboarding(OnboardingData data, bool isLegacyMigrated);

    // The answers kept while the wizard runs: name, school level, the AI wish and the subjects
    // chosen so far. None when none of them was ever saved.
    std::optional<OnboardingData> getTemporaryData();
    void saveTemporaryData(const OnboardingData &data);

    // The wizard's progress: the key of the last step shown and whether the trial succeeded.
    void saveCurrentStep(const QString &stepKey);
    std::optional<QString> getSavedStep();
    void saveTrialCompleted();
    bool getTrialCompleted();
    void clearStepProgress();
    // The wizard began on a device without earlier data: records written since (the trial's)
    // belong to this onboarding, so a restart keeps treating the student as new.
    void markStartedAsNew();
    bool startedAsNew();

    // A trial stored this event with a subject chosen in the wizard: completing the onboarding
    // links it to the row stored for that subject.
    void rememberTrialEventSubject(qint64 eventId, const QString &subjectId);

    // The ids of the stored subjects, for a legacy user's record: a non-blank remote id, else the
    // row id; blanks dropped, first occurrence kept. Empty on any error.
    QStringList localSubjectIds();

private:
    OnboardingService() = default;
    // Gives every remembered trial event the stored row of its chosen subject (`storedIds` holds
    // the row of each of `chosen`, in order).
    static void linkTrialEvents(const QList<Subject> &chosen, const QList<qint64> &storedIds);
};

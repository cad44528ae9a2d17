#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// What the first-run onboarding remembers between launches, as far as the start-up, the gate page
// and the home page ask for it. No operation throws: failures are logged and give false, none or
// the default.
class OnboardingService {
public:
    static inline const QString kOnboardingCompletedKey = QStringLiteral("onboarding_completed");
    static inline const QString kSyncedToCloudKey = QStringLiteral("is_synced_to_firestore");
    static inline const QString kUserNameKey = QStringLiteral("user_name");
    static inline const QString kSchoolLevelKey = QStringLiteral("school_level");
    static inline const QString kWantsAiKey = QStringLiteral("wants_ai");
    static inline const QString kSelectedSubjectIdsKey = QStringLiteral("selected_subject_ids");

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

private:
    OnboardingService() = default;
};

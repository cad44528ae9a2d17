#pragma once

#include "models/student_profile.h"

// Makes sure an active student profile exists and is in use, creating the root profile on the
// first run after the onboarding.
class ProfileSetupService {
public:
    static inline const QString kProfilesInitializedKey = QStringLiteral("profiles_initialized_v1");

    static ProfileSetupService &instance();

    // A sign-in with replacement left pending by the end of the process is finished first
    // (AccountReplacement). With profiles registered: the active one (falling back to the root profile, then to the
    // first listed one) becomes active again and its database file is selected. Without: the
    // root profile is created from the onboarding's name and school level, made active, and
    // "school.db" selected. Database errors reach the caller.
    StudentProfile ensureRootProfile();

private:
    ProfileSetupService() = default;
};

#pragma once

#include "models/student_profile.h"

#include <optional>
#include <utility>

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
    // A registered active profile whose database file cannot be opened is not used: the main
    // profile (else the first other one that opens) becomes active instead, and
    // takeRefusedProfile() names the refused one until taken. When no profile's file opens, the
    // active one stays selected and, unless every refusal was a file of a newer version (which
    // the database notices tell), takeNoneOpened() says so until taken.
    StudentProfile ensureRootProfile();
    std::optional<StudentProfile> takeRefusedProfile() { return std::exchange(m_refusedAtStart, std::nullopt); }
    bool takeNoneOpened() { return std::exchange(m_noneOpened, false); }

private:
    ProfileSetupService() = default;

    std::optional<StudentProfile> m_refusedAtStart;
    bool m_noneOpened = false;
};

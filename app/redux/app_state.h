#pragma once

#include "models/student_profile.h"

#include <QString>
#include <QVariant>

#include <optional>
#include <variant>

// The application state: the app language and the active student profile. There is one state
// object per store; the reducers change it in place.
struct AppState {
    QString appLang = QStringLiteral("en");
    std::optional<StudentProfile> activeProfile;
};

enum class GeneralActions { setVersion, setAppLang };
enum class ProfileActions { setProfiles, setActiveProfile };
enum class RemoteActions { setMinVersion };
enum class UserActions { setUserData };

using ActionType = std::variant<GeneralActions, ProfileActions, RemoteActions, UserActions>;

// Anything dispatched to the store: a payload and a type of one of the four action enumerations.
struct Action {
    QVariant payload;
    ActionType type;
};

// Makes the language code the application language.
struct SetAppLang : Action {
    explicit SetAppLang(const QString &languageCode)
        : Action{languageCode, GeneralActions::setAppLang} {}
};

// Makes the profile the active one.
struct SetActiveProfile : Action {
    explicit SetActiveProfile(const StudentProfile &profile)
        : Action{QVariant::fromValue(profile), ProfileActions::setActiveProfile} {}
};

// Announces the profile list; the state keeps no list, so nothing changes.
struct SetProfiles : Action {
    explicit SetProfiles(const QList<StudentProfile> &profiles)
        : Action{QVariant::fromValue(profiles), ProfileActions::setProfiles} {}
};

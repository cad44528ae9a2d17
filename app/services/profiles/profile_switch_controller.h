#pragma once

#include "models/student_profile.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <stdexcept>

class AppStore;

// The target profile's database could not be opened (or its id names no file): nothing was
// switched, the previous profile is still active and shown.
class ProfileOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Moves the whole application from one student profile to another: the database service opens
// the new profile's file, the sync engine stops, the registry remembers the new active profile,
// the store announces it, the visible pages reload and sync starts again for the new profile's
// scope.
class ProfileSwitchController {
public:
    static ProfileSwitchController &instance();

    // Nothing happens when the target is already the store's active profile. The target's file is
    // opened first: when it cannot be, ProfileOpenError is thrown and nothing else happens (the
    // previous file stays the active one). Errors of the later steps up to the restart of sync
    // reach the caller; the widget refresh's are only logged.
    QCoro::Task<void> switchTo(StudentProfile target, AppStore &store);
    // Reloads what the screens show of the active profile, through what the screens installed
    // with setVisiblePagesReload (nothing when none is installed).
    static void reloadVisiblePages();
    // The screens' reload after a switch: the diary list, then the home page's tabs.
    static void setVisiblePagesReload(std::function<void()> reload);

private:
    ProfileSwitchController() = default;
};

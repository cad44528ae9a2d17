#pragma once

// PLACEHOLDER of the profile set-up gate until the profile pages are built: every profile counts
// as configured.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

class ProfileSetupGate {
public:
    // True once the active student profile is configured.
    static QCoro::Task<bool> ensure(QPointer<QObject> context);
};

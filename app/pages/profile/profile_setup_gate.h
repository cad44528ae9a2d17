#pragma once

#include "models/student_profile.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>

// Makes sure the active student profile is set up (its subjects and school periods) before the
// student fills it: a profile whose database already holds the student's data is only marked set
// up; any other runs the set-up wizard first.
class ProfileSetupGate {
public:
    // True when the caller may go on (always, once the wizard has run or was not needed).
    static QCoro::Task<bool> ensure(QPointer<QObject> context);
    // Whether the database holds data of the student's own: periods, events, grades or lessons
    // (not the empty default timetable), or a subject list that is not the untouched catalogue.
    // Errors count as no data.
    static bool alreadyConfigured(const QSqlDatabase &db);
    // Whether the account's copy of the profile says another device has set it up: asked of the
    // cloud, false when it cannot be reached (the set-up then runs, and only adds).
    static QCoro::Task<bool> setUpInTheAccount(StudentProfile profile);
};

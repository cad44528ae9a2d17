#pragma once

#include "classes/event_diary.h"
#include "services/ai/study_plan_service.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

// The shared middle step of every study-plan flow (manager, event sheet, onboarding trial): the
// loading page over the generator.
namespace StudyPlanFlow {

// Shows the loading page for the request's subject (its title), runs the generator and closes
// the page again, also when the generator fails (the failure is passed on).
QCoro::Task<QList<StudyPlanSession>> generateWithLoadingPage(QPointer<QObject> context, StudyPlanRequest request,
    QColor accentColor);

// The last step: stores the confirmed sessions in the diary and schedules their reminders (a
// scheduling failure is logged, the sessions stay). Returns the sessions with their local ids.
QCoro::Task<QList<EventDiary>> saveSessions(QList<EventDiary> sessions);

} // namespace StudyPlanFlow

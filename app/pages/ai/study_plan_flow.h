#pragma once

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

} // namespace StudyPlanFlow

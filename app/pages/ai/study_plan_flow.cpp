#include "pages/ai/study_plan_flow.h"

#include "pages/ai/study_plan_loading_page.h"

namespace StudyPlanFlow {

QCoro::Task<QList<StudyPlanSession>> generateWithLoadingPage(QPointer<QObject> context, StudyPlanRequest request,
    QColor accentColor)
{
    // The controller closes the page when it goes, whichever way this coroutine ends.
    const std::unique_ptr<StudyPlanLoadingController> loading
        = StudyPlanLoadingPage::push(context, accentColor, request.title);
    QList<StudyPlanSession> sessions = co_await StudyPlanService::instance().generatePlan(request);
    loading->dismiss();
    co_return sessions;
}

} // namespace StudyPlanFlow

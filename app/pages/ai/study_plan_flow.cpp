#include "pages/ai/study_plan_flow.h"

#include "pages/ai/study_plan_loading_page.h"
#include "services/database/local_database_service.h"
#include "services/notification/notification_service.h"

#include <QDebug>

#include <exception>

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

QCoro::Task<QList<EventDiary>> saveSessions(QList<EventDiary> sessions)
{
    const QList<qint64> ids = LocalDatabaseService::instance().saveStudyPlanSessions(sessions);
    for (int i = 0; i < sessions.size() && i < ids.size(); ++i)
        sessions[i].id = QString::number(ids.at(i));
    try {
        co_await NotificationService::instance().scheduleMultipleNotifications(sessions);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore programmazione promemoria:" << e.what();
    }
    co_return sessions;
}

} // namespace StudyPlanFlow

/*
 * Fills a separate database file with three study plans dated around today, and builds the preview
 * page's input from freshly computed sessions. Dates and stamps set here come from Clock, so the
 * plans keep their place relative to its current day. openPlans() rebuilds the file on each call:
 * it inserts the parent events first, because sessions refer to them by remote id, collects the
 * sessions of all three plans and saves them together at the end.
 */
#include "pages/ai/review/study_plan_review_fixture.h"

#include "classes/subject.h"
#include "pages/ai/study_plan_preview_page.h"
#include "platform/clock/clock.h"
#include "services/ai/study_plan_service.h"
#include "services/database/local_database_service.h"
#include "utils/ui/ui_texts.h"

#include <QDebug>
#include <QFile>

using quillora::platform::Clock;

namespace {

EventDiary reviewPlanEvent(const QString &category, const QString &subject, const QDateTime &date, const QString &title)
{
    EventDiary e;
    e.category = category;
    e.subjectId = subject;
    e.date = date;
    e.title = title;
    // One clock reading serves both stamps, so a new event has equal creation and update times.
    const CloudTimestamp stamp = CloudTimestamp::fromMillisecondsSinceEpoch(Clock::instance().nowMs());
    e.createdAt = stamp;
    e.updatedAt = stamp;
    return e;
}

} // namespace

StudyPlanReviewFixture::StudyPlanReviewFixture(QObject *parent) : QObject(parent) {}

QDateTime StudyPlanReviewFixture::dayFromToday(int days) const
{
    // Days are added to the date and the time is set afterwards, so the result stays at 09:00
    // across a daylight-saving change. Negative values give past days.
    return QDateTime(Clock::instance().now().date().addDays(days), QTime(9, 0));
}

void StudyPlanReviewFixture::openPlans()
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    // The file name must be switched before the remove below, or activeDbPath() would name the
    // database that was active until now and that one would be deleted. Closing also comes first,
    // because an open file may refuse deletion or live on behind its old handle.
    db.setActiveDbFile(kDbFileName);
    db.close();
    try {
        QFile::remove(db.activeDbPath());
        const AppLocalizations &texts = ui_texts::texts();
        const QString session = texts.studyPlanPreviewTitle();

        // A science test in six days, two of five sessions done.
        const EventDiary test = reviewPlanEvent(QStringLiteral("test"), QStringLiteral("science"), dayFromToday(6),
            texts.studyPlanManagerTestOf(Subject::getNameById(QStringLiteral("science"), &texts)));
        // The row id from the insert is turned into the remote id that linkedEventId holds, so the
        // test has to be inserted before its sessions are built.
        const QString testRemote = db.resolveEventRemoteId(QString::number(db.insertEvent(test)));
        QList<EventDiary> sessions;
        for (int i = 0; i < 5; ++i) {
            // Offsets run from -2 to 2: the two past sessions are done, and today's is the first
            // open one.
            EventDiary s = reviewPlanEvent(QStringLiteral("study_plan"), QStringLiteral("science"), dayFromToday(i - 2), session);
            s.linkedEventId = testRemote;
            s.duration = 40;
            s.done = i < 2;
            sessions << s;
        }

        // A history plan whose test was deleted; its oldest open session was yesterday.
        for (int i = 0; i < 3; ++i) {
            EventDiary s = reviewPlanEvent(QStringLiteral("study_plan"), QStringLiteral("history"), dayFromToday(i - 1), session);
            // No event inserted here gets this id, which leaves the sessions without a parent.
            s.linkedEventId = QStringLiteral("deleted-test");
            s.duration = 30;
            sessions << s;
        }

        // A finished maths plan.
        const EventDiary homework = reviewPlanEvent(QStringLiteral("homework"), QStringLiteral("math"), dayFromToday(-3),
            texts.studyPlanManagerTestOf(Subject::getNameById(QStringLiteral("math"), &texts)));
        const QString homeworkRemote = db.resolveEventRemoteId(QString::number(db.insertEvent(homework)));
        for (int i = 0; i < 2; ++i) {
            // Both sessions fall six and five days ago, before the homework's own date three days
            // ago.
            EventDiary s = reviewPlanEvent(QStringLiteral("study_plan"), QStringLiteral("math"), dayFromToday(i - 6), session);
            s.linkedEventId = homeworkRemote;
            s.duration = 45;
            s.done = true;
            sessions << s;
        }
        // Nothing is saved for the sessions until this call, so an exception further up leaves the
        // file without any of them.
        db.saveStudyPlanSessions(sessions);
    } catch (const std::exception &e) {
        qWarning() << "study plan review fixture not built:" << e.what();
    }
}

QVariant StudyPlanReviewFixture::previewInput() const
{
    StudyPlanRequest request;
    request.title = Subject::getNameById(QStringLiteral("science"), &ui_texts::texts());
    request.category = QStringLiteral("test");
    request.date = dayFromToday(10);
    request.descrizione = QStringLiteral("Cells and tissues, chapters 3-4");
    request.difficolta = 4;
    request.livelloAnsia = 3;
    request.schoolLevel = SchoolLevel::highSchool;
    StudyPlanPreviewInput input;
    // The input repeats the request's name, date and description, so the header data agrees with
    // the sessions computed from them.
    input.sessions = computeSlots(request);
    input.parentEventId = QStringLiteral("review-parent");
    input.subjectName = request.title;
    input.subjectId = QStringLiteral("science");
    input.accentColor = QColor::fromRgba(0xFFF44336);
    input.eventDate = request.date;
    input.description = request.descrizione;
    return QVariant::fromValue(input);
}

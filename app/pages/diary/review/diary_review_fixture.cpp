/*
 * Rebuilds a separate diary database each time the fixture is constructed and fills it with events
 * placed around the day the app's Clock reports. build() remembers the ids of two events, the
 * homework and the study session; eventFor and dateFor use them to read the current rows on each
 * call. An error while building is logged and not passed on, so the page can still open.
 */
#include "pages/diary/review/diary_review_fixture.h"

#include "pages/diary/add_event_page.h"
#include "pages/diary/diary_page.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"

#include <QDebug>
#include <QFile>

#include <exception>

using quillora::platform::Clock;

namespace {

CloudTimestamp stampOf(const QDateTime &at)
{
    return CloudTimestamp::fromMillisecondsSinceEpoch(at.toMSecsSinceEpoch());
}

// An empty subject leaves subjectId unset instead of storing an empty string. The title starts as
// the localized category name; callers wanting another one overwrite it afterwards.
EventDiary makeEvent(const QString &category, const QString &subject, const QDateTime &date, const QString &notes)
{
    EventDiary e;
    e.category = category;
    if (!subject.isEmpty())
        e.subjectId = subject;
    e.date = date;
    e.notes = notes;
    e.title = EventDiary::getCategoryTitle(LocalDatabaseService::l10n(), category);
    return e;
}

// Sets both flags and the time together, so an event is not marked as reminding without a moment
// to do so.
void remind(EventDiary &e, const QDateTime &at)
{
    e.scheduled = true;
    e.localNotificationActive = true;
    e.localNotification = stampOf(at);
}

} // namespace

DiaryReviewFixture::DiaryReviewFixture(QObject *parent) : QObject(parent)
{
    try {
        build();
    } catch (const std::exception &e) {
        qWarning().noquote() << "review fixture:" << e.what();
    }
}

QString DiaryReviewFixture::emptyDayIso() const
{
    // The week has events on days -1, 0, 1, 5 and 8 counted from today, so day 3 falls in a gap.
    // Moving an event there would break showEmptyDay.
    return Clock::instance().now().date().addDays(3).toString(Qt::ISODate);
}

void DiaryReviewFixture::build()
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    // The order matters: the review file becomes active first, so activeDbPath() names it and the
    // removal cannot hit the database used before. Closing comes before the removal so the file is
    // not deleted under an open connection.
    db.setActiveDbFile(kDbFileName);
    db.close();
    QFile::remove(db.activeDbPath());

    // Read once, so all events are counted from the same day even if midnight passes during the
    // build.
    const QDate today = Clock::instance().now().date();
    const QDateTime morning(today, QTime(8, 0));

    EventDiary homework = makeEvent(QStringLiteral("homework"), QStringLiteral("math"), morning,
        QStringLiteral("Exercises 4-9 on page 112, show every step"));
    remind(homework, QDateTime(today, QTime(18, 0)));
    homework.links = {EventLink{QStringLiteral("https://example.org/fractions"), QStringLiteral("Fractions worksheet")},
        EventLink{QStringLiteral("https://www.khanacademy.org/math/"), std::nullopt}};
    // Has to follow makeEvent, which has already put the plain category title here.
    homework.title = QStringLiteral("Homework - Math");
    m_editId = QString::number(db.insertEvent(homework));

    EventDiary test = makeEvent(QStringLiteral("test"), QStringLiteral("history"), morning.addSecs(3600),
        QStringLiteral("The French Revolution, chapters 3 and 4"));
    test.important = true;
    db.insertEvent(test);

    // 7200 seconds after 8:00 puts the event at 10:00, while its reminder is set for 7:30.
    EventDiary reminder = makeEvent(QStringLiteral("reminder"), QString(), morning.addSecs(7200),
        QStringLiteral("Bring the signed permission slip for the museum trip"));
    remind(reminder, QDateTime(today, QTime(7, 30)));
    db.insertEvent(reminder);

    EventDiary parent = makeEvent(QStringLiteral("test"), QStringLiteral("science"), QDateTime(today.addDays(5), QTime(9, 0)),
        QStringLiteral("Cells and tissues"));
    // The parent test is stored before the session because the session links to it by remote id,
    // which is looked up from the local id the insert returns.
    const QString parentRemote = db.resolveEventRemoteId(QString::number(db.insertEvent(parent)));

    EventDiary session = makeEvent(QStringLiteral("study_plan"), QStringLiteral("science"), morning.addSecs(10800), QString());
    session.title = QStringLiteral("Review the cell structure diagrams");
    session.linkedEventId = parentRemote;
    session.duration = 45;
    m_studyId = QString::number(db.insertEvent(session));

    EventDiary done = makeEvent(QStringLiteral("homework"), QStringLiteral("english"), QDateTime(today.addDays(1), QTime(8, 0)),
        QStringLiteral("Read chapter 5 of the novel"));
    done.done = true;
    db.insertEvent(done);
    db.insertEvent(makeEvent(QStringLiteral("homework"), QStringLiteral("geography"), QDateTime(today.addDays(-1), QTime(8, 0)),
        QStringLiteral("Map of the rivers of Europe")));
    db.insertEvent(makeEvent(QStringLiteral("test"), QStringLiteral("math"), QDateTime(today.addDays(8), QTime(9, 0)),
        QStringLiteral("Equations")));
}

void DiaryReviewFixture::showEmptyDay()
{
    // The ISO text is parsed back into a date and paired with local midnight.
    DiaryPage::openDate(QDateTime(QDate::fromString(emptyDayIso(), Qt::ISODate), QTime(0, 0)));
}

QVariant DiaryReviewFixture::eventFor(const QString &kind) const
{
    std::optional<EventDiary> edited;
    if (kind == QLatin1String("edit"))
        edited = LocalDatabaseService::instance().getEvent(m_editId);
    else if (kind == QLatin1String("study"))
        edited = LocalDatabaseService::instance().getEvent(m_studyId);
    // "new", like other kinds not tested above, leaves the optional empty and gives an invalid
    // variant; so does an id with no stored row. dateFor relies on that to fall back to today.
    return edited ? QVariant::fromValue(*edited) : QVariant();
}

QDateTime DiaryReviewFixture::dateFor(const QString &kind) const
{
    const QVariant edited = eventFor(kind);
    if (edited.isValid())
        return edited.value<EventDiary>().date;
    return QDateTime(Clock::instance().now().date(), QTime(0, 0));
}

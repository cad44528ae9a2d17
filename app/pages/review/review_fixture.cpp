/*
 * Fills a dedicated database file with a sample school year for review pages: an archived period
 * for last year, two semesters for this one, and a timetable holding the lessons of kWeek.
 * openSchoolWeek() does all the work through LocalDatabaseService and keeps the resulting ids and
 * one sample lesson in members, which the page reads afterwards. Names and grade system follow the
 * current language, and dates follow the app's Clock.
 */
#include "pages/review/review_fixture.h"

#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"
#include "utils/qml_values.h"
#include "models/grade_system_defaults.h"
#include "utils/school_year_calendar.h"

#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcReviewFixture, "quillora.review")

using quillora::platform::Clock;

ReviewFixture *ReviewFixture::instance()
{
    static ReviewFixture *single = new ReviewFixture();
    return single;
}

ReviewFixture *ReviewFixture::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the shared static object and delete it
    // while C++ code can still reach it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

namespace {

// One timetable cell as plain literals. Days count from 1 for Monday, and an empty text stands for
// a value that is not set.
struct Lesson {
    int day;
    int hour;
    qint64 subject;
    const char *start;
    const char *end;
    const char *room;
    const char *teacher;
};

// A week of a science high school: catalog subject ids (1 math, 2 italian, 3 history, 4 english,
// 5 science, 9 PE, 17 philosophy, 18 physics, 21 informatics, 22 latin).
const Lesson kWeek[] = {
    {1, 1, 1, "08:00", "09:00", "12B", "Prof. Conti"},
    {1, 2, 1, "09:00", "10:00", "12B", "Prof. Conti"},
    {1, 3, 2, "10:10", "11:00", "12B", "Prof. Ferri"},
    {1, 4, 4, "11:00", "12:00", "Lab 2", "Ms. Hill"},
    {1, 5, 18, "12:00", "13:00", "", ""},
    {2, 1, 22, "08:00", "09:00", "12B", ""},
    {2, 2, 5, "09:00", "10:00", "Lab 1", "Prof. Greco"},
    {2, 3, 3, "10:10", "11:00", "12B", "Prof. Ferri"},
    {2, 4, 9, "11:00", "12:00", "Gym", ""},
    {3, 1, 17, "08:00", "09:00", "12B", "Prof. Neri"},
    {3, 2, 1, "09:00", "10:00", "12B", "Prof. Conti"},
    {3, 3, 21, "10:10", "11:00", "Lab 3", ""},
    {3, 4, 2, "11:00", "12:00", "12B", "Prof. Ferri"},
    {4, 1, 4, "08:00", "09:00", "12B", "Ms. Hill"},
    {4, 2, 18, "09:00", "10:00", "Lab 1", ""},
    {4, 3, 22, "10:10", "11:00", "12B", ""},
    {4, 9, 9, "15:00", "16:30", "Gym", ""},
    {5, 1, 2, "08:00", "09:00", "12B", "Prof. Ferri"},
    {5, 2, 3, "09:00", "10:00", "12B", ""},
    {5, 3, 1, "10:10", "11:00", "12B", "Prof. Conti"},
    {5, 4, 5, "11:00", "12:00", "Lab 1", "Prof. Greco"},
    {6, 1, 17, "08:00", "09:00", "12B", ""},
    {6, 2, 21, "09:00", "10:00", "Lab 3", ""},
};

// Turns an empty literal into no value, so the cell is stored without a room or teacher instead of
// with a blank one.
std::optional<QString> textOrNone(const char *text)
{
    const QString value = QString::fromUtf8(text);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

void ReviewFixture::openSchoolWeek()
{
    auto &database = LocalDatabaseService::instance();
    // The fixture file is made active first, so that activeDbPath() below names this file and the
    // removal cannot hit the database that was active before. The connection is closed before its
    // file is deleted.
    database.setActiveDbFile(kFileName);
    database.close();
    try {
        // A fresh file on every opening: the pages show exactly the week built below.
        QFile::remove(database.activeDbPath());
        const AppLocalizations &texts = L10n::instance()->catalog();
        // Read once, so that all periods are worked out from the same instant.
        const QDateTime now = Clock::instance().now();
        const Locale locale = GradeSystemDefaults::effectiveLocale(texts.localeCode());
        const GradeSystem system = GradeSystemDefaults::defaultForLocale(locale);
        const SchoolYearCalendar calendar = SchoolYearCalendar::standard;

        // Last school year, archived.
        const auto lastYear = calendar.splitInto(1, now.addYears(-1));
        ScholasticPeriod old;
        // Gives a name ending like "2024/25": the full start year, then the end year's last two
        // digits, zero-padded so that 2005 shows as "05".
        old.name = texts.onboardingPeriodSingleYear() + QStringLiteral(" %1/%2")
                       .arg(lastYear.first().first.date().year())
                       .arg(lastYear.first().second.date().year() % 100, 2, 10, QLatin1Char('0'));
        old.from = lastYear.first().first;
        old.to = lastYear.first().second;
        old.gradeSystem = system;
        const qint64 oldId = database.insertScholasticPeriod(old);
        database.archiveScholasticPeriod(oldId);

        const auto semesters = calendar.splitInto(2, now);
        // Stays 0 when today falls in neither semester, and "currentPeriodId" then carries that 0.
        qint64 currentId = 0;
        for (int i = 0; i < semesters.size(); ++i) {
            ScholasticPeriod period;
            period.name = texts.onboardingPeriodQuadrimester(i + 1);
            period.from = semesters.at(i).first;
            period.to = semesters.at(i).second;
            period.gradeSystem = system;
            const qint64 id = database.insertScholasticPeriod(period);
            // Whole dates are compared, both ends included, so the time of day does not matter on
            // a semester's first or last day.
            if (now.date() >= period.from.date() && now.date() <= period.to.date())
                currentId = id;
        }

        Timetable timetable;
        timetable.title = texts.scheduleDefaultTitle();
        timetable.active = true;
        const qint64 timetableId = database.insertTimetable(timetable);
        for (const Lesson &lesson : kWeek) {
            TimetableHour cell;
            cell.timetableId = timetableId;
            cell.day = lesson.day;
            cell.hour = lesson.hour;
            cell.subjectId = lesson.subject;
            cell.startTime = textOrNone(lesson.start);
            cell.endTime = textOrNone(lesson.end);
            cell.classroom = textOrNone(lesson.room);
            cell.teacher = textOrNone(lesson.teacher);
            // Rooms such as "Lab 2" mark a practice lesson; "12B", "Gym" or no room at all do not.
            cell.practice = cell.classroom && cell.classroom->startsWith(QStringLiteral("Lab"));
            database.insertOrUpdateTimetableHour(cell);
            // Taken once the cell is complete: the science lesson in Lab 1 that sampleLesson()
            // hands out.
            if (lesson.day == 2 && lesson.hour == 2)
                m_sampleLesson = cell.toMap();
        }
        // Ids cross QML as text.
        m_ids = {{QStringLiteral("currentPeriodId"), qml_values::idText(currentId)},
            {QStringLiteral("timetableId"), qml_values::idText(timetableId)}};
    } catch (const std::exception &e) {
        // The exception stops here, so a caller carries on without being told that the week is
        // missing or partial.
        qCWarning(lcReviewFixture) << "review fixture not built:" << e.what();
    }
}

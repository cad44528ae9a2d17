/*
 * Fills a database file of its own with sample periods and grades and makes it the active one of
 * LocalDatabaseService. load() switches the file first and then picks the data by name; the
 * helpers write to whatever database is active, so they must run after that switch. Dates are
 * offsets from the Clock's today, which keeps the period from -75 to 45 days current whenever the
 * fixture is loaded. mathDetail() reads back what load() stored.
 */
#include "pages/grades/review/grades_review_fixture.h"

#include "l10n_qml.h"
#include "pages/grades/grade_detail_sheet_model.h"
#include "platform/clock/clock.h"
#include "services/database/local_database_service.h"
#include "services/database/subject_catalog_matcher.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcGradesReview, "quillora.grades.review")

using quillora::platform::Clock;

namespace {

// Seed ids of the catalog subjects.
constexpr qint64 kMath = 1;
constexpr qint64 kItalian = 2;
constexpr qint64 kHistory = 3;
constexpr qint64 kEnglish = 4;
constexpr qint64 kScience = 5;
constexpr qint64 kGeography = 6;

QDate today()
{
    return Clock::instance().now().date();
}

// Offsets are days from today, negative for the past: -75 and 45 give a period that began 75 days
// ago and ends in 45. Both ends are stored as the start of their day.
qint64 addPeriod(const QString &name, int fromDays, int toDays, GradeSystem scale)
{
    ScholasticPeriod period;
    period.name = name;
    period.from = today().addDays(fromDays).startOfDay();
    period.to = today().addDays(toDays).startOfDay();
    period.gradeSystem = scale;
    return LocalDatabaseService::instance().insertScholasticPeriod(period);
}

void addVote(qint64 subject, double value, int daysAgo, const QString &category, qint64 weight = 10,
    bool counts = true, const QString &notes = QString())
{
    Vote vote;
    vote.subjectId = subject;
    vote.vote = value;
    vote.date = QDateTime(today().addDays(-daysAgo), QTime(9, 0));
    vote.category = category;
    vote.weight = weight;
    vote.countsInAverage = counts;
    // Empty notes are left unset instead of being stored as an empty text.
    if (!notes.isEmpty())
        vote.notes = notes;
    LocalDatabaseService::instance().insertVote(vote);
}

const QString kWritten = QStringLiteral("scritto");
const QString kOral = QStringLiteral("orale");
const QString kPractical = QStringLiteral("pratico");

// The first period ends 76 days ago and the second starts 75 days ago, so they meet without
// overlapping. The subjects cover different cards: History has the low marks 5 and 4.5, English
// mixes a counting and a non-counting grade, Science has only a non-counting one, and Geography
// has no grade in the current period.
void fillPage()
{
    addPeriod(QStringLiteral("1° quadrimestre"), -200, -76, GradeSystem::decimal10);
    addPeriod(QStringLiteral("2° quadrimestre"), -75, 45, GradeSystem::decimal10);
    addVote(kMath, 7, 40, kWritten);
    addVote(kMath, 8, 12, kOral, 20);
    addVote(kItalian, 8.5, 35, kWritten);
    addVote(kItalian, 9, 20, kOral);
    addVote(kItalian, 7.75, 5, kWritten);
    addVote(kHistory, 5, 30, kOral);
    addVote(kHistory, 4.5, 9, kWritten);
    addVote(kEnglish, 6.5, 25, kWritten);
    addVote(kEnglish, 7, 3, kOral, 10, false);
    addVote(kScience, 6, 15, kPractical, 10, false);
    addVote(kGeography, 8, 120, kOral); // in the first period only
}

// The count must lie between 0 and 8, as load() ensures, because the loop starts at row 8 - count.
// A count of 3 takes rows 5 to 7, the grades 7.5, 8.75 and 9; 0 adds none.
void fillDetail(int count)
{
    addPeriod(QStringLiteral("2° quadrimestre"), -75, 45, GradeSystem::decimal10);
    struct Row {
        double value;
        int daysAgo;
        const QString &category;
        qint64 weight;
        bool counts;
        const char *notes;
    };
    // Ordered from oldest to newest, which the loop below relies on. The oldest is 60 days back,
    // still inside the period that began 75 days ago.
    const Row rows[] = {
        {6.5, 60, kWritten, 10, true, "Equazioni di secondo grado"},
        {7.25, 52, kOral, 10, true, ""},
        {5.75, 45, kWritten, 15, true, ""},
        {7, 38, kPractical, 10, false, "Laboratorio"},
        {8, 30, kWritten, 20, true, ""},
        {7.5, 21, kOral, 10, true, "Interrogazione sui limiti"},
        {8.75, 12, kWritten, 10, true, ""},
        {9, 4, kOral, 5, true, ""},
    };
    // The newest grades of the list, so that one and three grades are recent ones.
    for (int i = 8 - count; i < 8; ++i) {
        const Row &r = rows[i];
        addVote(kMath, r.value, r.daysAgo, r.category, r.weight, r.counts, QString::fromUtf8(r.notes));
    }
}

} // namespace

GradesReviewFixture::GradesReviewFixture(QObject *parent)
    : QObject(parent)
{
}

bool GradesReviewFixture::load(const QString &name)
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    try {
        // The order matters: the old connection is closed before the switch, and the switch comes
        // before the removal, because activeDbPath() must already name the fixture's file or
        // another database would be deleted.
        db.close();
        db.setActiveDbFile(QStringLiteral("review_grades.db"));
        QFile::remove(db.activeDbPath());
        db.database();
        // A name that matches no branch still returns true, with no periods or grades added.
        if (name == QLatin1String("page")) {
            fillPage();
        } else if (name == QLatin1String("empty")) {
            addPeriod(QStringLiteral("2° quadrimestre"), -75, 45, GradeSystem::decimal10);
        } else if (name.startsWith(QLatin1String("add-"))) {
            // Drops the four characters of "add-", so "add-letters" passes "letters".
            addPeriod(QStringLiteral("2° quadrimestre"), -75, 45, GradeSystem::fromString(name.mid(4)));
        } else if (name.startsWith(QLatin1String("detail-"))) {
            // "detail-3" gives 3 and "detail-20" is clamped to 8. Text that is not a number
            // becomes 0, a period without grades.
            fillDetail(std::clamp(name.mid(7).toInt(), 0, 8));
        }
        return true;
    } catch (const std::exception &e) {
        qCWarning(lcGradesReview).noquote() << QStringLiteral("Dati di prova non creati: ") + QString::fromUtf8(e.what());
        return false;
    }
}

QVariantMap GradesReviewFixture::mathDetail() const
{
    LocalDatabaseService &db = LocalDatabaseService::instance();
    try {
        const auto period = db.getCurrentScholasticPeriod();
        const auto subject = db.getSubject(kMath);
        const QString stored = subject ? subject->value(QStringLiteral("subject")).toString() : QString();
        const QString name = localizedSubjectName(L10n::instance()->catalog(), stored, QStringLiteral("math"));
        // The fixed red stands in when the subject row is not found.
        const QColor color = QColor::fromRgba(QRgb(subject ? subject->value(QStringLiteral("color")).toLongLong() : 0xFFE53935));
        // Without a current period the sheet gets a default-built GradeSystem and no period id. An
        // exception gives an empty map instead.
        return GradeDetailBottomSheet::properties(period ? period->gradeSystem : GradeSystem(), period ? period->id : std::nullopt,
            color, kMath, name, QStringLiteral("math"));
    } catch (const std::exception &e) {
        qCWarning(lcGradesReview).noquote() << QStringLiteral("Dati di prova non letti: ") + QString::fromUtf8(e.what());
        return {};
    }
}

/*
 * Turns a dated event into a list of study sessions and converts sessions to and from JSON.
 * Control starts in generatePlan, which puts the stored school level into the request and hands it
 * to computeSlots. That function collects the eligible days before the event, derives the session
 * count from school level, difficulty and anxiety, takes the order of types from planTypes, then
 * gives each session a day and a length. The constant tables are indexed directly by enum value,
 * so their order and the enums' order must change together.
 */
#include "services/ai/study_plan_service.h"

#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "services/widgets/ordered_json.h"

#include <QDebug>
#include <QJsonValue>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

using quillora::platform::Clock;
using quillora::platform::Preferences;

namespace {

// baseSessions is the session count at an average rating of 5, before it is limited to the
// available days; durationFactor scales the base minutes of each type.
struct LevelTable {
    int baseSessions;
    double durationFactor;
};

// Indexed by SchoolLevel.
constexpr std::array<LevelTable, 5> kLevels{{{4, 0.5}, {5, 0.75}, {7, 1.0}, {8, 1.5}, {6, 0.9}}};

// Indexed by StudySessionType.
constexpr std::array<int, 7> kBaseMinutes{40, 40, 45, 45, 40, 25, 0};

// These names are also the "tipo" values in the JSON, so after a rename, sessions saved under the
// old name would load as teoriaBase.
const std::array<const char *, 7> kTypeNames{"teoriaBase", "teoriaApprofondimento", "eserciziBase",
    "eserciziAvanzati", "simulazione", "ripassoLeggero", "buffer"};

// The middle of a plan cycles through these.
constexpr std::array<StudySessionType, 4> kMiddleCycle{StudySessionType::eserciziBase,
    StudySessionType::teoriaApprofondimento, StudySessionType::eserciziAvanzati, StudySessionType::simulazione};

// Nearest integer, halves away from zero.
int roundHalfAway(double value)
{
    return int(std::round(value));
}

// Expects a count of at least 1 and then returns exactly that many types, ending with
// ripassoLeggero.
QList<StudySessionType> planTypes(int count)
{
    if (count == 1)
        return {StudySessionType::ripassoLeggero};
    if (count == 2)
        return {StudySessionType::teoriaBase, StudySessionType::ripassoLeggero};
    QList<StudySessionType> middle;
    for (int k = 0; k < count - 2; ++k)
        middle << kMiddleCycle[std::size_t(k % 4)];
    // Sorting by enum value groups equal types. For a count of 5 the cycle gives eserciziBase,
    // teoriaApprofondimento, eserciziAvanzati, and the sort moves teoriaApprofondimento to the
    // front.
    std::stable_sort(middle.begin(), middle.end(), [](StudySessionType a, StudySessionType b) { return int(a) < int(b); });
    QList<StudySessionType> types{StudySessionType::teoriaBase};
    types << middle;
    types << StudySessionType::ripassoLeggero;
    return types;
}

// Length multiplier made of two straight lines that meet at 1.0 for an average of 3: it falls to
// 0.85 at 1 and rises to 1.25 at 5.
double intensity(double average)
{
    if (average < 3)
        return (average - 1) * 0.075 + 0.85;
    if (average > 3)
        return (average - 3) * 0.125 + 1.0;
    return 1.0;
}

} // namespace

SchoolLevel schoolLevelFromString(const QString &text)
{
    const QString t = text.toLower().trimmed();
    const auto holdsAny = [&t](std::initializer_list<const char *> parts) {
        return std::any_of(parts.begin(), parts.end(), [&t](const char *p) { return t.contains(QLatin1String(p)); });
    };
    // The first match wins, so the order of these tests decides for text that holds parts of
    // several levels. The parts must be lower case, as t is.
    if (holdsAny({"element", "prim"}))
        return SchoolLevel::elementary;
    if (holdsAny({"middl", "media", "second"}))
        return SchoolLevel::middle;
    if (holdsAny({"high", "liceo", "superi", "istitut"}))
        return SchoolLevel::highSchool;
    if (holdsAny({"univ", "accad", "politecc", "college"}))
        return SchoolLevel::university;
    return SchoolLevel::other;
}

QString studySessionTypeName(StudySessionType type)
{
    return QString::fromLatin1(kTypeNames[std::size_t(type)]);
}

std::optional<StudySessionType> studySessionTypeFromName(const QString &name)
{
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        if (name == QLatin1String(kTypeNames[i]))
            return StudySessionType(i);
    return std::nullopt;
}

QList<StudySessionType> allStudySessionTypes()
{
    QList<StudySessionType> out;
    for (std::size_t i = 0; i < kTypeNames.size(); ++i)
        out << StudySessionType(i);
    return out;
}

StudyPlanSession StudyPlanSession::copyWith(const Changes &changes) const
{
    StudyPlanSession s = *this;
    if (changes.date)
        s.date = *changes.date;
    if (changes.durataMinuti)
        s.durataMinuti = *changes.durataMinuti;
    if (changes.titolo)
        s.titolo = *changes.titolo;
    if (changes.type)
        s.type = *changes.type;
    return s;
}

QJsonObject StudyPlanSession::toJson() const
{
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("titolo"), titolo},
        {QStringLiteral("tipo"), studySessionTypeName(type)}, {QStringLiteral("nota"), nota},
        {QStringLiteral("durata_minuti"), durataMinuti},
        {QStringLiteral("data"), date.date().toString(QStringLiteral("yyyy-MM-dd"))}};
}

QByteArray StudyPlanSession::toJsonText() const
{
    // QJsonObject keeps its keys sorted, so the order comes from the list below; a member added to
    // toJson has to be added there too, or this text lacks it.
    const QJsonObject json = toJson();
    OrderedJsonObject out;
    for (const char *key : {"id", "titolo", "tipo", "nota", "durata_minuti", "data"})
        out.add(QString::fromLatin1(key), json.value(QLatin1String(key)));
    return out.toJson();
}

StudyPlanSession StudyPlanSession::fromJson(const QJsonObject &json)
{
    StudyPlanSession s;
    s.id = json.value(QStringLiteral("id")).toString();
    s.titolo = json.value(QStringLiteral("titolo")).toString();
    s.type = studySessionTypeFromName(json.value(QStringLiteral("tipo")).toString()).value_or(StudySessionType::teoriaBase);
    s.nota = json.value(QStringLiteral("nota")).toString();
    s.durataMinuti = json.value(QStringLiteral("durata_minuti")).toInt();
    // Only the first ten characters are read, so a full ISO timestamp works as well as a plain
    // day. A missing or malformed day leaves the date null.
    const QDate day = QDate::fromString(json.value(QStringLiteral("data")).toString().left(10), QStringLiteral("yyyy-MM-dd"));
    s.date = day.isValid() ? day.startOfDay() : QDateTime();
    return s;
}

QList<StudyPlanSession> computeSlots(const StudyPlanRequest &request)
{
    const QDate today = Clock::instance().now().date();
    const qint64 dayCount = today.daysTo(request.date.date());
    if (dayCount < 1 && !request.includiOggi)
        return {};

    QList<QDate> candidates;
    // Stops the day before the event, so the event's own day gets no session. For an event
    // tomorrow the range is just today with includiOggi, and empty without it.
    for (qint64 i = request.includiOggi ? 0 : 1; i <= dayCount - 1; ++i) {
        const QDate day = today.addDays(i);
        if (request.saltaWeekend && day.dayOfWeek() >= Qt::Saturday)
            continue;
        candidates << day;
    }
    const int n = int(candidates.size());
    if (n == 0)
        return {};

    const double d = request.difficolta.value_or(3);
    const double a = request.livelloAnsia.value_or(3);
    const double average = (d + a) / 2;
    const LevelTable &level = kLevels[std::size_t(request.schoolLevel)];
    // Maps an average of 1 to 5 onto 0.2 to 1.0. For highSchool at average 3, f is 0.6 and 7 * 0.6
    // = 4.2 gives 4 sessions, or fewer when there are fewer days.
    const double f = ((average - 1) / 4) * 0.8 + 0.2;
    const int total = std::clamp(roundHalfAway(level.baseSessions * f), 1, n);
    const QList<StudySessionType> types = planTypes(total);
    const double m = intensity(average);

    const QString idPrefix = QStringLiteral("auto_%1_").arg(Clock::instance().nowMs());
    QList<StudyPlanSession> sessions;
    for (int i = 0; i < total; ++i) {
        // Spreads the sessions evenly from first to last candidate: 4 sessions over 10 days take
        // slots 0, 3, 6 and 9. As total never exceeds n, the step is at least 1 and no two
        // sessions share a day. A single session takes the last day, which also avoids a division
        // by zero.
        const int slot = total == 1 ? n - 1 : roundHalfAway(double(i) * (n - 1) / (total - 1));
        const StudySessionType type = types.at(i);
        const int x = roundHalfAway(kBaseMinutes[std::size_t(type)] * level.durationFactor);
        const int y = roundHalfAway(x * m);
        StudyPlanSession session;
        session.id = idPrefix + QString::number(i);
        session.date = candidates.at(slot).startOfDay();
        session.type = type;
        session.nota = request.descrizione;
        // Rounds to steps of five minutes, with a floor of 10. For highSchool eserciziBase at
        // average 4, 45 * 1.125 = 50.625 becomes 51, then 50.
        session.durataMinuti = std::max(10, 5 * roundHalfAway(y / 5.0));
        sessions << session;
    }
    return sessions;
}

StudyPlanService &StudyPlanService::instance()
{
    static StudyPlanService service;
    return service;
}

SchoolLevel StudyPlanService::storedSchoolLevel()
{
    // A preference that cannot be read must not stop the plan, so the failure is logged and the
    // level falls back to other.
    try {
        const Preferences &prefs = Preferences::instance();
        if (!prefs.contains(QStringLiteral("school_level")))
            return SchoolLevel::other;
        return schoolLevelFromString(prefs.getString(QStringLiteral("school_level")));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore lettura livello scolastico:" << e.what();
        return SchoolLevel::other;
    }
}

QCoro::Task<QList<StudyPlanSession>> StudyPlanService::generatePlan(StudyPlanRequest request)
{
    request.schoolLevel = storedSchoolLevel();
    co_return computeSlots(request);
}

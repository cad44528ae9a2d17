#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The student's school level, in the order the generator indexes its tables by.
enum class SchoolLevel { elementary, middle, highSchool, university, other };

// The kinds of study session, in the order sessions of a plan are sorted by.
enum class StudySessionType {
    teoriaBase,
    teoriaApprofondimento,
    eserciziBase,
    eserciziAvanzati,
    simulazione,
    ripassoLeggero,
    buffer, // a spare slot a student may add; never generated
};

// Maps a stored school level (a level code or free text in Italian or English) by the substrings
// it holds; anything unrecognised is `other`.
SchoolLevel schoolLevelFromString(const QString &text);

// The enumeration's value name ("eserciziBase") and back; an unknown name gives none.
QString studySessionTypeName(StudySessionType type);
std::optional<StudySessionType> studySessionTypeFromName(const QString &name);
// Every session type, in enumeration order.
QList<StudySessionType> allStudySessionTypes();

// What a plan is asked for: the dated event and the student's options.
struct StudyPlanRequest {
    QString title;
    QString category;
    QDateTime date;
    QString descrizione;
    std::optional<int> livelloAnsia;
    std::optional<int> difficolta;
    bool saltaWeekend = false;
    bool includiOggi = false;
    SchoolLevel schoolLevel = SchoolLevel::other;
};

// One planned study session.
struct StudyPlanSession {
    QString id;
    QDateTime date; // local midnight of the session's day
    StudySessionType type = StudySessionType::teoriaBase;
    QString titolo;
    QString nota;
    int durataMinuti = 0;

    struct Changes {
        std::optional<QDateTime> date;
        std::optional<int> durataMinuti;
        std::optional<QString> titolo;
        std::optional<StudySessionType> type;
    };
    // Replaces the given fields; id and nota are always kept.
    StudyPlanSession copyWith(const Changes &changes) const;

    QJsonObject toJson() const;
    // The same members as compact text, in the order "id", "titolo", "tipo", "nota",
    // "durata_minuti", "data".
    QByteArray toJsonText() const;
    static StudyPlanSession fromJson(const QJsonObject &json);

    bool operator==(const StudyPlanSession &) const = default;
};

// Spreads the sessions of a plan over the days before the event, in day order. Pure apart from
// the clock, which gives "today" and the session ids.
QList<StudyPlanSession> computeSlots(const StudyPlanRequest &request);

// The study-plan generator. It runs on the device: the level the caller passes is replaced by the
// one stored in the preferences.
class StudyPlanService {
public:
    static StudyPlanService &instance();

    QCoro::Task<QList<StudyPlanSession>> generatePlan(StudyPlanRequest request);
    // The stored "school_level", mapped; `other` when absent or unreadable.
    static SchoolLevel storedSchoolLevel();

private:
    StudyPlanService() = default;
};

#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The student data that review pages show: a school week built in code in its own database file
// of the review run's own temporary folder, so a screenshot never touches (or depends on) the student's files.
class ReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static ReviewFixture *instance();
    static ReviewFixture *create(QQmlEngine *, QJSEngine *);

    static inline const QString kFileName = QStringLiteral("review_school_week.db");

    // Makes a fresh fixture file the active database: the default subjects, this school year's two
    // semesters (the current one active) plus last year's archived one, and a timetable with a
    // week of lessons, one of them at the 9th hour.
    Q_INVOKABLE void openSchoolWeek();
    // Ids of the stored fixture: "currentPeriodId", "timetableId".
    Q_INVOKABLE QVariantMap ids() const { return m_ids; }
    // A lesson of the fixture week (Tuesday, 2nd hour) as the lesson sheet receives it.
    Q_INVOKABLE QVariantMap sampleLesson() const { return m_sampleLesson; }

private:
    ReviewFixture() = default;
    QVariantMap m_ids;
    QVariantMap m_sampleLesson;
};

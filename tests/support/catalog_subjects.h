#pragma once

// Subjects and profiles as the sync tests of several devices name them: a catalogue subject as a
// set-up chooses it, its name, a subject's id by name in a device's database, and a lesson a
// student enters under a subject.

#include "app_localizations.h"
#include "classes/subject.h"
#include "classes/timetable.h"
#include "services/database/local_database_service.h"
#include "services/database/sql.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace quillora::test {

// The account's first profile, and a second one a test adds.
inline const QString kRoot = QStringLiteral("root");
inline const QString kLuca = QStringLiteral("p_1700000000001");

// A subject of the catalogue as a set-up chooses it; empty for an unknown key.
inline QVariantMap chosen(const QString &key)
{
    for (const Subject &subject : Subject::getDefaultSubjects(&AppLocalizations::forLanguage(QStringLiteral("en")))) {
        if (subject.id == key)
            return subject.toMap();
    }
    return {};
}

inline QList<QVariantMap> chosen(const QStringList &keys)
{
    QList<QVariantMap> rows;
    for (const QString &key : keys)
        rows.append(chosen(key));
    return rows;
}

inline QString nameOf(const QString &key)
{
    return chosen(key).value("subject").toString();
}

// The id of the subject with that name in a database, deleted or not; -1 when there is none.
inline qint64 subjectNamed(const QSqlDatabase &db, const QString &name)
{
    return sql::scalar(db, "SELECT id FROM subjects WHERE subject = ?", {name}).value_or(QVariant(-1)).toLongLong();
}

// A lesson of the subject on that day and hour of a new active timetable; gives the timetable's id.
inline qint64 addLesson(LocalDatabaseService &store, qint64 subjectId, const QString &timetable, int day, int hour)
{
    Timetable week;
    week.title = timetable;
    week.active = true;
    TimetableHour lesson;
    lesson.timetableId = store.insertTimetable(week);
    lesson.day = day;
    lesson.hour = hour;
    lesson.subjectId = subjectId;
    store.insertOrUpdateTimetableHour(lesson);
    return lesson.timetableId;
}

} // namespace quillora::test

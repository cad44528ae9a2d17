#pragma once

// Subjects and profiles as the sync tests of several devices name them: a catalogue subject as a
// set-up chooses it, its name, and a subject's id by name in a device's database.

#include "app_localizations.h"
#include "classes/subject.h"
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

} // namespace quillora::test

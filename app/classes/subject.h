#pragma once

#include "models/cloud_timestamp.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class AppLocalizations;

// A school subject. A stored subject's id is its decimal row id, a catalog subject's id its catalog
// key ("math"), and a subject not stored yet has the id "temp".
struct Subject {
    QString id;
    QString name;      // row column "subject"
    qint64 color = 0;  // 32-bit ARGB, never negative
    qint64 weight = 1;
    std::optional<QString> iconName;
    CloudTimestamp createdAt;
    CloudTimestamp updatedAt;

    // Reads a `subjects` row: "subject" (text) and "color" (integer) are required; a missing id
    // reads as "null", a missing weight as 1, missing times as the current moment.
    static Subject fromMap(const QVariantMap &row);
    // Row form: no "id" for "temp", a null "id" for a catalog key; times in milliseconds.
    QVariantMap toMap() const;
    // JSON form; the times as CloudTimestamp values.
    QVariantMap toJson() const;
    static Subject fromJson(const QVariantMap &json);

    // The catalog is the given one, else the device language's. Catalog subjects carry their
    // catalog key as id, the catalog colour, weight 1 and one shared creation moment.
    static QList<Subject> getDefaultSubjects(const AppLocalizations *catalog = nullptr);
    // The catalog subjects sorted by name in plain code-unit order (upper case before lower case).
    static QList<Subject> getAllSubjectsForOnboarding(const AppLocalizations &catalog);
    static std::optional<Subject> getSubjectById(const QString &id, const AppLocalizations *catalog = nullptr);
    // The catalog subject's name, or the empty text.
    static QString getNameById(const QString &id, const AppLocalizations *catalog = nullptr);
    // The catalog colour, or grey 0xFF9E9E9E for none or an id outside the catalog.
    static qint64 getColorById(const std::optional<QString> &id);
    // The name of a catalog key in the given catalog, else in the given language ("pt_BR" works),
    // else in the device language; a key outside the catalog is returned as it is.
    static QString localizedDefaultSubjectName(const QString &key, const AppLocalizations *catalog = nullptr,
                                               const QString &languageCode = {});

    friend bool operator==(const Subject &, const Subject &) = default;
};

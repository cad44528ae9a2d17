/*
 * Builds subjects from two sources: stored rows or JSON, and the subject catalog, whose names come
 * from an AppLocalizations object. Lookups of a whole subject or its name build the full default
 * list and search it, while the colour and the localized name go straight to the catalog entry by
 * key. An id can therefore be a row number, a catalog key or "temp", and toMap decides from its
 * text what goes into the row.
 */
#include "classes/subject.h"

#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "utils/value_readers.h"

#include <algorithm>

namespace {

// Held in 64 bits: as a signed 32-bit number the same colour would be negative.
constexpr qint64 kGrey = 0xFF9E9E9E;

// Each call takes its own current moment, so a row missing both times can get two slightly
// different ones.
CloudTimestamp timestampOrNow(const QVariantMap &row, const QString &key)
{
    if (const auto ms = record_values::optionalInt(row, key))
        return CloudTimestamp::fromMillisecondsSinceEpoch(*ms);
    return CloudTimestamp::now();
}

} // namespace

Subject Subject::fromMap(const QVariantMap &row)
{
    Subject s;
    s.id = record_values::toText(row.value(QStringLiteral("id"))); // "null" for a row without id
    s.name = record_values::requireText(row, QStringLiteral("subject"));
    // Keeps the low 32 bits, so a colour stored as a signed number becomes positive: -6381922
    // reads as 0xFF9E9E9E.
    s.color = record_values::requireInt(row, QStringLiteral("color")) & 0xFFFFFFFF;
    s.weight = record_values::optionalInt(row, QStringLiteral("weight")).value_or(1);
    s.iconName = record_values::optionalText(row, QStringLiteral("iconName"));
    s.createdAt = timestampOrNow(row, QStringLiteral("createdAt"));
    s.updatedAt = timestampOrNow(row, QStringLiteral("updatedAt"));
    return s;
}

QVariantMap Subject::toMap() const
{
    QVariantMap row;
    // The text "null" that fromMap gives a row without id is no number either, so it is written
    // back as a null.
    if (id != QLatin1String("temp")) {
        // Only a decimal row id goes into the column; a catalog key leaves it null.
        row.insert(QStringLiteral("id"), record_values::nullable(record_values::tryParseInt(id)));
    }
    row.insert(QStringLiteral("subject"), name);
    row.insert(QStringLiteral("color"), color & 0xFFFFFFFF);
    row.insert(QStringLiteral("weight"), weight);
    row.insert(QStringLiteral("iconName"), record_values::nullable(iconName));
    row.insert(QStringLiteral("createdAt"), createdAt.millisecondsSinceEpoch());
    row.insert(QStringLiteral("updatedAt"), updatedAt.millisecondsSinceEpoch());
    return row;
}

QVariantMap Subject::toJson() const
{
    // The name is under "name" here but under "subject" in the row, and the id stays text, "temp"
    // included.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("color"), color & 0xFFFFFFFF},
        {QStringLiteral("weight"), weight},
        {QStringLiteral("iconName"), record_values::nullable(iconName)},
        {QStringLiteral("createdAt"), QVariant::fromValue(createdAt)},
        {QStringLiteral("updatedAt"), QVariant::fromValue(updatedAt)},
    };
}

Subject Subject::fromJson(const QVariantMap &json)
{
    Subject s;
    s.id = record_values::toText(json.value(QStringLiteral("id")));
    s.name = record_values::requireText(json, QStringLiteral("name"));
    s.color = record_values::requireInt(json, QStringLiteral("color")) & 0xFFFFFFFF;
    s.weight = record_values::optionalInt(json, QStringLiteral("weight")).value_or(1);
    s.iconName = record_values::optionalText(json, QStringLiteral("iconName"));
    // The current moment is taken even when the key holds a time, and is then dropped.
    s.createdAt = record_values::optionalTimestamp(json, QStringLiteral("createdAt")).value_or(CloudTimestamp::now());
    s.updatedAt = record_values::optionalTimestamp(json, QStringLiteral("updatedAt")).value_or(CloudTimestamp::now());
    return s;
}

QList<Subject> Subject::getDefaultSubjects(const AppLocalizations *catalog)
{
    const AppLocalizations &names = SubjectCatalog::catalogFor(catalog);
    // Taken once before the loop, so the subjects of one call share it for both times; another
    // call gives other times, and its subjects can compare unequal to these.
    const CloudTimestamp now = CloudTimestamp::now();
    QList<Subject> subjects;
    // The values follow the member order of Subject. Colour and weight are both qint64, so
    // swapping those members would still compile but mix them up. The message member is a pointer
    // to a catalog method, called here on the chosen language.
    for (const SubjectCatalogEntry &entry : SubjectCatalog::entries())
        subjects.append({entry.key, (names.*entry.message)(), entry.catalogColor, 1, entry.iconName, now, now});
    return subjects;
}

QList<Subject> Subject::getAllSubjectsForOnboarding(const AppLocalizations &catalog)
{
    QList<Subject> subjects = getDefaultSubjects(&catalog);
    // Sorts by the translated name, so the order changes with the language. Accented capitals come
    // after Z: "Économie" follows "Zoologie".
    std::stable_sort(subjects.begin(), subjects.end(),
                     [](const Subject &a, const Subject &b) { return a.name < b.name; });
    return subjects;
}

std::optional<Subject> Subject::getSubjectById(const QString &id, const AppLocalizations *catalog)
{
    // Compares ids as exact text against catalog keys alone; subjects stored in the database are
    // not searched.
    for (const Subject &subject : getDefaultSubjects(catalog)) {
        if (subject.id == id)
            return subject;
    }
    return std::nullopt;
}

QString Subject::getNameById(const QString &id, const AppLocalizations *catalog)
{
    const auto subject = getSubjectById(id, catalog);
    // An unknown id gives an empty text here, while localizedDefaultSubjectName hands back the
    // key.
    return subject ? subject->name : QString();
}

qint64 Subject::getColorById(const std::optional<QString> &id)
{
    if (!id)
        return kGrey;
    // Needs no language and builds no list; byKey gives a null pointer for a key outside the
    // catalog.
    const SubjectCatalogEntry *entry = SubjectCatalog::byKey(*id);
    return entry ? entry->catalogColor : kGrey;
}

QString Subject::localizedDefaultSubjectName(const QString &key, const AppLocalizations *catalog,
                                             const QString &languageCode)
{
    // The key is checked before a language is chosen, so an unknown key returns without touching
    // any AppLocalizations.
    const SubjectCatalogEntry *entry = SubjectCatalog::byKey(key);
    if (!entry)
        return key;
    const AppLocalizations &names = SubjectCatalog::catalogFor(catalog, languageCode);
    return (names.*entry->message)();
}

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

class AppLocalizations;

// Recognises one of the 25 catalog subjects in a name a user typed, in any of the sixteen catalog
// languages ("Matemáticas", "mathématiques ", "Storia dell arte").
class SubjectCatalogMatcher {
public:
    SubjectCatalogMatcher() = delete;

    // Lower-cased, trimmed, accents folded ("é" -> "e", "ß" -> "ss"), every character that is not
    // a letter or digit turned into a blank, runs of blanks collapsed. May be empty.
    static QString normalize(const QString &text);
    // The catalog key whose name (in any catalog language) or alias the name matches.
    static std::optional<QString> idForName(const QString &name);

private:
    static const QHash<QString, QString> &index();
};

// The catalog key of a subject: the stable id when it is a catalog key, else the key its name
// matches, else none.
std::optional<QString> subjectCatalogIdFor(const QString &name, const std::optional<QString> &stableId = std::nullopt);

// The name to show for a subject: a catalog subject's name in the given catalog's language (the
// stored name when that is empty); any other subject's stored name unchanged.
QString localizedSubjectName(const AppLocalizations &catalog, const QString &name,
    const std::optional<QString> &stableId = std::nullopt);

// The letter a subject's avatar shows: the first character (a whole grapheme) of the name,
// upper-cased; after the Arabic article "ال" when the name starts with it, so Arabic subjects do not
// all show "ا". Empty for an empty name.
QString subjectAvatarLetter(const QString &name);

// Names and opaque colours of subject rows, keyed by each row's stable id (else its id).
struct SubjectDisplayMaps {
    QHash<QString, QString> nameById;
    QHash<QString, qint64> colorById; // ARGB with alpha 0xFF
};

SubjectDisplayMaps buildSubjectDisplayMaps(const QList<QVariantMap> &rows);

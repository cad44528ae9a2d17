#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

class AppLocalizations;

// One of the 25 standard school subjects. The seed id is the `subjects` row id a new profile
// database gives it; the key is its stable id everywhere else ("math", "italian", ...).
struct SubjectCatalogEntry {
    int seedId;
    QString key;
    QString iconName;
    qint64 seedColor;     // colour of the seeded row (ARGB)
    qint64 catalogColor;  // colour of the in-memory catalog subject (ARGB)
    QString (AppLocalizations::*message)() const; // the subject's name in a catalog language
};

// The fixed catalog of standard subjects, in catalog order, and the mapping between a subject's
// stable id (catalog key or decimal row id) and its integer row id.
class SubjectCatalog {
public:
    SubjectCatalog() = delete;

    static const QList<SubjectCatalogEntry> &entries();
    static const SubjectCatalogEntry *byKey(QStringView key);
    static const SubjectCatalogEntry *bySeedId(qint64 id);

    // Stable id of a stored subject id: none for none; the catalog key for the whole numbers 1 to
    // 25; otherwise the id written as text (a text id keeps its text, even "7").
    static std::optional<QString> idToString(const QVariant &id);
    // Row id of a stable id: none for none; the text trimmed, then a whole number gives itself and
    // a catalog key its seed id; anything else none.
    static std::optional<qint64> idToInt(const std::optional<QString> &stableId);

    // The catalog to use for subject names: the given one; else the catalog of the given language
    // code ("pt_BR" and "pt-BR" give Portuguese); else the device language's. Languages without a
    // catalog get English.
    static const AppLocalizations &catalogFor(const AppLocalizations *catalog, const QString &languageCode = {});
};

#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Reads the message files of the catalog (one JSON object per language: key -> template with
// {p1}, {p2} ... placeholders; the English file also declares each key's parameters) and writes
// the C++ sources of the catalog classes.
namespace l10ngen {

struct Param {
    QString name;
    bool isInt = false;
    bool unused = false; // declared by the method but not shown by the text
    // A name the student gave a record (an event's title, a subject, a period): set in its own
    // direction in every language, so a Latin name in Arabic or an Arabic name in English reads
    // whole, its punctuation kept with it.
    bool isolated = false;
};

struct Key {
    QString name;
    QList<Param> params;
    QString aliasOf; // when set, the key answers with that key's text in every language
};

struct Catalog {
    QStringList languages;              // in lookup order
    QList<Key> keys;                    // sorted by name
    QHash<QString, QHash<QString, QString>> texts; // language -> key -> template
};

// The sixteen languages of the app, in lookup order.
QStringList appLanguages();

// Reads <dir>/<lang>.json for every language; the reference language "en" declares the keys.
// On any problem returns false and fills errors with lines "<lang>: <key>: <reason>".
bool loadCatalog(const QString &dir, const QStringList &languages, Catalog *catalog, QStringList *errors);

// Writes app_localizations.h/.cpp, app_localizations_<lang>.cpp and l10n_qml.h/.cpp into outDir,
// touching only files whose content changed.
bool writeSources(const Catalog &catalog, const QString &outDir, QString *error);

// The name of a key's member in code: the key itself, or with a trailing underscore when the key
// is a C++ or JavaScript keyword ("delete" -> "delete_").
QString codeName(const QString &key);

// The placeholder numbers a template uses, in order of appearance ({p2} before {p1} is fine).
QList<int> placeholders(const QString &text);

} // namespace l10ngen

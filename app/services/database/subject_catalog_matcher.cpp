/*
 * Maps a subject name, typed or stored in one of the catalog languages, to its catalog key, and
 * turns a key back into a name in the reader's language. Index keys, aliases and the looked-up
 * name all pass through normalize(), so a match is an exact comparison of normalized texts. The
 * index is built once, on the first lookup whose name is not empty after normalizing, and does not
 * change afterwards. The avatar letter and the display maps work on plain names and rows and do
 * not touch the catalog.
 */
#include "services/database/subject_catalog_matcher.h"

#include "app_localizations.h"
#include "classes/subject.h"
#include "models/subject_catalog.h"
#include "utils/value_readers.h"

#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Accented and ligature letters folded to plain Latin letters (applied after lower-casing).
const QHash<char32_t, QString> &foldingTable()
{
    // Built on first use, then only read. A replacement may be longer than the letter it stands
    // for: "ß" gives "ss".
    static const QHash<char32_t, QString> table = [] {
        const struct {
            const char *replacement;
            const char16_t *characters;
        } rows[] = {
            {"a", u"àáâãäåāăą"}, {"e", u"èéêëēėę"}, {"i", u"ìíîïīįı"}, {"o", u"òóôõöøō"},
            {"u", u"ùúûüūů"}, {"c", u"çćč"}, {"n", u"ñń"}, {"s", u"şșšś"}, {"t", u"ţț"},
            {"y", u"ýÿ"}, {"z", u"žźż"}, {"g", u"ğ"}, {"l", u"ł"}, {"ss", u"ß"}, {"ae", u"æ"},
            {"oe", u"œ"},
        };
        QHash<char32_t, QString> out;
        for (const auto &row : rows) {
            // Split into code points because normalize() looks up whole code points, not UTF-16
            // units.
            const QString characters = QString::fromUtf16(row.characters);
            for (const char32_t c : characters.toUcs4())
                out.insert(c, QString::fromLatin1(row.replacement));
        }
        return out;
    }();
    return table;
}

// Names that are not catalog texts but clearly mean a catalog subject.
const struct {
    // Written as a person would type it; index() normalizes it, so "storia dell'arte" is stored as
    // "storia dell arte".
    const char16_t *name;
    const char *key;
} kAliases[] = {
    {u"storia dell'arte", "art"},
    {u"storia dellarte", "art"},
    {u"disegno e storia dell'arte", "art"},
    {u"arte e immagine", "art"},
    {u"art history", "art"},
    {u"history of art", "art"},
    {u"greco antico", "greek"},
    {u"ancient greek", "greek"},
    {u"diritto ed economia", "law"},
    {u"diritto e economia", "law"},
    {u"grammatica", "italian"},
    {u"analisi grammaticale", "italian"},
    {u"analisi logica", "italian"},
};

// The catalog languages in the order the index is built.
const char *const kIndexLanguages[] = {"ar", "de", "en", "es", "fr", "hi", "id", "it", "ja", "ko", "nl", "pt", "ro",
    "ru", "tr", "zh"};

bool hasLetterOrDigit(const QString &text)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [](uint c) { return QChar::isLetterOrNumber(char32_t(c)); });
}

} // namespace

QString SubjectCatalogMatcher::normalize(const QString &text)
{
    const QString lowered = text.toLower().trimmed();
    const auto &folding = foldingTable();
    QString out;
    out.reserve(lowered.size());
    for (const uint codePoint : lowered.toUcs4()) {
        const char32_t c = codePoint;
        const auto folded = folding.constFind(c);
        const QString piece = folded != folding.cend() ? *folded : QString::fromUcs4(&c, 1);
        // Other characters leave a blank instead of vanishing, so that words stay apart:
        // "Dell'Arte" gives "dell arte", not "dellarte". Blanks at the ends or in a row disappear
        // in simplified().
        if (hasLetterOrDigit(piece))
            out += piece;
        else
            out += QLatin1Char(' ');
    }
    return out.simplified();
}

const QHash<QString, QString> &SubjectCatalogMatcher::index()
{
    static const QHash<QString, QString> built = [] {
        QHash<QString, QString> index;
        QSet<QString> ambiguous;
        for (const char *language : kIndexLanguages) {
            const AppLocalizations &catalog = AppLocalizations::forLanguage(QString::fromLatin1(language));
            for (const SubjectCatalogEntry &entry : SubjectCatalog::entries()) {
                const QString name = normalize(Subject::localizedDefaultSubjectName(entry.key, &catalog));
                if (name.isEmpty())
                    continue;
                // The same text under the same key in another language is no conflict; only a
                // different key makes it ambiguous. The removal waits until the loops have ended,
                // since a text removed at once would be inserted again by a later language.
                const auto found = index.constFind(name);
                if (found == index.cend())
                    index.insert(name, entry.key);
                else if (*found != entry.key)
                    ambiguous.insert(name);
            }
        }
        // A text that two subjects share in different languages names neither.
        for (const QString &name : ambiguous)
            index.remove(name);
        // Aliases come after the catalog names and never replace one: where both have the same
        // text, the catalog name's key stays.
        for (const auto &alias : kAliases) {
            const QString name = normalize(QString::fromUtf16(alias.name));
            if (!index.contains(name))
                index.insert(name, QString::fromLatin1(alias.key));
        }
        return index;
    }();
    return built;
}

std::optional<QString> SubjectCatalogMatcher::idForName(const QString &name)
{
    const QString normalized = normalize(name);
    if (normalized.isEmpty())
        return std::nullopt;
    // Whole names only: a name that merely contains a catalog name finds nothing.
    const auto found = index().constFind(normalized);
    if (found == index().cend())
        return std::nullopt;
    return *found;
}

std::optional<QString> subjectCatalogIdFor(const QString &name, const std::optional<QString> &stableId)
{
    // A stable id that is a catalog key wins without a look at the name, even when the name
    // matches another subject.
    if (stableId && SubjectCatalog::byKey(*stableId))
        return stableId;
    return SubjectCatalogMatcher::idForName(name);
}

namespace {

// Whether `name` is the catalog subject `key`'s name in one of the catalog languages.
bool isCatalogNameOf(const QString &key, const QString &name)
{
    const QString normalized = SubjectCatalogMatcher::normalize(name);
    if (normalized.isEmpty())
        return false;
    // Compares with this one key's names instead of asking the index, which drops texts shared by
    // two subjects. With the key already known, such a text is not ambiguous.
    for (const char *language : kIndexLanguages) {
        const QString text = Subject::getNameById(key, &AppLocalizations::forLanguage(QString::fromLatin1(language)));
        if (SubjectCatalogMatcher::normalize(text) == normalized)
            return true;
    }
    return false;
}

} // namespace

QString localizedSubjectName(const AppLocalizations &catalog, const QString &name, const std::optional<QString> &stableId)
{
    // A catalog subject's name, in whichever catalog language it was stored, reads in the
    // reader's language. A name the student gave a catalog subject is the student's: it shows as
    // stored, under the catalog subject's id too.
    std::optional<QString> key;
    // A blank name under a catalog id also gets the catalog name. In the other cases the name
    // alone decides, and one that fits no catalog text or alias is returned as stored.
    if (stableId && SubjectCatalog::byKey(*stableId) && (name.trimmed().isEmpty() || isCatalogNameOf(*stableId, name)))
        key = stableId;
    else
        key = SubjectCatalogMatcher::idForName(name);
    if (!key)
        return name;
    const QString localized = Subject::getNameById(*key, &catalog);
    return localized.isEmpty() ? name : localized;
}

QString subjectAvatarLetter(const QString &name)
{
    QString text = name;
    // "ال" is the article most Arabic subject names begin with ("الرياضيات", "التاريخ"); it is
    // skipped only when a word of at least two letters follows it.
    static const QString article = QStringLiteral("\u0627\u0644");
    // The size check must come first, as it keeps both at() calls inside the text. "الرياضيات"
    // goes on as "رياضيات" and yields "ر"; the bare article is left whole.
    if (text.startsWith(article) && text.size() >= article.size() + 2 && text.at(article.size()).isLetter()
        && text.at(article.size() + 1).isLetter())
        text.remove(0, article.size());
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    // The finder answers -1 when it has no further boundary; one UTF-16 unit is taken then.
    const qsizetype end = graphemes.toNextBoundary();
    const QString first = text.left(end > 0 ? end : 1);
    // A letter whose capital is two letters ("ß" -> "SS") stays as it is.
    const QString upper = first.toUpper();
    return upper.size() == first.size() ? upper : first;
}

SubjectDisplayMaps buildSubjectDisplayMaps(const QList<QVariantMap> &rows)
{
    SubjectDisplayMaps maps;
    for (const QVariantMap &row : rows) {
        const QVariant stableId = row.value(QStringLiteral("stableId"));
        const QVariant id = row.value(QStringLiteral("id"));
        // Only a null stable id falls back to the row's id. One that is blank after trimming
        // leaves the key empty, and the row is skipped.
        const QVariant keyValue = !record_values::isNull(stableId) ? stableId : id;
        const QString key = record_values::isNull(keyValue) ? QString() : record_values::toText(keyValue).trimmed();
        if (key.isEmpty())
            continue;
        const QVariant subject = row.value(QStringLiteral("subject"));
        const QString name = record_values::isNull(subject) ? QString() : record_values::toText(subject).trimmed();
        // Name and colour are stored independently, so a key may be in just one of the maps. A
        // later row with the same key replaces the earlier value.
        if (!name.isEmpty())
            maps.nameById.insert(key, name);
        const QVariant color = row.value(QStringLiteral("color"));
        // Keeps the low 24 bits and sets alpha to 0xFF: 0x336699 becomes 0xFF336699, and -1
        // becomes 0xFFFFFFFF. Such values exceed a signed 32-bit integer, hence the 64-bit map.
        if (record_values::isInteger(color))
            maps.colorById.insert(key, (color.toLongLong() & 0xFFFFFF) | 0xFF000000LL);
    }
    return maps;
}

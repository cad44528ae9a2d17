/*
 * Keeps the standard subjects in one constant table and translates between their keys and row ids.
 * Both directions rest on the same rows: a number finds its row by position, a key by a search
 * from the top. Ids outside the table pass through as plain numbers or their text, so subjects
 * that are not in the catalog can use the same two conversions. The last method picks the language
 * in which a row's name is read.
 */
#include "models/subject_catalog.h"

#include "app_localizations.h"
#include "platform/device/device_environment.h"
#include "utils/value_readers.h"

const QList<SubjectCatalogEntry> &SubjectCatalog::entries()
{
    using L = AppLocalizations;
    // Seed ids must run from 1 without gaps in list order, because bySeedId() uses them as
    // positions. Names are kept as pointers to methods and not as texts, so the table is built
    // once and serves whatever language the caller picks.
    static const QList<SubjectCatalogEntry> table = {
        {1, QStringLiteral("math"), QStringLiteral("calculate"), 0xFFE53935, 0xFFD32F2F, &L::defaultSubjectMath},
        {2, QStringLiteral("italian"), QStringLiteral("menu_book"), 0xFF43A047, 0xFF2E7D32, &L::languageItalian},
        {3, QStringLiteral("history"), QStringLiteral("history_edu"), 0xFFFB8C00, 0xFF0097A7, &L::defaultSubjectHistory},
        {4, QStringLiteral("english"), QStringLiteral("language"), 0xFF1E88E5, 0xFFFFA000, &L::languageEnglish},
        {5, QStringLiteral("science"), QStringLiteral("science"), 0xFF8E24AA, 0xFF7B1FA2, &L::defaultSubjectScience},
        {6, QStringLiteral("geography"), QStringLiteral("public"), 0xFF00ACC1, 0xFF0288D1, &L::defaultSubjectGeography},
        {7, QStringLiteral("art"), QStringLiteral("palette"), 0xFFD81B60, 0xFFC2185B, &L::defaultSubjectArt},
        {8, QStringLiteral("music"), QStringLiteral("music_note"), 0xFF5E35B1, 0xFF512DA8, &L::defaultSubjectMusic},
        {9, QStringLiteral("pe"), QStringLiteral("sports_soccer"), 0xFF6D4C41, 0xFFE64A19, &L::defaultSubjectPe},
        {10, QStringLiteral("tech"), QStringLiteral("computer"), 0xFF546E7A, 0xFF455A64, &L::defaultSubjectTech},
        {11, QStringLiteral("biology"), QStringLiteral("biotech"), 0xFF689F38, 0xFF689F38, &L::defaultSubjectBiology},
        {12, QStringLiteral("chemistry"), QStringLiteral("science"), 0xFF303F9F, 0xFF303F9F, &L::defaultSubjectChemistry},
        {13, QStringLiteral("law"), QStringLiteral("gavel"), 0xFFF57C00, 0xFFF57C00, &L::defaultSubjectLaw},
        {14, QStringLiteral("economy"), QStringLiteral("attach_money"), 0xFF388E3C, 0xFF388E3C, &L::defaultSubjectEconomy},
        {15, QStringLiteral("electronics"), QStringLiteral("electrical_services"), 0xFF1976D2, 0xFF1976D2, &L::defaultSubjectElectronics},
        {16, QStringLiteral("electrotechnics"), QStringLiteral("flash_on"), 0xFFFBC02D, 0xFFFBC02D, &L::defaultSubjectElectrotechnics},
        {17, QStringLiteral("philosophy"), QStringLiteral("psychology"), 0xFF1B5E20, 0xFF1B5E20, &L::defaultSubjectPhilosophy},
        {18, QStringLiteral("physics"), QStringLiteral("functions"), 0xFF00796B, 0xFF00796B, &L::defaultSubjectPhysics},
        {19, QStringLiteral("french"), QStringLiteral("translate"), 0xFFC2185B, 0xFFC2185B, &L::languageFrench},
        {20, QStringLiteral("greek"), QStringLiteral("account_balance"), 0xFF5D4037, 0xFF5D4037, &L::defaultSubjectGreek},
        {21, QStringLiteral("informatics"), QStringLiteral("computer"), 0xFF0097A7, 0xFF0097A7, &L::defaultSubjectInformatics},
        {22, QStringLiteral("latin"), QStringLiteral("history_edu"), 0xFF4E342E, 0xFF4E342E, &L::defaultSubjectLatin},
        {23, QStringLiteral("portuguese"), QStringLiteral("translate"), 0xFFAFB42B, 0xFFAFB42B, &L::languagePortuguese},
        {24, QStringLiteral("spanish"), QStringLiteral("translate"), 0xFFE91E63, 0xFFE91E63, &L::languageSpanish},
        {25, QStringLiteral("german"), QStringLiteral("translate"), 0xFFFBC02D, 0xFFFBC02D, &L::languageGerman},
    };
    return table;
}

// Compares the whole key with case, so "Math" or " math" finds nothing. The pointer leads into the
// static table: it stays valid and must not be deleted.
const SubjectCatalogEntry *SubjectCatalog::byKey(QStringView key)
{
    for (const SubjectCatalogEntry &entry : entries()) {
        if (entry.key == key)
            return &entry;
    }
    return nullptr;
}

const SubjectCatalogEntry *SubjectCatalog::bySeedId(qint64 id)
{
    // The range is tested first because at() must not be called with an index outside the list.
    if (id < 1 || id > entries().size())
        return nullptr;
    // Seed ids start at 1 and positions at 0: id 7 reads position 6, "art".
    return &entries().at(id - 1);
}

std::optional<QString> SubjectCatalog::idToString(const QVariant &id)
{
    if (record_values::isNull(id))
        return std::nullopt;
    // A whole number outside the catalog falls through to the text form: 7 gives "art", 26 gives
    // "26". idToInt() turns both back into the same number.
    if (record_values::isInteger(id)) {
        if (const SubjectCatalogEntry *entry = bySeedId(id.toLongLong()))
            return entry->key;
    }
    return record_values::toText(id);
}

std::optional<qint64> SubjectCatalog::idToInt(const std::optional<QString> &stableId)
{
    if (!stableId)
        return std::nullopt;
    // Screens may hand over ids padded with blanks; the key table only knows bare keys.
    const QString trimmed = stableId->trimmed();
    // A number is returned without a check against the catalog, since a row id such as 26 is valid
    // without an entry here. "7" and "art" therefore both give 7.
    if (const auto number = record_values::tryParseInt(trimmed))
        return number;
    if (const SubjectCatalogEntry *entry = byKey(trimmed))
        return entry->seedId;
    // A text that is neither a number nor a known key has no row id; callers must handle the empty
    // result.
    return std::nullopt;
}

const AppLocalizations &SubjectCatalog::catalogFor(const AppLocalizations *catalog, const QString &languageCode)
{
    // A given catalog wins even when a language code is passed as well.
    if (catalog)
        return *catalog;
    if (!languageCode.trimmed().isEmpty()) {
        // Both separators become "-", so the cut below needs to look for one only: " pt_BR " turns
        // into "pt-br".
        QString code = languageCode.trimmed().toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
        // Keeps the part before the first "-", "pt" from "pt-br"; a code without a region stays
        // whole.
        code = code.section(QLatin1Char('-'), 0, 0);
        return AppLocalizations::forLanguage(code);
    }
    // The device language in its current form ("in" becomes "id", "iw" becomes "he").
    const QString device = quillora::platform::DeviceEnvironment::instance().languageCode();
    return AppLocalizations::forLanguage(Locale(device).languageCode());
}

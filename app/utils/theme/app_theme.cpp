#include "utils/theme/app_theme.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QMultiHash>
#include <QSet>
#include <optional>

Q_LOGGING_CATEGORY(lcTheme, "quillora.theme")

namespace {
QString &nunitoFamily()
{
    static QString family = QStringLiteral("Nunito");
    return family;
}

QStringList &providedSubsets()
{
    static QStringList subsets;
    return subsets;
}

// The registered subset families by the family they extend ("Kalam" -> "Kalam latin-ext").
QMultiHash<QString, QString> &subsetFamilies()
{
    static QMultiHash<QString, QString> families;
    return families;
}

// The family followed by its registered subsets: a font's families are searched in order for a
// letter, so the subsets go before the fallbacks of another face.
QStringList withSubsets(const QString &family)
{
    QStringList families{family};
    QStringList subsets = subsetFamilies().values(family);
    subsets.sort();
    return families + subsets;
}

// The families of the device, known once install() has run.
std::optional<QSet<QString>> &installedFamilies()
{
    static std::optional<QSet<QString>> families;
    return families;
}
// Registers every font file of a resource folder and returns the families they brought.
QStringList registerFonts(const QString &folder)
{
    QStringList families;
    QDirIterator it(folder, QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qCWarning(lcTheme) << "Cannot load font" << file;
            continue;
        }
        families << QFontDatabase::applicationFontFamilies(id);
    }
    return families;
}

} // namespace

AppTheme *AppTheme::instance()
{
    static AppTheme *single = new AppTheme();
    return single;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QStringList AppTheme::fontFamilies()
{
    // Nunito, then the fallbacks that cover the Arabic, Devanagari and CJK catalogs. Families
    // missing on the device are left out once fonts are installed: asking for each missing one
    // on every text costs a font-configuration search.
    static const QStringList wanted = {QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
        QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans SC"),
        QStringLiteral("Noto Sans JP"), QStringLiteral("Noto Sans KR"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Color Emoji")};
    QStringList families = withSubsets(nunitoFamily());
    for (const QString &family : wanted) {
        if (!installedFamilies().has_value() || installedFamilies()->contains(family))
            families << family;
    }
    return families;
}

void AppTheme::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // The packaged Nunito files name their family after the variable font's first instance
    // ("Nunito ExtraLight"); the weights inside are right, so that name is used for Nunito.
    for (const QString &family : registerFonts(QStringLiteral(":/fonts"))) {
        if (family.startsWith(QLatin1String("Nunito")))
            nunitoFamily() = family;
    }
    const QStringList all = QFontDatabase::families();
    installedFamilies() = QSet<QString>(all.begin(), all.end());
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

QStringList AppTheme::fontSubsetsFor(const QString &language)
{
    const QString code = language.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
    if (code == QLatin1String("ro") || code == QLatin1String("tr"))
        return {QStringLiteral("latin-ext")};
    if (code == QLatin1String("ru"))
        return {QStringLiteral("cyrillic")};
    return {};
}

void AppTheme::provideFontsFor(const QString &language)
{
    install();
    for (const QString &subset : fontSubsetsFor(language)) {
        if (providedSubsets().contains(subset))
            continue;
        providedSubsets() << subset;
        // The build renamed each subset's family after it ("Nunito ExtraLight cyrillic"): under the
        // Latin family's own name a file would replace the Latin one rather than add to it.
        const QString suffix = QLatin1Char(' ') + subset;
        for (const QString &family : registerFonts(QStringLiteral(":/fonts/") + subset)) {
            if (!family.endsWith(suffix))
                continue;
            // A text naming the Latin family alone looks a letter it lacks up in the family's
            // substitutes; the theme's family lists name the subset after the family.
            const QString base = family.chopped(suffix.size());
            if (!QFont::substitutes(base).contains(family))
                QFont::insertSubstitution(base, family);
            if (!subsetFamilies().contains(base, family))
                subsetFamilies().insert(base, family);
        }
        QFont font = QGuiApplication::font();
        font.setFamilies(fontFamilies());
        QGuiApplication::setFont(font);
    }
}

QStringList AppTheme::providedFontSubsets()
{
    return providedSubsets();
}

AppTypography *AppTypography::create(QQmlEngine *, QJSEngine *)
{
    static AppTypography *single = new AppTypography();
    QJSEngine::setObjectOwnership(single, QJSEngine::CppOwnership);
    return single;
}

QFont AppTypography::style(int pixelSize, int weight)
{
    QFont font;
    font.setFamilies(AppTheme::fontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont AppTypography::handwritten()
{
    QFont font;
    font.setFamilies(withSubsets(QStringLiteral("Kalam")) << QStringLiteral("Noto Sans"));
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    return font;
}

namespace {
enum class CjkScript { None, Han, Kana, Hangul };

// The first Chinese, Japanese or Korean script among the word's letters (kana or hangul decide
// over Han characters, which both Japanese and Chinese words use).
CjkScript cjkScriptOf(const QString &word)
{
    CjkScript found = CjkScript::None;
    for (const uint code : word.toUcs4()) {
        switch (QChar::script(char32_t(code))) {
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
            return CjkScript::Kana;
        case QChar::Script_Hangul:
            return CjkScript::Hangul;
        case QChar::Script_Han:
            found = CjkScript::Han;
            break;
        default:
            break;
        }
    }
    return found;
}
} // namespace

QFont AppTypography::wordFont(const QString &word, const QFont &font)
{
    const CjkScript script = cjkScriptOf(word);
    if (script == CjkScript::None)
        return font;
    QStringList wanted;
    switch (script) {
    case CjkScript::Kana:
        wanted = {QStringLiteral("Noto Sans JP")};
        break;
    case CjkScript::Hangul:
        wanted = {QStringLiteral("Noto Sans KR")};
        break;
    default:
        wanted = {QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans JP")};
        break;
    }
    wanted << QStringLiteral("WenQuanYi Micro Hei");
    AppTheme::install();
    for (const QString &family : wanted) {
        if (!installedFamilies()->contains(family))
            continue;
        QFont whole = font;
        // The CJK face first, so the digits come from it too; the font's own families stay behind
        // it for a letter the face lacks.
        QStringList families = font.families();
        if (families.isEmpty())
            families = AppTheme::fontFamilies();
        families.removeAll(family);
        whole.setFamilies(QStringList{family} + families);
        return whole;
    }
    return font;
}

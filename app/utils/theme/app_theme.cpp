#include "utils/theme/app_theme.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QMultiHash>
#include <QRawFont>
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

// Whether the device has the family. The font database lists a family under the name in the
// device's language ("文泉驿微米黑" on a Chinese system), so a name missing from the list is also
// looked up as an alias of a listed family.
bool isInstalled(const QString &family)
{
    if (!installedFamilies().has_value() || installedFamilies()->contains(family))
        return true;
    static QHash<QString, bool> aliases;
    const auto known = aliases.constFind(family);
    if (known != aliases.constEnd())
        return known.value();
    const bool found = QFontDatabase::hasFamily(family);
    aliases.insert(family, found);
    return found;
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
        if (isInstalled(family))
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

QFont AppTypography::tutorHandwritten()
{
    QFont font;
    font.setFamilies(withSubsets(QStringLiteral("Indie Flower")) << QStringLiteral("Noto Sans"));
    font.setPixelSize(16);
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

// The script a text's letters are written in, as far as the choice of a face goes: kana or
// hangul decide over Han characters (Japanese and Chinese words both use them), any other script
// over Latin. Digits, punctuation and spaces belong to no script.
QChar::Script textScript(const QString &text)
{
    QChar::Script found = QChar::Script_Common;
    for (const uint code : text.toUcs4()) {
        const QChar::Script script = QChar::script(char32_t(code));
        switch (script) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Unknown:
            break;
        case QChar::Script_Hiragana:
        case QChar::Script_Katakana:
        case QChar::Script_Hangul:
            return script;
        case QChar::Script_Latin:
            if (found == QChar::Script_Common)
                found = script;
            break;
        default:
            if (found == QChar::Script_Common || found == QChar::Script_Latin)
                found = script;
            break;
        }
    }
    return found;
}

bool isCjk(QChar::Script script)
{
    return script == QChar::Script_Han || script == QChar::Script_Hiragana || script == QChar::Script_Katakana
        || script == QChar::Script_Hangul;
}

// The installed faces that write a script, the preferred first.
QStringList facesFor(QChar::Script script)
{
    QStringList wanted;
    switch (script) {
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
        wanted = {QStringLiteral("Noto Sans JP"), QStringLiteral("WenQuanYi Micro Hei")};
        break;
    case QChar::Script_Hangul:
        wanted = {QStringLiteral("Noto Sans KR"), QStringLiteral("WenQuanYi Micro Hei")};
        break;
    case QChar::Script_Han:
        wanted = {QStringLiteral("Noto Sans SC"), QStringLiteral("Noto Sans JP"), QStringLiteral("WenQuanYi Micro Hei")};
        break;
    case QChar::Script_Arabic:
        wanted = {QStringLiteral("Noto Sans Arabic"), QStringLiteral("Noto Naskh Arabic")};
        break;
    case QChar::Script_Devanagari:
        wanted = {QStringLiteral("Noto Sans Devanagari")};
        break;
    case QChar::Script_Hebrew:
        wanted = {QStringLiteral("Noto Sans Hebrew")};
        break;
    case QChar::Script_Thai:
        wanted = {QStringLiteral("Noto Sans Thai")};
        break;
    default:
        wanted = {QStringLiteral("Noto Sans")};
        break;
    }
    QStringList installed;
    for (const QString &family : wanted) {
        if (isInstalled(family))
            installed << family;
    }
    return installed;
}

// Whether the family's own face (not a face it falls back on) draws every letter of the text.
bool drawsLetters(const QString &family, const QString &text)
{
    if (!isInstalled(family))
        return false;
    // The face of each family, made once: rows of a list ask for every text they show.
    static QHash<QString, QRawFont> faces;
    auto known = faces.constFind(family);
    if (known == faces.constEnd()) {
        QFont font;
        font.setFamilies({family});
        known = faces.insert(family, QRawFont::fromFont(font));
    }
    const QRawFont &face = known.value();
    if (!face.isValid())
        return false;
    for (const uint code : text.toUcs4()) {
        switch (QChar::script(char32_t(code))) {
        case QChar::Script_Common:
        case QChar::Script_Inherited:
        case QChar::Script_Unknown:
            continue;
        default:
            if (!face.supportsCharacter(char32_t(code)))
                return false;
        }
    }
    return true;
}

// The font's families in order, each followed by its registered subsets; none stands for the
// application's font.
QStringList familiesOf(const QFont &font)
{
    QStringList named = font.families();
    if (named.isEmpty())
        return AppTheme::fontFamilies();
    QStringList families;
    for (const QString &family : named) {
        for (const QString &withSubset : withSubsets(family)) {
            if (!families.contains(withSubset))
                families << withSubset;
        }
    }
    return families;
}

} // namespace

QFont AppTypography::textFont(const QString &text, const QFont &font)
{
    AppTheme::install();
    const QChar::Script script = textScript(text);
    if (script == QChar::Script_Common || script == QChar::Script_Latin)
        return font;
    const QStringList families = familiesOf(font);
    // The font's first family, or a subset registered for it, draws the letters: the text stays
    // in it, its digits and punctuation too.
    const QStringList brand = withSubsets(families.constFirst());
    for (const QString &family : brand) {
        if (!isCjk(script) && drawsLetters(family, text))
            return font;
    }
    // Otherwise one face draws all of it: for a Chinese, Japanese or Korean text the preferred
    // face of its language, for another the first of the font's families that has the letters,
    // else the installed face for the script.
    QString face;
    if (!isCjk(script)) {
        for (const QString &family : families) {
            if (!brand.contains(family) && drawsLetters(family, text)) {
                face = family;
                break;
            }
        }
    }
    if (face.isEmpty()) {
        const QStringList faces = facesFor(script);
        if (faces.isEmpty())
            return font;
        face = faces.constFirst();
    }
    QStringList rest = families;
    rest.removeAll(face);
    QFont whole = font;
    whole.setFamilies(QStringList{face} + rest);
    return whole;
}

QString AppTypography::handwrittenFamily(const QString &text)
{
    return textFont(text, handwritten()).families().constFirst();
}

QString AppTypography::tutorFamily(const QString &text)
{
    return textFont(text, tutorHandwritten()).families().constFirst();
}

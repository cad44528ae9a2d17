#include "l10n_generator.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <algorithm>

namespace l10ngen {

namespace {

const QString kReference = QStringLiteral("en");

// C++ and JavaScript keywords: a key with such a name ("delete") is spelled with a trailing
// underscore in code ("delete_").
const QSet<QString> &keywords()
{
    static const QSet<QString> names = {
        QStringLiteral("alignas"), QStringLiteral("alignof"), QStringLiteral("and"), QStringLiteral("asm"),
        QStringLiteral("auto"), QStringLiteral("bool"), QStringLiteral("break"), QStringLiteral("case"),
        QStringLiteral("catch"), QStringLiteral("char"), QStringLiteral("class"), QStringLiteral("const"),
        QStringLiteral("continue"), QStringLiteral("default"), QStringLiteral("delete"), QStringLiteral("do"),
        QStringLiteral("double"), QStringLiteral("else"), QStringLiteral("enum"), QStringLiteral("explicit"),
        QStringLiteral("export"), QStringLiteral("extern"), QStringLiteral("false"), QStringLiteral("float"),
        QStringLiteral("for"), QStringLiteral("friend"), QStringLiteral("goto"), QStringLiteral("if"),
        QStringLiteral("inline"), QStringLiteral("int"), QStringLiteral("long"), QStringLiteral("namespace"),
        QStringLiteral("new"), QStringLiteral("not"), QStringLiteral("operator"), QStringLiteral("or"),
        QStringLiteral("private"), QStringLiteral("protected"), QStringLiteral("public"), QStringLiteral("register"),
        QStringLiteral("return"), QStringLiteral("short"), QStringLiteral("signed"), QStringLiteral("sizeof"),
        QStringLiteral("static"), QStringLiteral("struct"), QStringLiteral("switch"), QStringLiteral("template"),
        QStringLiteral("this"), QStringLiteral("throw"), QStringLiteral("true"), QStringLiteral("try"),
        QStringLiteral("typedef"), QStringLiteral("typename"), QStringLiteral("union"), QStringLiteral("unsigned"),
        QStringLiteral("using"), QStringLiteral("virtual"), QStringLiteral("void"), QStringLiteral("volatile"),
        QStringLiteral("while"), QStringLiteral("xor"), QStringLiteral("function"), QStringLiteral("var"),
        QStringLiteral("let"), QStringLiteral("in"), QStringLiteral("of"), QStringLiteral("import"),
        QStringLiteral("typeof"), QStringLiteral("with"), QStringLiteral("yield"), QStringLiteral("super"),
        QStringLiteral("await"), QStringLiteral("instanceof"), QStringLiteral("null"), QStringLiteral("undefined"),
    };
    return names;
}

// Names a key cannot take: members of the QML singleton's QObject base and of the catalog itself,
// which a text of the same name would hide.
const QSet<QString> &reservedNames()
{
    static const QSet<QString> names = {
        QStringLiteral("parent"), QStringLiteral("children"), QStringLiteral("objectName"), QStringLiteral("destroyed"),
        QStringLiteral("deleteLater"), QStringLiteral("event"), QStringLiteral("connect"), QStringLiteral("disconnect"),
        QStringLiteral("thread"), QStringLiteral("tr"), QStringLiteral("sender"), QStringLiteral("property"),
        QStringLiteral("setProperty"), QStringLiteral("metaObject"), QStringLiteral("inherits"),
        QStringLiteral("localeCode"), QStringLiteral("languageChanged"), QStringLiteral("catalog"),
        QStringLiteral("instance"), QStringLiteral("create"), QStringLiteral("setLanguage"), QStringLiteral("text"),
        QStringLiteral("format"), QStringLiteral("delegate"), QStringLiteral("supportedLocales"),
        QStringLiteral("forLanguage"),
    };
    return names;
}

} // namespace

QString codeName(const QString &key)
{
    return keywords().contains(key) ? key + QLatin1Char('_') : key;
}

namespace {

bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("[a-z][A-Za-z0-9_]*")));
    return re.match(name).hasMatch();
}

// The keys of the top-level object in the order they are written, so that a key written twice
// (which a JSON reader would silently collapse) is caught.
QStringList topLevelKeys(const QByteArray &json)
{
    QStringList keys;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    QByteArray current;
    bool expectKey = false;
    for (char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
                current += c;
            } else if (c == '\\') {
                escaped = true;
                current += c;
            } else if (c == '"') {
                inString = false;
                if (expectKey)
                    keys << QJsonDocument::fromJson("[\"" + current + "\"]").array().at(0).toString();
                expectKey = false;
            } else {
                current += c;
            }
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            current.clear();
            break;
        case '{':
        case '[':
            ++depth;
            if (depth == 1 && c == '{')
                expectKey = true;
            break;
        case '}':
        case ']':
            --depth;
            break;
        case ',':
            if (depth == 1)
                expectKey = true;
            break;
        case ':':
            expectKey = false;
            break;
        default:
            break;
        }
        if (c == '"' && depth != 1)
            expectKey = false;
    }
    return keys;
}

bool readObject(const QString &path, const QString &lang, QJsonObject *object, QStringList *errors)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errors << QStringLiteral("%1: cannot read %2: %3").arg(lang, path, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *errors << QStringLiteral("%1: malformed file %2 at offset %3: %4")
                       .arg(lang, path).arg(parseError.offset).arg(parseError.errorString());
        return false;
    }
    if (!doc.isObject()) {
        *errors << QStringLiteral("%1: malformed file %2: the top level must be an object").arg(lang, path);
        return false;
    }
    QSet<QString> seen;
    bool ok = true;
    for (const QString &key : topLevelKeys(data)) {
        if (seen.contains(key)) {
            *errors << QStringLiteral("%1: %2: written more than once").arg(lang, key);
            ok = false;
        }
        seen.insert(key);
    }
    *object = doc.object();
    return ok;
}

bool parseDeclaration(const QString &key, const QJsonValue &value, Key *out, QStringList *errors)
{
    const QString where = kReference + QStringLiteral(": ") + key;
    if (!value.isObject()) {
        *errors << where + QStringLiteral(": the declaration \"@") + key + QStringLiteral("\" must be an object");
        return false;
    }
    const QJsonObject decl = value.toObject();
    for (auto it = decl.begin(); it != decl.end(); ++it) {
        if (it.key() != QLatin1String("params") && it.key() != QLatin1String("aliasOf") && it.key() != QLatin1String("description")) {
            *errors << where + QStringLiteral(": unknown declaration field \"") + it.key() + QLatin1Char('"');
            return false;
        }
    }
    if (decl.contains(QStringLiteral("aliasOf"))) {
        if (!decl.value(QStringLiteral("aliasOf")).isString()) {
            *errors << where + QStringLiteral(": aliasOf must name a key");
            return false;
        }
        out->aliasOf = decl.value(QStringLiteral("aliasOf")).toString();
    }
    if (!decl.contains(QStringLiteral("params")))
        return true;
    if (!decl.value(QStringLiteral("params")).isArray()) {
        *errors << where + QStringLiteral(": params must be a list");
        return false;
    }
    QSet<QString> names;
    for (const QJsonValue &p : decl.value(QStringLiteral("params")).toArray()) {
        const QJsonObject po = p.toObject();
        Param param;
        param.name = po.value(QStringLiteral("name")).toString();
        const QString type = po.value(QStringLiteral("type")).toString();
        if (!p.isObject() || !isIdentifier(param.name) || reservedNames().contains(param.name) || keywords().contains(param.name) || names.contains(param.name)) {
            *errors << where + QStringLiteral(": parameter needs a distinct lowerCamelCase name");
            return false;
        }
        if (type != QLatin1String("String") && type != QLatin1String("int")) {
            *errors << where + QStringLiteral(": parameter %1 has type \"%2\"; only String and int are allowed").arg(param.name, type);
            return false;
        }
        param.isInt = type == QLatin1String("int");
        param.unused = po.value(QStringLiteral("unused")).toBool(false);
        param.isolated = po.value(QStringLiteral("isolated")).toBool(false);
        if (param.isolated && param.isInt) {
            *errors << where + QStringLiteral(": parameter %1 is a number; only a String is isolated").arg(param.name);
            return false;
        }
        names.insert(param.name);
        out->params << param;
    }
    return true;
}

// Checks one language's template of a key against the key's declared parameters.
void checkTemplate(const QString &lang, const Key &key, const QString &text, QStringList *errors)
{
    const QList<int> used = placeholders(text);
    for (int n : used) {
        if (n < 1 || n > key.params.size())
            *errors << QStringLiteral("%1: %2: placeholder {p%3} is not declared").arg(lang, key.name).arg(n);
    }
    for (int i = 0; i < key.params.size(); ++i) {
        if (!key.params[i].unused && !used.contains(i + 1))
            *errors << QStringLiteral("%1: %2: placeholder {p%3} is missing").arg(lang, key.name).arg(i + 1);
    }
    if (text.isEmpty())
        *errors << QStringLiteral("%1: %2: empty text").arg(lang, key.name);
}

QString cppLiteral(const QString &text)
{
    QString out = QStringLiteral("u\"");
    const QList<uint> ucs4 = text.toUcs4();
    for (uint c : ucs4) {
        if (c == '\\')
            out += QStringLiteral("\\\\");
        else if (c == '"')
            out += QStringLiteral("\\\"");
        else if (c == '\n')
            out += QStringLiteral("\\n");
        else if (c == '\t')
            out += QStringLiteral("\\t");
        else if (c < 0x20 || c == 0x7f)
            out += QStringLiteral("\\%1").arg(c, 3, 8, QLatin1Char('0'));
        else if (c < 0x7f)
            out += QChar(char16_t(c));
        else if (c < 0xa0)
            out += QStringLiteral("\\%1").arg(c, 3, 8, QLatin1Char('0'));
        else if (c <= 0xffff)
            out += QStringLiteral("\\u%1").arg(c, 4, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\U%1").arg(c, 8, 16, QLatin1Char('0'));
    }
    out += QLatin1Char('"');
    return out;
}

QString className(const QString &lang)
{
    return QStringLiteral("AppLocalizations") + lang.left(1).toUpper() + lang.mid(1);
}

QString paramList(const Key &key)
{
    QStringList parts;
    for (const Param &p : key.params)
        parts << (p.isInt ? QStringLiteral("int ") : QStringLiteral("const QString &")) + p.name;
    return parts.join(QStringLiteral(", "));
}

QString argList(const Key &key)
{
    QStringList parts;
    for (const Param &p : key.params)
        parts << (p.isInt ? QStringLiteral("QString::number(%1)").arg(p.name) : p.name);
    return parts.join(QStringLiteral(", "));
}

// The bits of the arguments isolated in every language (bit N-1 for the N-th).
unsigned isolatedArgs(const Key &key)
{
    unsigned bits = 0;
    for (qsizetype i = 0; i < key.params.size() && i < 32; ++i) {
        if (key.params[i].isolated)
            bits |= 1u << i;
    }
    return bits;
}

bool writeIfChanged(const QString &path, const QString &content, QString *error)
{
    const QByteArray bytes = content.toUtf8();
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes)
        return true;
    existing.close();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

const char *kHeaderNotice = "// Generated by quillora-l10n-gen from app/l10n/*.json. Do not edit.\n";

} // namespace

QStringList appLanguages()
{
    return {QStringLiteral("ar"), QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("es"),
            QStringLiteral("fr"), QStringLiteral("hi"), QStringLiteral("id"), QStringLiteral("it"),
            QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("nl"), QStringLiteral("pt"),
            QStringLiteral("ro"), QStringLiteral("ru"), QStringLiteral("tr"), QStringLiteral("zh")};
}

QList<int> placeholders(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{p(\\d+)\\}"));
    QList<int> out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1).toInt();
    return out;
}

bool loadCatalog(const QString &dir, const QStringList &languages, Catalog *catalog, QStringList *errors)
{
    catalog->languages = languages;
    catalog->keys.clear();
    catalog->texts.clear();
    const int errorsBefore = int(errors->size());

    if (!languages.contains(kReference)) {
        *errors << QStringLiteral("en: the reference language is missing from the language list");
        return false;
    }

    // The reference file declares every key.
    QJsonObject reference;
    if (!readObject(QDir(dir).filePath(kReference + QStringLiteral(".json")), kReference, &reference, errors))
        return false;
    QHash<QString, Key> keys;
    for (auto it = reference.begin(); it != reference.end(); ++it) {
        const QString name = it.key();
        if (name == QLatin1String("@@locale"))
            continue;
        if (name.startsWith(QLatin1Char('@'))) {
            const QString target = name.mid(1);
            if (!reference.contains(target)) {
                *errors << QStringLiteral("en: %1: declared but has no text").arg(target);
                continue;
            }
            continue;
        }
        if (!isIdentifier(name)) {
            *errors << QStringLiteral("en: %1: not a lowerCamelCase key name").arg(name);
            continue;
        }
        if (reservedNames().contains(name)) {
            *errors << QStringLiteral("en: %1: reserved name, choose another key").arg(name);
            continue;
        }
        if (!it.value().isString()) {
            *errors << QStringLiteral("en: %1: the text must be a string").arg(name);
            continue;
        }
        Key key;
        key.name = name;
        const QString declName = QLatin1Char('@') + name;
        if (reference.contains(declName) && !parseDeclaration(name, reference.value(declName), &key, errors))
            continue;
        keys.insert(name, key);
    }
    for (const Key &key : std::as_const(keys)) {
        if (key.aliasOf.isEmpty())
            continue;
        const auto target = keys.constFind(key.aliasOf);
        if (target == keys.constEnd()) {
            *errors << QStringLiteral("en: %1: alias of unknown key %2").arg(key.name, key.aliasOf);
        } else if (!target->aliasOf.isEmpty()) {
            *errors << QStringLiteral("en: %1: alias of %2, which is itself an alias").arg(key.name, key.aliasOf);
        } else if (target->params.size() != key.params.size()) {
            *errors << QStringLiteral("en: %1: alias of %2 with other parameters").arg(key.name, key.aliasOf);
        } else if (reference.value(key.name).toString() != reference.value(key.aliasOf).toString()) {
            *errors << QStringLiteral("en: %1: alias of %2 but the English texts differ").arg(key.name, key.aliasOf);
        }
    }

    QStringList names = keys.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : names)
        catalog->keys << keys.value(name);

    for (const QString &lang : languages) {
        QJsonObject object;
        if (lang == kReference)
            object = reference;
        else if (!readObject(QDir(dir).filePath(lang + QStringLiteral(".json")), lang, &object, errors))
            continue;
        if (object.value(QStringLiteral("@@locale")).toString() != lang)
            *errors << QStringLiteral("%1: @@locale: must be \"%1\"").arg(lang);
        QHash<QString, QString> &texts = catalog->texts[lang];
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString name = it.key();
            if (name == QLatin1String("@@locale"))
                continue;
            if (name.startsWith(QLatin1Char('@'))) {
                if (lang != kReference)
                    *errors << QStringLiteral("%1: %2: declarations belong in the English file only").arg(lang, name);
                continue;
            }
            const auto key = keys.constFind(name);
            if (key == keys.constEnd()) {
                if (lang != kReference)
                    *errors << QStringLiteral("%1: %2: unknown key (not in the English file)").arg(lang, name);
                continue;
            }
            if (!key->aliasOf.isEmpty() && lang != kReference) {
                *errors << QStringLiteral("%1: %2: an alias of %3 takes its text from that key").arg(lang, name, key->aliasOf);
                continue;
            }
            if (!it.value().isString()) {
                *errors << QStringLiteral("%1: %2: the text must be a string").arg(lang, name);
                continue;
            }
            texts.insert(name, it.value().toString());
            checkTemplate(lang, *key, it.value().toString(), errors);
        }
        for (const Key &key : std::as_const(catalog->keys)) {
            if (key.aliasOf.isEmpty() && !texts.contains(key.name))
                *errors << QStringLiteral("%1: %2: missing key").arg(lang, key.name);
        }
    }
    return errors->size() == errorsBefore;
}

bool writeSources(const Catalog &catalog, const QString &outDir, QString *error)
{
    if (!QDir().mkpath(outDir)) {
        *error = QStringLiteral("cannot create %1").arg(outDir);
        return false;
    }
    QHash<QString, int> index; // key -> row of the text tables (aliases have none)
    QList<const Key *> textKeys;
    for (const Key &key : catalog.keys) {
        if (key.aliasOf.isEmpty()) {
            index.insert(key.name, int(textKeys.size()));
            textKeys << &key;
        }
    }

    // ---- app_localizations.h
    QString h;
    h += QString::fromLatin1(kHeaderNotice);
    h += QStringLiteral(R"(#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <initializer_list>
#include <memory>
#include <stdexcept>

// A locale as the catalog sees it: language, optional script and country. Retired language codes
// are replaced by their current ones ("in" -> "id", "iw" -> "he", "ji" -> "yi", "jw" -> "jv",
// "mo" -> "ro").
class Locale {
public:
    Locale() = default;
    explicit Locale(QString languageCode, QString scriptCode = {}, QString countryCode = {});
    // Parses "pt_BR", "zh_Hant_TW", "en-US" or "it".
    static Locale fromString(const QString &text);

    const QString &languageCode() const { return m_language; }
    const QString &scriptCode() const { return m_script; }
    const QString &countryCode() const { return m_country; }
    // The subtags joined by underscores: "pt_BR", "zh_Hant_TW".
    QString toString() const;
    bool operator==(const Locale &other) const = default;

private:
    QString m_language;
    QString m_script;
    QString m_country;
};

// Raised when a catalog is asked for a language outside the sixteen.
class UnsupportedLocaleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AppLocalizations;

// The catalog's localization delegate: stateless, answers for the sixteen languages by language
// code alone and never asks to be reloaded.
class AppLocalizationsDelegate {
public:
    bool isSupported(const Locale &locale) const;
    // Returns at once the catalog of the locale's language (throws like lookupAppLocalizations).
    std::unique_ptr<AppLocalizations> load(const Locale &locale) const;
    bool shouldReload(const AppLocalizationsDelegate &old) const;
};

// The message catalog of one language: a getter per key without arguments and a method per key
// with arguments. Texts are constant data; a getter does not allocate.
class AppLocalizations {
public:
    virtual ~AppLocalizations();
    AppLocalizations(const AppLocalizations &) = delete;
    AppLocalizations &operator=(const AppLocalizations &) = delete;

    const QString &localeCode() const { return m_localeCode; }

    static const AppLocalizationsDelegate delegate;
    // The sixteen language-only locales, in lookup order.
    static const QList<Locale> &supportedLocales();
    // A shared catalog for a language code, for code without a view; English for any other code.
    static const AppLocalizations &forLanguage(const QString &languageCode);
    // True when the language code has a catalog.
    static bool isSupportedLanguage(const QString &languageCode);

)");
    for (const Key &key : catalog.keys)
        h += QStringLiteral("    QString %1(%2) const;\n").arg(codeName(key.name), paramList(key));
    h += QStringLiteral(R"(
protected:
    AppLocalizations(const QString &localeCode, const QStringView *texts);

private:
    QString text(int row) const;
    // `isolatedArgs`: bit N-1 set when the N-th argument is isolated in every language.
    QString format(int row, std::initializer_list<QString> args, unsigned isolatedArgs = 0) const;

    QString m_localeCode;
    const QStringView *m_texts;
    bool m_rightToLeft; // the language is written right to left: inserted values are isolated
};

// Returns a new catalog for the locale's language; throws UnsupportedLocaleError for any other.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale &locale);

)");
    for (const QString &lang : catalog.languages) {
        h += QStringLiteral("class %1 final : public AppLocalizations {\npublic:\n    %1();\n};\n\n").arg(className(lang));
    }
    if (!writeIfChanged(QDir(outDir).filePath(QStringLiteral("app_localizations.h")), h, error))
        return false;

    // ---- app_localizations.cpp
    QString c;
    c += QString::fromLatin1(kHeaderNotice);
    c += QStringLiteral(R"(#include "app_localizations.h"

#include "utils/isolated_text.h"

#include <QLocale>

namespace {
const QStringList kLanguages = {)");
    QStringList quoted;
    for (const QString &lang : catalog.languages)
        quoted << QStringLiteral("QStringLiteral(\"%1\")").arg(lang);
    c += quoted.join(QStringLiteral(", "));
    c += QStringLiteral(R"(};

QString canonicalLanguage(QString code)
{
    code = code.toLower();
    if (code == QLatin1String("in")) return QStringLiteral("id");
    if (code == QLatin1String("iw")) return QStringLiteral("he");
    if (code == QLatin1String("ji")) return QStringLiteral("yi");
    if (code == QLatin1String("jw")) return QStringLiteral("jv");
    if (code == QLatin1String("mo")) return QStringLiteral("ro");
    return code;
}
} // namespace

Locale::Locale(QString languageCode, QString scriptCode, QString countryCode)
    : m_language(canonicalLanguage(std::move(languageCode)))
    , m_script(std::move(scriptCode))
    , m_country(std::move(countryCode))
{
}

Locale Locale::fromString(const QString &text)
{
    QStringList parts = QString(text).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return Locale();
    const QString language = parts.takeFirst();
    QString script;
    QString country;
    if (!parts.isEmpty() && parts.first().size() == 4)
        script = parts.takeFirst();
    if (!parts.isEmpty())
        country = parts.takeFirst();
    return Locale(language, script, country);
}

QString Locale::toString() const
{
    QStringList parts{m_language};
    if (!m_script.isEmpty())
        parts << m_script;
    if (!m_country.isEmpty())
        parts << m_country;
    return parts.join(QLatin1Char('_'));
}

const AppLocalizationsDelegate AppLocalizations::delegate{};

bool AppLocalizationsDelegate::isSupported(const Locale &locale) const
{
    return kLanguages.contains(locale.languageCode());
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const Locale &locale) const
{
    return lookupAppLocalizations(locale);
}

bool AppLocalizationsDelegate::shouldReload(const AppLocalizationsDelegate &) const
{
    return false;
}

AppLocalizations::AppLocalizations(const QString &localeCode, const QStringView *texts)
    : m_localeCode(localeCode)
    , m_texts(texts)
    , m_rightToLeft(QLocale(localeCode).textDirection() == Qt::RightToLeft)
{
}

AppLocalizations::~AppLocalizations() = default;

const QList<Locale> &AppLocalizations::supportedLocales()
{
    static const QList<Locale> locales = [] {
        QList<Locale> out;
        for (const QString &lang : kLanguages)
            out << Locale(lang);
        return out;
    }();
    return locales;
}

bool AppLocalizations::isSupportedLanguage(const QString &languageCode)
{
    return delegate.isSupported(Locale(languageCode));
}

const AppLocalizations &AppLocalizations::forLanguage(const QString &languageCode)
{
)");
    for (const QString &lang : catalog.languages)
        c += QStringLiteral("    static const %1 k%2;\n").arg(className(lang), lang.left(1).toUpper() + lang.mid(1));
    c += QStringLiteral("    const QString code = Locale(languageCode).languageCode();\n");
    for (const QString &lang : catalog.languages) {
        c += QStringLiteral("    if (code == QLatin1String(\"%1\"))\n        return k%2;\n").arg(lang, lang.left(1).toUpper() + lang.mid(1));
    }
    c += QStringLiteral("    return kEn;\n}\n\n");
    c += QStringLiteral(R"(std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale &locale)
{
    const QString &code = locale.languageCode();
)");
    for (const QString &lang : catalog.languages) {
        c += QStringLiteral("    if (code == QLatin1String(\"%1\"))\n        return std::make_unique<%2>();\n").arg(lang, className(lang));
    }
    c += QStringLiteral(R"(    throw UnsupportedLocaleError(
        (QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"") + locale.toString()
         + QStringLiteral("\". This is likely an issue with the localizations generation tool. Please file an issue "
                          "on GitHub with a reproducible sample app and the gen-l10n configuration that was used."))
            .toStdString());
}

QString AppLocalizations::text(int row) const
{
    const QStringView v = m_texts[row];
    return QString::fromRawData(reinterpret_cast<const QChar *>(v.utf16()), v.size());
}

// Joins the literal pieces of the template and the arguments in the order the template places
// them; "{pN}" is the N-th argument.
//
// In a right-to-left language each inserted value is isolated (isolatedText): a Latin error
// text, a subject name or a number then keeps its own direction, and its punctuation stays with it
// instead of jumping to the other end of the sentence. Values joined by "/" ("2025/2026", "3/10")
// and a value followed by "%" form one value. A value that stands alone on its line is inserted as
// given, so a link shared on its own line stays exactly that link.
//
// A record's name (an argument whose bit is set in `isolatedArgs`) is isolated in every language
// and wherever it stands: an Arabic title in an English sentence keeps its quotes and question
// mark on their side, as a Latin title does in Arabic.
QString AppLocalizations::format(int row, std::initializer_list<QString> args, unsigned isolatedArgs) const
{
    const auto isIsolatedArg = [&](const QString *arg) {
        const auto n = arg - args.begin();
        return n < 32 && ((isolatedArgs >> n) & 1u) != 0;
    };
    const QStringView t = m_texts[row];
    // The argument a "{pN}" at `at` stands for, and the index just past it; none for other text.
    auto placeholderAt = [&](qsizetype at, qsizetype *end) -> const QString * {
        if (at + 2 >= t.size() || t[at] != QLatin1Char('{') || t[at + 1] != QLatin1Char('p'))
            return nullptr;
        qsizetype j = at + 2;
        int n = 0;
        while (j < t.size() && t[j].isDigit() && j - at < 6)
            n = n * 10 + t[j++].digitValue();
        if (j >= t.size() || j == at + 2 || t[j] != QLatin1Char('}') || n < 1 || n > int(args.size()))
            return nullptr;
        *end = j + 1;
        return args.begin() + (n - 1);
    };
    QString out;
    out.reserve(t.size() + 16);
    qsizetype i = 0;
    while (i < t.size()) {
        qsizetype next = 0;
        const QString *arg = placeholderAt(i, &next);
        if (!arg) {
            out += t[i++];
            continue;
        }
        const qsizetype start = i;
        QString value = *arg;
        bool name = isIsolatedArg(arg);
        i = next;
        while (i < t.size()) {
            if (t[i] == QLatin1Char('%')) {
                value += t[i++];
                break;
            }
            if (t[i] != QLatin1Char('/'))
                break;
            if (const QString *joined = placeholderAt(i + 1, &next)) {
                value += QLatin1Char('/') + *joined;
                name = name || isIsolatedArg(joined);
                i = next;
                continue;
            }
            qsizetype j = i + 1;
            while (j < t.size() && t[j].isDigit())
                ++j;
            if (j == i + 1)
                break;
            value += t.mid(i, j - i);
            i = j;
        }
        const bool aloneOnItsLine = (start == 0 || t[start - 1] == QLatin1Char('\n'))
            && (i == t.size() || t[i] == QLatin1Char('\n'));
        if (!value.isEmpty() && (name || (m_rightToLeft && !aloneOnItsLine)))
            out += isolatedText(value);
        else
            out += value;
    }
    return out;
}

)");
    for (const Key &key : catalog.keys) {
        const int row = index.value(key.aliasOf.isEmpty() ? key.name : key.aliasOf);
        c += QStringLiteral("QString AppLocalizations::%1(%2) const\n{\n").arg(codeName(key.name), paramList(key));
        if (key.params.isEmpty())
            c += QStringLiteral("    return text(%1);\n}\n\n").arg(row);
        else if (const unsigned isolated = isolatedArgs(key))
            c += QStringLiteral("    return format(%1, {%2}, %3u);\n}\n\n").arg(row).arg(argList(key)).arg(isolated);
        else
            c += QStringLiteral("    return format(%1, {%2});\n}\n\n").arg(row).arg(argList(key));
    }
    if (!writeIfChanged(QDir(outDir).filePath(QStringLiteral("app_localizations.cpp")), c, error))
        return false;

    // ---- app_localizations_<lang>.cpp: one table of texts per language
    for (const QString &lang : catalog.languages) {
        QString l;
        l += QString::fromLatin1(kHeaderNotice);
        l += QStringLiteral("#include \"app_localizations.h\"\n\nnamespace {\nconstexpr QStringView kTexts[] = {\n");
        const QHash<QString, QString> &texts = catalog.texts.value(lang);
        for (const Key *key : std::as_const(textKeys))
            l += QStringLiteral("    %1, // %2\n").arg(cppLiteral(texts.value(key->name)), key->name);
        l += QStringLiteral("};\n} // namespace\n\n%1::%1()\n    : AppLocalizations(QStringLiteral(\"%2\"), kTexts)\n{\n}\n").arg(className(lang), lang);
        if (!writeIfChanged(QDir(outDir).filePath(QStringLiteral("app_localizations_%1.cpp").arg(lang)), l, error))
            return false;
    }

    // ---- l10n_qml.h/.cpp: the QML singleton of the current catalog
    QString qh;
    qh += QString::fromLatin1(kHeaderNotice);
    qh += QStringLiteral(R"(#pragma once

#include "app_localizations.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The catalog of the app's current language for QML: a property per text, an invokable per
// message with arguments. languageChanged fires when the app language changes.
class L10n : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString localeCode READ localeCode NOTIFY languageChanged)
)");
    for (const Key &key : catalog.keys) {
        if (key.params.isEmpty())
            qh += QStringLiteral("    Q_PROPERTY(QString %1 READ %1 NOTIFY languageChanged)\n").arg(codeName(key.name));
    }
    qh += QStringLiteral(R"(
public:
    static L10n *instance();
    static L10n *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // Switches the catalog to a language code (English for an unsupported one).
    void setLanguage(const QString &languageCode);
    const AppLocalizations &catalog() const { return *m_catalog; }
    QString localeCode() const { return m_catalog->localeCode(); }

)");
    for (const Key &key : catalog.keys) {
        if (key.params.isEmpty()) {
            qh += QStringLiteral("    QString %1() const { return m_catalog->%1(); }\n").arg(codeName(key.name));
        } else {
            QStringList names;
            for (const Param &p : key.params)
                names << p.name;
            qh += QStringLiteral("    Q_INVOKABLE QString %1(%2) const { return m_catalog->%1(%3); }\n")
                      .arg(codeName(key.name), paramList(key), names.join(QStringLiteral(", ")));
        }
    }
    qh += QStringLiteral(R"(
signals:
    void languageChanged();

private:
    L10n();
    const AppLocalizations *m_catalog;
};
)");
    if (!writeIfChanged(QDir(outDir).filePath(QStringLiteral("l10n_qml.h")), qh, error))
        return false;

    const QString qc = QString::fromLatin1(kHeaderNotice) + QStringLiteral(R"(#include "l10n_qml.h"

#include <QJSEngine>

L10n::L10n() : m_catalog(&AppLocalizations::forLanguage(QStringLiteral("en")))
{
}

L10n *L10n::instance()
{
    static L10n *single = new L10n();
    return single;
}

L10n *L10n::create(QQmlEngine *, QJSEngine *)
{
    L10n *single = instance();
    QJSEngine::setObjectOwnership(single, QJSEngine::CppOwnership);
    return single;
}

void L10n::setLanguage(const QString &languageCode)
{
    const AppLocalizations *next = &AppLocalizations::forLanguage(languageCode);
    if (next == m_catalog)
        return;
    m_catalog = next;
    emit languageChanged();
}
)");
    return writeIfChanged(QDir(outDir).filePath(QStringLiteral("l10n_qml.cpp")), qc, error);
}

} // namespace l10ngen

// Checks every translated message file against the English one: placeholders, emoji, line breaks
// and Markdown markers must match and no text may be empty or left in English; and against the
// language's own rules: its glossary terms, its register, number and elision forms that fit every
// value. A row that departs on purpose is listed with a reason in app/l10n/checks/<lang>.txt.
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <algorithm>

namespace {

// The directory comes from a macro set at compile time, so the test reads the catalogs in the
// source tree and does not depend on the working directory.
const QString kL10nDir = QStringLiteral(QUILLORA_SOURCE_DIR "/app/l10n");

// A file that cannot be opened, or that does not hold a JSON object, gives an empty object.
// matchesEnglish() checks for that before its loop; otherwise a broken catalog would pass with
// nothing compared.
QJsonObject readCatalog(const QString &lang)
{
    QFile f(kL10nDir + QLatin1Char('/') + lang + QStringLiteral(".json"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Tests one whole code point. The variation selector U+FE0F and the joiner U+200D lie outside
// these ranges, so two texts that differ only in those marks still count as having the same emoji.
bool isEmoji(char32_t c)
{
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || c == 0x2B50 || c == 0x2B55
        || c == 0x2B06 || c == 0x2B07 || c == 0x2B05 || c == 0x2B1B || c == 0x2B1C || c == 0x231B
        || c == 0x23F0 || c == 0x23F3 || c == 0x231A || c == 0x2728 || c == 0x203C || c == 0x2049;
}

// Returns the emoji sorted with repeats kept, so a translation may move an emoji but not drop, add
// or double one. toUcs4() is needed because most emoji take two UTF-16 units, and neither half
// would fall in the upper range.
QList<uint> emoji(const QString &text)
{
    QList<uint> out;
    for (uint c : text.toUcs4())
        if (isEmoji(char32_t(c)))
            out << c;
    std::sort(out.begin(), out.end());
    return out;
}

// Sorted with repeats kept, like emoji(): "{p2} / {p1}" and "{p1} / {p2}" both give 1, 2 and
// match, while a text that uses {p1} twice gives 1, 1 and does not match a single {p1}.
QList<int> placeholderList(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("\\{p(\\d+)\\}"));
    QList<int> out;
    auto it = re.globalMatch(text);
    while (it.hasNext())
        out << it.next().captured(1).toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// Compares by number only, not by position: "**a** *b*" gives {2, 2}, two double markers and two
// single stars.
QPair<int, int> markdown(const QString &text)
{
    const int strong = int(text.count(QStringLiteral("**")));
    QString rest = text;
    // The double markers go first, or each one would be counted again as two single stars.
    rest.remove(QStringLiteral("**"));
    return {strong, int(rest.count(QLatin1Char('*')))};
}

// key -> allowed rules, from checks/<lang>.txt; nullopt when the file is missing.
std::optional<QHash<QString, QSet<QString>>> allowList(const QString &lang)
{
    QFile f(kL10nDir + QStringLiteral("/checks/") + lang + QStringLiteral(".txt"));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A file that exists but lists nothing returns this empty hash, which the caller tells apart
    // from nullopt.
    QHash<QString, QSet<QString>> out;
    for (const QString &raw : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        // Everything after the first # is the reason and is dropped, so a line with only a comment
        // becomes empty and is skipped.
        const QString line = raw.section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        // The first word is the key and the second its rules, joined by commas without spaces. In
        // "key emoji, newlines" the second word is "emoji,", so newlines is lost and an empty rule
        // name is stored, which later shows up as an allowance that is not needed.
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")));
        if (parts.size() < 2)
            continue;
        for (const QString &rule : parts[1].split(QLatin1Char(',')))
            out[parts[0]].insert(rule.trimmed());
    }
    return out;
}

// English is absent because it is the reference. A language added here needs both <lang>.json and
// checks/<lang>.txt, or its data row fails.
const QStringList kTranslated = {"ar", "de", "es", "fr", "hi", "id", "it", "ja",
                                 "ko", "nl", "pt", "ro", "ru", "tr", "zh"};

// What a placeholder captured by a rule's pattern must stand for, for the match to count.
enum class Value { Any, Name, Count };

// A fault a text of one language must not have. `pattern` may capture a placeholder number.
struct StyleRule {
    QString lang;
    QString rule; // the name an allowance in checks/<lang>.txt uses
    // When `value` is Name or Count, group 1 has to be the placeholder number, because breaks()
    // looks the parameter up by it.
    QString pattern;
    Value value;
    QString why;
};

const QList<StyleRule> &styleRules()
{
    // Rows may share a language and a rule name, like the zh "quotes" rows; one allowance then
    // excuses a text from all of them. The ro "count" row lets "{p1} de sesiuni" pass through its
    // lookahead and "{p1} min" through its minimum of four letters, but catches "{p1} sesiuni"
    // when p1 is an integer.
    static const QList<StyleRule> rules = {
        {"fr", "elision", R"(\b(?:de|le|la|que|ce|ne|se|jusque|lorsque|puisque|du|au)\s+\{p(\d+)\})", Value::Name,
         "a name after an elidable word reads \"de Histoire\": use a form that needs no elision"},
        {"fr", "space", "[ \u00A0][?!:;]", Value::Any, "a narrow no-break space (U+202F) goes before ? ! : ;"},
        {"fr", "apostrophe", "'", Value::Any, "the typographic apostrophe: l’appli, n’est"},
        {"fr", "term", R"(\b[Aa]pps?\b)", Value::Any, "the app is l’appli"},
        {"zh", "punctuation", R"(\p{Han} - | - \p{Han})", Value::Any, "a Chinese sentence joins its clauses with ，, not a spaced hyphen"},
        {"zh", "quotes", R"(\{p(\d+)\} ?应用)", Value::Name, "an app's name stands in “”: 下载我们的“{p1}”应用"},
        {"zh", "quotes", "[「」]", Value::Any, "names stand in “”; 「」 reads as Taiwan, Hong Kong or Japanese usage"},
        {"ru", "quotes", R"(\bприложени[еяюи] \{p(\d+)\})", Value::Name, "an app's name after \"приложение\" stands in «»"},
        {"ro", "count", R"(\{p(\d+)\} (?!de )\p{L}{4,})", Value::Count,
         "a count of 20 or more needs \"de\" before its noun: use a form that fits every value"},
        {"ko", "register", "(?<!답)니다|니까|십시오", Value::Any, "sentences use the friendly 해요체"},
        {"ko", "term", "기간", Value::Any, "a school period is 학기"},
        {"ja", "term", "期間", Value::Any, "a school period is 学期"},
        {"ja", "term", "デバイス", Value::Any, "a device is 端末"},
        {"ar", "term", "نظام التقييم", Value::Any, "the grading system is نظام الدرجات"},
        {"hi", "term", "(?:ग्रेडिंग|ग्रेड|मूल्यांकन) प्रणाली", Value::Any, "the grading system is ग्रेडिंग सिस्टम"},
        {"hi", "register", "(?<!\\S)(?:आप(?:को|का|की|के|ने|से)?|करें|बदलें|चुनें|जोड़ें|देखें|रखें)(?=[ ।!,]|$)", Value::Any,
         "the student is addressed with तुम (\"बदलो\", \"चुनो\")"},
        {"nl", "term", "beoordelingssysteem", Value::Any, "the grading system is cijfersysteem"},
        {"pt", "variant", R"(\b(?:[Vv]ocês?|[Ee]st(?:ou|á|amos|ão) \w+ndo|Experimente|Tente)\b)", Value::Any,
         "European Portuguese with tu: \"Estás a usar\", \"Experimenta\""},
    };
    return rules;
}

// The declared parameters of every English key: name and whether it is an integer.
QHash<QString, QList<QPair<QString, bool>>> declaredParams(const QJsonObject &en)
{
    // An entry "@key" describes the message "key", so mid(1) strips the sign; "@@" entries belong
    // to no message. The list keeps the declared order, which lets breaks() find {p2} at index 1.
    QHash<QString, QList<QPair<QString, bool>>> out;
    for (auto it = en.begin(); it != en.end(); ++it) {
        if (!it.key().startsWith(QLatin1Char('@')) || it.key().startsWith(QStringLiteral("@@")))
            continue;
        for (const QJsonValue &p : it.value().toObject().value(QStringLiteral("params")).toArray())
            out[it.key().mid(1)] << qMakePair(p.toObject().value(QStringLiteral("name")).toString(),
                p.toObject().value(QStringLiteral("type")).toString() == QLatin1String("int"));
    }
    return out;
}

// True when `text` shows the fault of `rule`.
bool breaks(const StyleRule &rule, const QString &text, const QList<QPair<QString, bool>> &params)
{
    // Unicode properties make \b and \w treat Cyrillic and accented letters as word characters.
    // Without them \b would find no word start before "приложение" and that rule would never
    // match.
    const QRegularExpression re(rule.pattern, QRegularExpression::UseUnicodePropertiesOption);
    // All matches are tried, since the first may capture a placeholder of the wrong kind and a
    // later one may be the real fault.
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (rule.value == Value::Any)
            return true;
        const int n = m.captured(1).toInt();
        // Placeholders count from 1. A number beyond the declared parameters, or a key that
        // declares none, cannot be classified and is passed over.
        if (n < 1 || n > params.size())
            continue;
        const auto &[name, isInt] = params.at(n - 1);
        // A date or a time after "le"/"du" needs no elision ("le 14 déc.").
        const bool isName = !isInt && name != QLatin1String("date") && name != QLatin1String("time");
        if ((rule.value == Value::Name && isName) || (rule.value == Value::Count && isInt))
            return true;
    }
    return false;
}

} // namespace

class TestCatalogConsistency : public QObject {
    Q_OBJECT

private slots:
    void matchesEnglish_data()
    {
        QTest::addColumn<QString>("lang");
        for (const QString &lang : kTranslated)
            QTest::newRow(qPrintable(lang)) << lang;
    }

    void matchesEnglish()
    {
        QFETCH(QString, lang);
        const auto allowed = allowList(lang);
        QVERIFY2(allowed.has_value(), "every translated language keeps an allow-list, even an empty one");
        const QJsonObject en = readCatalog(QStringLiteral("en"));
        const QJsonObject tr = readCatalog(lang);
        QVERIFY(!en.isEmpty());
        QVERIFY(!tr.isEmpty());
        const auto params = declaredParams(en);

        QStringList problems;
        // Collects the allowances that really excused something, for the comparison with the whole
        // list after the loop.
        QHash<QString, QSet<QString>> used;
        // Gathers failures instead of stopping at the first, so one run shows all of a language's
        // problems. An allowance turns a failure into a recorded use.
        auto check = [&](const QString &key, const QString &rule, bool ok, const QString &detail) {
            // A rule that holds returns before the allowance is looked up, so an allowance for it
            // stays unused and is reported as stale.
            if (ok)
                return;
            if (allowed->value(key).contains(rule))
                used[key].insert(rule);
            else
                problems << QStringLiteral("%1: %2: %3").arg(key, rule, detail);
        };
        for (auto it = tr.begin(); it != tr.end(); ++it) {
            const QString key = it.key();
            if (key.startsWith(QLatin1Char('@')))
                continue;
            const QString english = en.value(key).toString();
            const QString text = it.value().toString();
            // This and the placeholder test bypass check(), so no allowance can excuse them.
            if (text.trimmed().isEmpty())
                problems << key + QStringLiteral(": empty");
            if (placeholderList(text) != placeholderList(english))
                problems << key + QStringLiteral(": placeholders differ");
            // The condition is that the texts differ. A word that is rightly the same in both
            // languages needs an "identical" allowance.
            check(key, QStringLiteral("identical"), text != english, QStringLiteral("same as English"));
            check(key, QStringLiteral("emoji"), emoji(text) == emoji(english), QStringLiteral("emoji differ"));
            check(key, QStringLiteral("newlines"), text.count(QLatin1Char('\n')) == english.count(QLatin1Char('\n')),
                QStringLiteral("%1 line breaks, English has %2").arg(text.count(QLatin1Char('\n'))).arg(english.count(QLatin1Char('\n'))));
            check(key, QStringLiteral("markdown"), markdown(text) == markdown(english), QStringLiteral("Markdown markers differ"));
            for (const StyleRule &rule : styleRules())
                if (rule.lang == lang)
                    check(key, rule.rule, !breaks(rule, text, params.value(key)), rule.why);
        }
        // Every allowance must still be needed.
        for (auto it = allowed->begin(); it != allowed->end(); ++it)
            for (const QString &rule : it.value())
                if (!used.value(it.key()).contains(rule))
                    problems << QStringLiteral("%1: %2: allowed but not needed (or unknown key/rule)").arg(it.key(), rule);
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCatalogConsistency)
#include "tst_catalog_consistency.moc"

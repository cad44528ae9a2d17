/*
 * Supplies the figures, titles, colours and review cards that the onboarding pages show, handing
 * most of them out as variant maps with string keys. Level figures come from a small table with a
 * fallback row. Subject figures come from another table or, for an id missing there, from
 * stableHash. Wording is looked up in the passed catalog on each call, while the static tables are
 * filled once and then only read. The list in schoolLevels sets the order of the levels and also
 * serves as the colour table for colorForLevel.
 */
#include "pages/onboarding/onboarding_statistics.h"

#include "app_localizations.h"

#include <QHash>
#include <array>

namespace OnboardingStatistics {

namespace {

struct Figures {
    int percentage;
    int improvement;
};

// A code without a row, "other" included, gets 75 and 40, so callers need no check for a missing
// level.
Figures levelFigures(const QString &level)
{
    static const QHash<QString, Figures> table = {
        {QStringLiteral("elementary"), {72, 38}}, {QStringLiteral("middle"), {81, 42}},
        {QStringLiteral("high_school"), {78, 45}}, {QStringLiteral("technical"), {84, 48}},
        {QStringLiteral("university"), {76, 41}},
    };
    return table.value(level, Figures{75, 40});
}

// The last return covers "other" as well as unknown codes, in step with the fallback row in
// levelFigures.
QString levelTitle(const QString &level, const AppLocalizations &t)
{
    if (level == QLatin1String("elementary"))
        return t.onboardingStatsLevelTitleElementary();
    if (level == QLatin1String("middle"))
        return t.onboardingStatsLevelTitleMiddle();
    if (level == QLatin1String("high_school"))
        return t.onboardingStatsLevelTitleHighSchool();
    if (level == QLatin1String("technical"))
        return t.onboardingStatsLevelTitleTechnical();
    if (level == QLatin1String("university"))
        return t.onboardingStatsLevelTitleUniversity();
    return t.onboardingStatsLevelTitleOther();
}

// One row per review card; getTestimonialsForLevel pairs row i with text i.
struct Author {
    const char *initials;
    int rating;
    quint32 color;
    // Names for it, es, fr, pt and every other language.
    std::array<const char *, 5> names;
};

const std::array<Author, 5> kAuthors = {{
    {"NV", 5, 0xFFFF6B6B, {"Nora V.", "Nora V.", "Nora V.", "Nara V.", "Noreen V."}},
    {"TR", 5, 0xFF4ECDC4, {"Tobia R.", "Tobías R.", "Tobie R.", "Tobias R.", "Toby R."}},
    {"GL", 4, 0xFFE53935, {"Greta L.", "Greta L.", "Gretel L.", "Greta L.", "Gretel L."}},
    {"DP", 5, 0xFF43A047, {"Dario P.", "Dario P.", "Damien P.", "Davi P.", "Dennis P."}},
    {"AK", 5, 0xFF1E88E5, {"Alba K.", "Alma K.", "Anne K.", "Alma K.", "Anne K."}},
}};

// Cuts the locale name at the first underscore and returns an index into Author::names: "pt_BR"
// becomes "pt" and gives 3, while "de" is not listed and gives 4.
int authorColumn(const QString &localeName)
{
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    // The order must match the order of Author::names. A further language needs its own name in
    // every author row and a new index for the fallback, which is the last column.
    static const QStringList columns = {QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("fr"),
                                        QStringLiteral("pt")};
    const qsizetype index = columns.indexOf(language);
    return index < 0 ? 4 : int(index);
}

} // namespace

const QList<SchoolLevelStyle> &schoolLevels()
{
    static const QList<SchoolLevelStyle> levels = {
        {QStringLiteral("elementary"), 0xFFFF6B6B}, {QStringLiteral("middle"), 0xFF4ECDC4},
        {QStringLiteral("high_school"), 0xFF667EEA}, {QStringLiteral("technical"), 0xFFFFA726},
        {QStringLiteral("university"), 0xFF9C27B0}, {QStringLiteral("other"), 0xFF78909C},
    };
    return levels;
}

// "other" has a colour of its own in the list, so the fallback is reached only by codes outside
// it.
quint32 colorForLevel(const QString &level)
{
    for (const SchoolLevelStyle &style : schoolLevels()) {
        if (style.code == level)
            return style.color;
    }
    return 0xFF667EEA;
}

// Mixes in one code unit at a time, then scrambles the result once more. The steps rely on quint32
// wrapping modulo 2^32. Changing any of them changes the figures shown for subjects outside the
// fixed table.
quint32 stableHash(const QString &text)
{
    quint32 h = 0;
    for (const QChar c : text) {
        h += c.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    h &= 0x3FFFFFFF;
    // The zero test has to follow the mask, because clearing the top two bits can itself leave 0.
    return h == 0 ? 1 : h;
}

// The description is formatted with the same percentage that is returned, so the number and the
// sentence agree.
QVariantMap getStatisticsForLevel(const QString &level, const AppLocalizations &catalog)
{
    const Figures figures = levelFigures(level);
    return {
        {QStringLiteral("percentage"), figures.percentage},
        {QStringLiteral("improvement"), figures.improvement},
        {QStringLiteral("title"), levelTitle(level, catalog)},
        {QStringLiteral("description"), catalog.onboardingStatsLevelDescription(figures.percentage)},
    };
}

QVariantMap getStatisticsForSubject(const QString &subjectId, const AppLocalizations &catalog,
                                    const QString &subjectName)
{
    static const QHash<QString, Figures> table = {
        {QStringLiteral("math"), {67, 23}}, {QStringLiteral("italian"), {71, 19}},
        {QStringLiteral("english"), {74, 26}}, {QStringLiteral("history"), {68, 21}},
        {QStringLiteral("science"), {72, 25}}, {QStringLiteral("geography"), {69, 20}},
    };
    Figures figures;
    if (const auto found = table.constFind(subjectId); found != table.cend()) {
        figures = *found;
    } else {
        const quint32 h = stableHash(subjectId);
        // Keeps the percentage within 60 to 85 and the improvement within 15 to 35. A hash of 100
        // leaves remainders 22 and 16, which gives 82 and 31.
        figures = {60 + int(h % 26), 15 + int(h % 21)};
    }
    // The description call takes the improvement before the percentage. Both are ints, so swapping
    // them would still compile.
    return {
        {QStringLiteral("percentage"), figures.percentage},
        {QStringLiteral("improvement"), figures.improvement},
        {QStringLiteral("subjectName"), subjectName},
        {QStringLiteral("description"),
         catalog.onboardingSubjectStatsDescription(figures.improvement, figures.percentage, subjectName)},
    };
}

QString schoolLevelLabel(const QString &level, const AppLocalizations &t)
{
    if (level == QLatin1String("elementary"))
        return t.onboardingSchoolLevelLabelElementary();
    if (level == QLatin1String("middle"))
        return t.onboardingSchoolLevelLabelMiddle();
    if (level == QLatin1String("high_school"))
        return t.onboardingSchoolLevelLabelHighSchool();
    if (level == QLatin1String("technical"))
        return t.onboardingSchoolLevelLabelTechnical();
    if (level == QLatin1String("university"))
        return t.onboardingSchoolLevelLabelUniversity();
    return t.onboardingSchoolLevelLabelOther();
}

QList<QVariantMap> getTestimonialsForLevel(const QString &level, const AppLocalizations &catalog)
{
    const QString label = schoolLevelLabel(level, catalog);
    // Holds one text per entry of kAuthors, in the same order. The loop below indexes both with i,
    // so the two must grow together.
    const QStringList texts = {catalog.onboardingReviewsTestimonial1(), catalog.onboardingReviewsTestimonial2(),
                               catalog.onboardingReviewsTestimonial3(), catalog.onboardingReviewsTestimonial4(),
                               catalog.onboardingReviewsTestimonial5()};
    const int column = authorColumn(catalog.localeCode());
    QList<QVariantMap> cards;
    for (int i = 0; i < int(kAuthors.size()); ++i) {
        const Author &author = kAuthors.at(i);
        // Names can hold accented letters and are decoded as UTF-8; the initials are plain ASCII.
        // The colour is widened to qint64 so that a value with the top bit set, such as
        // 0xFFFF6B6B, stays positive.
        cards.append({
            {QStringLiteral("name"), QString::fromUtf8(author.names.at(column))},
            {QStringLiteral("initials"), QString::fromLatin1(author.initials)},
            {QStringLiteral("schoolLevel"), label},
            {QStringLiteral("rating"), author.rating},
            {QStringLiteral("text"), texts.at(i)},
            {QStringLiteral("color"), qint64(author.color)},
        });
    }
    return cards;
}

} // namespace OnboardingStatistics

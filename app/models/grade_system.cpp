/*
 * Keeps the facts of the grading scales in one constant table and converts grades between numbers,
 * labels and a common 1-10 reference. A GradeSystem holds just an enum value; its accessors look
 * up the matching row, and the conversions build on those accessors, with separate paths for
 * letters and for the two Italian-style scales. Labels round the number, so a value turned into a
 * label and read back by valueFromLabel can differ from the start.
 */
#include "models/grade_system.h"

#include "app_localizations.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct ScaleData {
    const char *name;
    const char *rangeText;
    // The numerically smaller bound, also where lower is better: on germany6 the min of 1 is the
    // best grade.
    double min;
    double max;
    double passing;
    bool higherIsBetter;
    const char *labelKey;
};

// In the order of GradeSystem::Value.
constexpr std::array<ScaleData, 13> kScales = {{
    {"decimal10", "1 - 10", 1, 10, 6, true, "gradeSystemDecimal10"},
    {"decimal10_0to10", "0 - 10", 0, 10, 5, true, "gradeSystemDecimal10_0to10"},
    {"decimal20", "0 - 20", 0, 20, 10, true, "gradeSystemDecimal20"},
    {"decimal30", "18 - 30", 18, 30, 18, true, "gradeSystemDecimal30"},
    {"swiss6", "1 - 6", 1, 6, 4, true, "gradeSystemSwiss6"},
    {"germany6", "1 - 6 (DE)", 1, 6, 4, false, "gradeSystemGermany6"},
    {"austria5", "1 - 5 (AT)", 1, 5, 4, false, "gradeSystemAustria5"},
    {"russia5", "1 - 5 (RU)", 1, 5, 3, true, "gradeSystemRussia5"},
    {"japan5", "1 - 5 (JP)", 1, 5, 3, true, "gradeSystemJapan5"},
    {"letters", "A - F", 0, 4, 1, true, "gradeSystemLettersAF"},
    {"percentage", "0 - 100%", 0, 100, 60, true, "gradeSystemPercentage60"},
    {"percentage50", "0 - 100% (50+)", 0, 100, 50, true, "gradeSystemPercentage50"},
    {"decimal4", "1 - 4", 1, 4, 4, false, "gradeSystemDecimal4"},
}};

// The enum value is the row index and operator[] does not check it, so a new enumerator needs its
// row at the same position: letters is 9 and kScales[9] is its row.
const ScaleData &data(GradeSystem::Value value)
{
    return kScales[static_cast<size_t>(value)];
}

} // namespace

// fromString compares against this text, so renaming a row makes codes stored under the old name
// fall back to decimal10.
QString GradeSystem::name() const
{
    return QString::fromLatin1(data(m_value).name);
}

QString GradeSystem::rangeText() const
{
    return QString::fromLatin1(data(m_value).rangeText);
}

double GradeSystem::minValue() const
{
    return data(m_value).min;
}

double GradeSystem::maxValue() const
{
    return data(m_value).max;
}

double GradeSystem::passingValue() const
{
    return data(m_value).passing;
}

bool GradeSystem::higherIsBetter() const
{
    return data(m_value).higherIsBetter;
}

QString GradeSystem::labelKey() const
{
    return QString::fromLatin1(data(m_value).labelKey);
}

GradeSystem GradeSystem::fromString(const std::optional<QString> &code)
{
    if (code) {
        // The match is exact, case and blanks included: "Swiss6" ends as decimal10.
        for (const GradeSystem &scale : values()) {
            if (scale.name() == *code)
                return scale;
        }
    }
    return GradeSystem(decimal10);
}

const QList<GradeSystem> &GradeSystem::values()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Row positions are cast to Value, which again relies on table and enum sharing one
    // order.
    static const QList<GradeSystem> all = [] {
        QList<GradeSystem> list;
        for (size_t i = 0; i < kScales.size(); ++i)
            list.append(GradeSystem(static_cast<Value>(i)));
        return list;
    }();
    return all;
}

namespace {

// A whole value as an integer ("7"), any other with one decimal ("7.3").
QString formatNumber(double value)
{
    // The 1e15 bound keeps the cast within the range of qint64 and turns infinity away. A value
    // just off a whole number keeps its decimal: 6.97 prints as "7.0", not "7".
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    return QString::number(value, 'f', 1);
}

// A decimal number with blanks allowed around it; none for anything else (also for infinities and
// NaN, which are no grade).
std::optional<double> parseNumber(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Decides for both directions, so that the quarter marks labelFromValue writes are the ones
// valueFromLabel reads.
bool usesItalianLabels(GradeSystem::Value value)
{
    return value == GradeSystem::decimal10 || value == GradeSystem::decimal10_0to10;
}

} // namespace

double GradeSystem::toDecimal10(double value) const
{
    // Returned as it is, without the clamping the other scales get: 11 stays 11.
    if (m_value == decimal10)
        return value;
    const double min = minValue();
    const double max = maxValue();
    const double passing = passingValue();
    const double range = max - min;
    if (range <= 0)
        return 0;
    const bool up = higherIsBetter();
    // n and p are the shares of the range that the grade and the pass mark cover, counted from the
    // worst grade. For 2 on germany6, n is (6 - 2) / 5 = 0.8 and p is (6 - 4) / 5 = 0.4, which
    // gives 6 + 4 * 0.4 / 0.6, about 8.67.
    const double n = std::clamp(up ? (value - min) / range : (max - value) / range, 0.0, 1.0);
    const double p = std::clamp(up ? (passing - min) / range : (max - passing) / range, 0.0, 1.0);
    // On decimal30 and decimal4 the pass mark is also the worst grade, so p is 0, this branch is
    // not taken and results start at 6: 18 of 30 gives 6, 24 gives 8.
    if (n < p)
        return p > 0 ? 1 + 5 * n / p : 1;
    return 1 - p > 0 ? 6 + 4 * (n - p) / (1 - p) : 10;
}

QString GradeSystem::labelFromValue(double value) const
{
    if (m_value == letters) {
        static const std::array<std::pair<double, const char *>, 7> bands = {{
            {3.7, "A"}, {3.3, "B+"}, {2.7, "B"}, {2.3, "C+"}, {1.7, "C"}, {1.3, "D+"}, {0.7, "D"},
        }};
        // The first bound reached wins, so the bands must stay in falling order: 3.5 misses 3.7
        // and reads "B+".
        for (const auto &[lower, label] : bands) {
            if (value >= lower)
                return QString::fromLatin1(label);
        }
        return QStringLiteral("F");
    }
    if (usesItalianLabels(m_value)) {
        const double f = std::floor(value);
        if (value == f)
            return formatNumber(value);
        // The fraction goes to the nearest quarter, with limits close to the midpoints 0.125,
        // 0.375, 0.625 and 0.875: 7.2 reads "7+", 7.6 reads "7½" and 7.9 reads "8".
        const double r = value - f;
        if (r < 0.13)
            return formatNumber(f);
        if (r < 0.38)
            return formatNumber(f) + QLatin1Char('+');
        if (r < 0.63)
            return formatNumber(f) + QStringLiteral("½");
        // The minus hangs on the next whole grade: 7.75 reads "8-", which valueFromLabel turns
        // back into 8 - 0.25.
        if (r < 0.88)
            return formatNumber(f + 1) + QLatin1Char('-');
        return formatNumber(f + 1);
    }
    return formatNumber(value);
}

double GradeSystem::valueFromLabel(const QString &label) const
{
    if (m_value == letters) {
        // More labels are read than labelFromValue writes: "A-" gives 3.7, which is shown as "A".
        // An unknown label gives 0.0, the same as "F".
        static const QHash<QString, double> points = {
            {QStringLiteral("A+"), 4.0}, {QStringLiteral("A"), 4.0}, {QStringLiteral("A-"), 3.7},
            {QStringLiteral("B+"), 3.3}, {QStringLiteral("B"), 3.0}, {QStringLiteral("B-"), 2.7},
            {QStringLiteral("C+"), 2.3}, {QStringLiteral("C"), 2.0}, {QStringLiteral("C-"), 1.7},
            {QStringLiteral("D+"), 1.3}, {QStringLiteral("D"), 1.0}, {QStringLiteral("D-"), 0.7},
            {QStringLiteral("F"), 0.0},
        };
        return points.value(label.trimmed().toUpper(), 0.0);
    }
    if (usesItalianLabels(m_value)) {
        const QString t = label.trimmed();
        // No value means the suffix is absent and the next one is tried. A suffix after an
        // unreadable base gives 0.0 and ends the search, so "x+" reads as 0.0 while "7+" reads as
        // 7.25.
        const auto withSuffix = [&t](const QString &suffix, double delta) -> std::optional<double> {
            if (!t.endsWith(suffix))
                return std::nullopt;
            const auto base = parseNumber(t.left(t.size() - suffix.size()));
            return base ? *base + delta : 0.0;
        };
        if (const auto v = withSuffix(QStringLiteral("+"), 0.25))
            return *v;
        if (const auto v = withSuffix(QStringLiteral("½"), 0.5))
            return *v;
        if (const auto v = withSuffix(QStringLiteral("-"), -0.25))
            return *v;
    }
    QString text = label;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    // The number is not held against the scale's bounds: "15" on decimal10 comes back as 15.
    return parseNumber(text).value_or(0.0);
}

QString GradeSystem::minLabel() const
{
    return m_value == letters ? labelFromValue(minValue()) : formatNumber(minValue());
}

QString GradeSystem::maxLabel() const
{
    return m_value == letters ? labelFromValue(maxValue()) : formatNumber(maxValue());
}

QString GradeSystem::passingLabel() const
{
    // On letters the pass mark 1 falls in the band from 0.7 and reads "D".
    return m_value == letters ? labelFromValue(passingValue()) : formatNumber(passingValue());
}

QString GradeSystem::displayNameLocalized(const AppLocalizations &catalog) const
{
    // The cases name the same catalog entries as the labelKey column of kScales, so a new scale
    // needs both. Without a default label, compilers can warn about a missing case.
    switch (m_value) {
    case decimal10: return catalog.gradeSystemDecimal10();
    case decimal10_0to10: return catalog.gradeSystemDecimal10_0to10();
    case decimal20: return catalog.gradeSystemDecimal20();
    case decimal30: return catalog.gradeSystemDecimal30();
    case swiss6: return catalog.gradeSystemSwiss6();
    case germany6: return catalog.gradeSystemGermany6();
    case austria5: return catalog.gradeSystemAustria5();
    case russia5: return catalog.gradeSystemRussia5();
    case japan5: return catalog.gradeSystemJapan5();
    case letters: return catalog.gradeSystemLettersAF();
    case percentage: return catalog.gradeSystemPercentage60();
    case percentage50: return catalog.gradeSystemPercentage50();
    case decimal4: return catalog.gradeSystemDecimal4();
    }
    return rangeText();
}

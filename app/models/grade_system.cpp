#include "models/grade_system.h"

#include <array>

namespace {

struct ScaleData {
    const char *name;
    const char *rangeText;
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

const ScaleData &data(GradeSystem::Value value)
{
    return kScales[static_cast<size_t>(value)];
}

} // namespace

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
        for (const GradeSystem &scale : values()) {
            if (scale.name() == *code)
                return scale;
        }
    }
    return GradeSystem(decimal10);
}

const QList<GradeSystem> &GradeSystem::values()
{
    static const QList<GradeSystem> all = [] {
        QList<GradeSystem> list;
        for (size_t i = 0; i < kScales.size(); ++i)
            list.append(GradeSystem(static_cast<Value>(i)));
        return list;
    }();
    return all;
}

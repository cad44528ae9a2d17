#pragma once

#include <QList>
#include <QString>

#include <optional>

class AppLocalizations;

// A grading scale. A period stores its scale by name (the `grade_system` column); every grade of
// the period is a number on that scale.
class GradeSystem {
public:
    enum Value {
        decimal10,
        decimal10_0to10,
        decimal20,
        decimal30,
        swiss6,
        germany6,
        austria5,
        russia5,
        japan5,
        letters,
        percentage,
        percentage50,
        decimal4,
    };

    constexpr GradeSystem(Value value = decimal10) : m_value(value) {}

    Value value() const { return m_value; }
    // The stored code: the value's name ("decimal10_0to10").
    QString name() const;
    QString rangeText() const;
    double minValue() const;
    double maxValue() const;
    // Lowest passing grade (the highest one where lower is better).
    double passingValue() const;
    bool higherIsBetter() const;
    // Catalog key of the display name.
    QString labelKey() const;

    // The value on the common 1-10 reference: the minimum maps to 1, the passing grade to 6 and the
    // maximum to 10, linearly on each side of the passing grade (following the scale's direction).
    double toDecimal10(double value) const;
    // The grade's label: a letter band on `letters`, the Italian forms (7+, 7½, 8-) on the two 0/1-10
    // scales, the number text (whole as an integer, else one decimal) elsewhere.
    QString labelFromValue(double value) const;
    // The value of a typed label; 0.0 when it cannot be read.
    double valueFromLabel(const QString &label) const;
    QString minLabel() const;
    QString maxLabel() const;
    QString passingLabel() const;
    // The scale's display name from the catalog.
    QString displayNameLocalized(const AppLocalizations &catalog) const;

    // The scale with that exact name; decimal10 for none or an unknown code.
    static GradeSystem fromString(const std::optional<QString> &code);
    // All thirteen scales in declaration order.
    static const QList<GradeSystem> &values();

    friend bool operator==(GradeSystem a, GradeSystem b) { return a.m_value == b.m_value; }

private:
    Value m_value;
};

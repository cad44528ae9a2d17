#pragma once

#include "models/grade_system.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// The rules of the grade form, kept free of any widget: what the value field lets through, how a
// typed value is read and checked on a grading scale, the letter chips and the weight.
namespace grade_entry {

// The longest start of `text` that reads as a grade being typed: digits, an optional comma or
// point, up to two decimals and one trailing "+", "-" or "½". Anything after it is dropped.
QString filterValueText(const QString &text);

// Whether the scale offers the "+", "½" and "-" keys (the two 1-10 scales).
bool hasQuickKeys(GradeSystem scale);

// `text` without any quick-key symbol, followed by `symbol`: the last key pressed wins.
QString appendSymbol(const QString &text, const QString &symbol);

// The error under the value field, none when the text is a valid grade on the scale. Letters need a
// chosen letter.
std::optional<QString> validateValue(const AppLocalizations &catalog, GradeSystem scale, const QString &text);

// The value that is stored for the text (numbers with a comma or point, the quick-key forms, letters).
double storedValue(GradeSystem scale, const QString &text);

// The value a field starts with when an existing grade is edited: "7.0", "6.25".
QString editText(double value);

// "Es: 1 - 10", and the suffix "/10".
QString hintText(GradeSystem scale);
QString suffixText(GradeSystem scale);

// A bound of the range message: whole numbers as integers, else the decimal number.
QString rangeNumber(double value);

// The icon (a Material icon name) of a grade category; one for any other code.
QString categoryIcon(const QString &code);

// ---- letters ----
inline const QStringList &letterChips()
{
    static const QStringList chips = {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
        QStringLiteral("F")};
    return chips;
}
// The letter of the field: an existing grade's number shown as its letter, else the text; trimmed
// and upper-cased.
QString currentLetter(GradeSystem scale, const QString &text);
// "B+" selects "B"; "F" only selects itself.
bool letterChipSelected(const QString &current, const QString &chip);
// Green for A and B, orange for C and D, red for F (by the letter's 1-10 reference value).
QColor letterChipColor(const QString &letter);

// ---- weight (tenths; 10 is the normal weight) ----
inline const QList<int> &weightChips()
{
    static const QList<int> chips = {5, 10, 15, 20, 30};
    return chips;
}
// The weight a stored grade is edited with: a missing weight, or a legacy 0 or 1, is 10.
int editWeight(std::optional<qint64> stored);
// What the custom-weight field lets through: up to two digits, then one decimal after a comma or point.
QString filterCustomWeightText(const QString &text);
// The weight in tenths of a custom entry ("2.5" -> 25); none for no number or outside 0.5..10.
std::optional<int> parseCustomWeight(const QString &text);
// The field's starting text: "1.0", "2.5".
QString customWeightText(int tenths);

} // namespace grade_entry

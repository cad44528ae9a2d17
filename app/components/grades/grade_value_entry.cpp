/*
 * Reads, checks and formats what is typed into the value and weight fields of the grade form. A
 * value is cut by filterValueText while it is typed, judged by validateValue and turned into a
 * number by storedValue. storedValue has no way to report an error, so the text must have passed
 * validateValue first. Numbers go through readNumber, symbols and letters through the scale's own
 * label reading. Weights are whole tenths, and text is converted at the edges.
 */
#include "components/grades/grade_value_entry.h"

#include "app_localizations.h"

#include <QRegularExpression>
#include <cmath>

namespace grade_entry {

namespace {

const QString kHalf = QStringLiteral("½");

// The longest start of `text` that `pattern` (anchored at the start) matches.
QString leadingMatch(const QRegularExpression &pattern, const QString &text)
{
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? match.captured(0) : QString();
}

std::optional<double> readNumber(QString text)
{
    text = text.trimmed();
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

QString filterValueText(const QString &text)
{
    // ASCII digits only, like the numeric keyboard types them.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+[,.]?[0-9]{0,2}[+\\-½]?"));
    // "7,256" is cut to "7,25" and "7½+" to "7½". Text that does not start with a digit gives an
    // empty string.
    return leadingMatch(pattern, text);
}

bool hasQuickKeys(GradeSystem scale)
{
    return scale.value() == GradeSystem::decimal10 || scale.value() == GradeSystem::decimal10_0to10;
}

// Symbols are removed wherever they stand, so "7½" followed by "+" gives "7+", and an empty symbol
// just clears the old one.
QString appendSymbol(const QString &text, const QString &symbol)
{
    QString base = text;
    base.remove(QLatin1Char('+'));
    base.remove(QLatin1Char('-'));
    base.remove(kHalf);
    return base + symbol;
}

std::optional<QString> validateValue(const AppLocalizations &catalog, GradeSystem scale, const QString &text)
{
    const QString trimmed = text.trimmed();
    // A letter grade is chosen on the chips; without one there is nothing to store.
    if (trimmed.isEmpty())
        return catalog.insertGrade();
    if (scale.value() == GradeSystem::letters)
        return std::nullopt;
    const double value = scale.valueFromLabel(text);
    if (value == 0) {
        // A typed zero ("0", "0.0", "0,00") is a grade; anything else read as 0 is unreadable.
        const auto typed = readNumber(trimmed);
        const bool zero = typed && *typed == 0;
        // An F in either case is also accepted as a label worth 0.
        if (!zero && !trimmed.toUpper().contains(QLatin1Char('F')))
            return catalog.invalidGrade();
    }
    // On a scale that starts at 1, a typed 0 passes the check above and gets the range message
    // here. The catalog text takes the maximum first.
    if (value < scale.minValue() || value > scale.maxValue())
        return catalog.gradeRange(rangeNumber(scale.maxValue()), rangeNumber(scale.minValue()));
    return std::nullopt;
}

double storedValue(GradeSystem scale, const QString &text)
{
    // On the letter scale the field may hold the number of an existing grade, which is kept as it
    // is; a chosen letter is converted by the scale.
    if (scale.value() == GradeSystem::letters) {
        bool ok = false;
        const double number = text.toDouble(&ok);
        return ok && std::isfinite(number) ? number : scale.valueFromLabel(text);
    }
    const QString trimmed = text.trimmed();
    if (const auto number = readNumber(trimmed))
        return *number;
    return scale.valueFromLabel(trimmed);
}

QString editText(double value)
{
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(value, 'f', 1);
    // Fifteen significant digits hide binary rounding: 0.30000000000000004 is shown as "0.3".
    return QString::number(value, 'g', 15);
}

QString hintText(GradeSystem scale)
{
    return QStringLiteral("Es: %1 - %2")
        .arg(QString::number(qint64(scale.minValue())), QString::number(qint64(scale.maxValue())));
}

QString suffixText(GradeSystem scale)
{
    return QLatin1Char('/') + QString::number(qint64(scale.maxValue()));
}

QString rangeNumber(double value)
{
    // Unlike editText, a whole number gets no decimal: 10 gives "10", not "10.0". The bound also
    // keeps the cast within qint64.
    if (value == std::floor(value) && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString categoryIcon(const QString &code)
{
    if (code == QLatin1String("scritto"))
        return QStringLiteral("edit_note");
    if (code == QLatin1String("orale"))
        return QStringLiteral("record_voice_over");
    if (code == QLatin1String("pratico"))
        return QStringLiteral("science");
    return QStringLiteral("grade");
}

QString currentLetter(GradeSystem scale, const QString &text)
{
    bool ok = false;
    const double number = text.trimmed().toDouble(&ok);
    // A number becomes the scale's label and other text stays, so " b+ " ends as "B+".
    // letterChipSelected compares case-sensitively and relies on the upper case.
    const QString letter = ok && std::isfinite(number) ? scale.labelFromValue(number) : text;
    return letter.trimmed().toUpper();
}

bool letterChipSelected(const QString &current, const QString &chip)
{
    return current == chip || (chip != QLatin1String("F") && current.startsWith(chip));
}

QColor letterChipColor(const QString &letter)
{
    const GradeSystem scale(GradeSystem::letters);
    // The letter is compared by its value on the ten-point scale; exactly 8 is still green and
    // exactly 6 still orange.
    const double reference = scale.toDecimal10(scale.valueFromLabel(letter));
    if (reference >= 8)
        return QColor::fromRgba(0xFF4CAF50);
    if (reference >= 6)
        return QColor::fromRgba(0xFFFF9800);
    return QColor::fromRgba(0xFFF44336);
}

int editWeight(std::optional<qint64> stored)
{
    // Weights are tenths, so a stored 1 read literally would mean 0.1. Negative values also become
    // 10, while 25 stays 25.
    return stored && *stored > 1 ? int(*stored) : 10;
}

QString filterCustomWeightText(const QString &text)
{
    // Each part is optional, so an empty field or a lone comma can be typed, and "12,55" is cut to
    // "12,5". The range is left to parseCustomWeight.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{0,2}([.,][0-9]?)?"));
    return leadingMatch(pattern, text);
}

std::optional<int> parseCustomWeight(const QString &text)
{
    const auto value = readNumber(text);
    if (!value || *value < 0.5 || *value > 10)
        return std::nullopt;
    // Rounded, not truncated, because the product may land just below a whole number. Both limits
    // are allowed: "0,5" gives 5 and "10" gives 100.
    return int(std::lround(*value * 10));
}

QString customWeightText(int tenths)
{
    // Dividing by 10.0 keeps the fraction: 25 gives "2.5", which parseCustomWeight turns back into
    // 25.
    return QString::number(tenths / 10.0, 'f', 1);
}

} // namespace grade_entry

/*
 * Turns lists of grades into an average and a trend, and single values or averages into colours,
 * gradients, image paths and words. The trend is computed on top of the weighted average, so a
 * change to how weights count moves both. Colours, gradients, images and descriptions first
 * convert the value to the 1-10 reference with toDecimal10 and then test thresholds from high to
 * low, so the first match wins and each lower bound belongs to its band. The category functions at
 * the end map stored codes to catalog names.
 */
#include "classes/grade_utils.h"

#include "app_localizations.h"

#include <algorithm>
#include <cmath>

double GradeUtils::calculateWeightedAverage(const QList<Vote> &votes)
{
    double sum = 0;
    double weights = 0;
    for (const Vote &vote : votes) {
        if (!vote.countsInAverage)
            continue;
        // The missing case is tested first, so the empty optional is never dereferenced. Weights
        // are in tenths: an 8 with weight 10 and a 6 with weight 20 give (80 + 120) / 30, about
        // 6.67.
        const double w = (!vote.weight || *vote.weight <= 1) ? 10.0 : double(*vote.weight);
        sum += vote.vote * w;
        weights += w;
    }
    // Each counted grade adds more than 1 to the weights, so they are 0 just when nothing was
    // counted; the test avoids 0 / 0, which would give NaN.
    return weights == 0 ? 0.0 : sum / weights;
}

int GradeUtils::calculateTrend(const QList<Vote> &votes)
{
    const qsizetype n = votes.size();
    if (n < 2)
        return 0;
    // Sorts a copy, so the caller's list keeps its order. The sort is stable: grades with the same
    // date stay in the order they came in.
    QList<Vote> sorted = votes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Vote &a, const Vote &b) { return a.date < b.date; });
    // The window is half the list, held between 1 and 3: 2 or 3 grades give 1, 5 give 2, and 6 or
    // more give 3.
    const qsizetype k = std::clamp<qsizetype>(n / 2, 1, 3);
    const QList<Vote> recent = sorted.mid(n - k);
    // The earlier window ends where the recent one starts. With 7 grades k is 3: recent takes
    // indices 4 to 6, previous 1 to 3, and index 0 is ignored. As k never exceeds n / 2, both
    // windows hold k grades.
    const qsizetype previousStart = std::max<qsizetype>(0, n - 2 * k);
    const QList<Vote> previous = sorted.mid(previousStart, n - k - previousStart);
    const double r = calculateWeightedAverage(recent);
    const double q = calculateWeightedAverage(previous);
    // The 0.3 margin keeps small changes from counting as a trend: 7.2 after 7.0 gives 0, 7.4
    // after 7.0 gives 1. It applies to the values as stored, without conversion to the reference
    // scale.
    if (r > q + 0.3)
        return 1;
    if (r < q - 0.3)
        return -1;
    return 0;
}

QColor GradeUtils::getGradeColor(double value, GradeSystem scale)
{
    const double t = scale.toDecimal10(value);
    if (t >= 8)
        return QColor::fromRgba(0xFF4CAF50);
    if (t >= 7)
        return QColor::fromRgba(0xFFFF9800);
    if (t >= 6)
        return QColor::fromRgba(0xFFF44336);
    return QColor::fromRgba(0xFF9E9E9E);
}

QLinearGradient GradeUtils::getGradeGradient(std::optional<double> average, GradeSystem scale)
{
    constexpr QRgb grey600 = 0xFF757575, grey700 = 0xFF616161, green600 = 0xFF43A047, green700 = 0xFF388E3C,
                   lightGreen600 = 0xFF7CB342, orange400 = 0xFFFFA726, orange600 = 0xFFFB8C00, orange700 = 0xFFF57C00,
                   red500 = 0xFFF44336, red700 = 0xFFD32F2F, red800 = 0xFFC62828;
    // The grey pair remains only when there is no average; once there is one, some branch below
    // replaces both colours.
    QRgb first = grey600;
    QRgb second = grey700;
    if (average) {
        const double t = scale.toDecimal10(*average);
        if (t >= 8) {
            first = green600, second = green700;
        } else if (t >= 7) {
            first = lightGreen600, second = green600;
        } else if (t >= 6.5) {
            first = orange400, second = lightGreen600;
        } else if (t >= 6) {
            first = orange600, second = orange700;
        } else if (t >= 5.5) {
            first = orange600, second = red500;
        } else if (t >= 5) {
            first = red500, second = orange600;
        } else {
            first = red700, second = red800;
        }
    }
    // In ObjectMode the coordinates are fractions of the painted item's bounding box, so 0,0 to
    // 1,1 spans its diagonal. Without that mode the gradient would be about one unit long.
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setSpread(QGradient::PadSpread);
    gradient.setColorAt(0, QColor::fromRgba(first));
    gradient.setColorAt(1, QColor::fromRgba(second));
    return gradient;
}

QString GradeUtils::getMascotAssetForAverage(std::optional<double> average, GradeSystem scale)
{
    // With no average the image is the same as for a reference value from 6 up to 7.
    if (!average)
        return QStringLiteral("assets/mascotte/grade_middle.png");
    const double t = scale.toDecimal10(*average);
    if (t >= 7)
        return QStringLiteral("assets/mascotte/grade_up.png");
    if (t >= 6)
        return QStringLiteral("assets/mascotte/grade_middle.png");
    return QStringLiteral("assets/mascotte/grade_down.png");
}

QString GradeUtils::getGradeDescription(const AppLocalizations &catalog, GradeSystem scale, double value)
{
    const double t = scale.toDecimal10(value);
    if (t >= 9)
        return catalog.gradesDescriptionExcellent();
    if (t >= 8)
        return catalog.gradesDescriptionVeryGood();
    if (t >= 7)
        return catalog.gradesDescriptionGood();
    if (t >= 6)
        return catalog.gradesDescriptionSufficient();
    if (t >= 5)
        return catalog.gradesDescriptionInsufficient();
    return catalog.gradesDescriptionVeryInsufficient();
}

QString GradeUtils::formatWeight(int weight)
{
    // Whole results drop the decimal: 10 gives 1.0 and prints as 1, while 15 gives 1.5 and keeps
    // one digit.
    const double x = weight / 10.0;
    const QString number = x == std::floor(x) ? QString::number(qint64(x)) : QString::number(x, 'f', 1);
    return QStringLiteral("×") + number;
}

const QStringList &GradeCategories::all()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QStringList codes{QStringLiteral("scritto"), QStringLiteral("orale"), QStringLiteral("pratico")};
    return codes;
}

QString GradeCategories::getDisplayName(const AppLocalizations &catalog, const QString &code)
{
    if (code == QLatin1String("scritto"))
        return catalog.gradeCategoryWritten();
    if (code == QLatin1String("orale"))
        return catalog.gradeCategoryOral();
    if (code == QLatin1String("pratico"))
        return catalog.gradeCategoryPractical();
    return code;
}

#pragma once

#include "classes/vote.h"
#include "models/grade_system.h"

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppLocalizations;

// Averages, trend and the colours, images and words that show how good a grade is. Values are on
// their scale; the looks are decided on the 1-10 reference value.
class GradeUtils {
public:
    GradeUtils() = delete;

    // Σ(value · weight) / Σ weight over the grades that count; a missing weight, or one of 1 or
    // less, is the normal weight 10. 0.0 when nothing counts.
    static double calculateWeightedAverage(const QList<Vote> &votes);
    // 1 when the latest grades (up to three) average more than 0.3 above the ones before them,
    // -1 when more than 0.3 below, else 0 (also for fewer than two grades).
    static int calculateTrend(const QList<Vote> &votes);
    static QColor getGradeColor(double value, GradeSystem scale);
    // A two-colour gradient from the top-left to the bottom-right corner of the item it fills.
    static QLinearGradient getGradeGradient(std::optional<double> average, GradeSystem scale);
    static QString getMascotAssetForAverage(std::optional<double> average, GradeSystem scale);
    static QString getGradeDescription(const AppLocalizations &catalog, GradeSystem scale, double value);
    // "×1", "×1.5" for a weight in tenths.
    static QString formatWeight(int weight);
};

// The grade categories stored in `votes.category`.
class GradeCategories {
public:
    GradeCategories() = delete;
    static const QStringList &all(); // "scritto", "orale", "pratico"
    // The catalog name of a category; any other code comes back unchanged.
    static QString getDisplayName(const AppLocalizations &catalog, const QString &code);
};

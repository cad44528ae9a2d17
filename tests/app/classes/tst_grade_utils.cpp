/*
 * Checks the arithmetic and the looks of school grades: weighted average, trend, colours, mascot
 * and the text for a weight or category. Most cases build votes through one helper whose day
 * argument fixes their order in time, which matters to the trend. The looks are checked on several
 * grade scales, since they depend on the value a grade has after conversion and not on the number
 * as entered.
 */
#include "app_localizations.h"
#include "classes/grade_utils.h"

#include <QTest>

namespace {
// Weights are in tenths, so 10 is the normal weight and 20 counts double. Without a weight the
// vote counts as normal.
Vote grade(double value, int dayOfMonth, std::optional<qint64> weight = std::nullopt, bool counts = true)
{
    Vote v;
    v.vote = value;
    v.date = QDateTime(QDate(2025, 3, dayOfMonth), QTime(9, 0));
    v.weight = weight;
    v.countsInAverage = counts;
    v.category = "scritto";
    return v;
}
} // namespace

class TestGradeUtils : public QObject {
    Q_OBJECT

private slots:
    // Votes that do not count drop out of both the sum and the weights. In the case with weights
    // 1, 0 and 10, all three weigh the same, giving (6 + 8 + 10) / 3 = 8.
    void weightedAverage()
    {
        // (6 × 10 + 8 × 20) / 30 = 7.333; the 4 is excluded. Rounded to three places because
        // QCOMPARE allows doubles only a tiny difference.
        QCOMPARE(std::round(GradeUtils::calculateWeightedAverage({grade(6, 1), grade(8, 2, 20), grade(4, 3, 10, false)}) * 1000) / 1000,
            7.333);
        // Weights of 1 or less are the normal weight.
        QCOMPARE(GradeUtils::calculateWeightedAverage({grade(6, 1, 1), grade(8, 2, 0), grade(10, 3, 10)}), 8.0);
        // With nothing left to average the result is 0, not a division by zero.
        QCOMPARE(GradeUtils::calculateWeightedAverage({grade(6, 1, 10, false)}), 0.0);
        QCOMPARE(GradeUtils::calculateWeightedAverage({}), 0.0);
    }

    // The trend sets the average of the latest k votes against that of the k before them and gives
    // 1, -1 or 0.
    void trend_data()
    {
        QTest::addColumn<QList<Vote>>("votes");
        QTest::addColumn<int>("trend");
        QTest::newRow("none") << QList<Vote>{} << 0;
        QTest::newRow("one") << QList<Vote>{grade(5, 1)} << 0;
        // Out of date order on purpose: sorted by date first.
        QTest::newRow("rising 4..8") << QList<Vote>{grade(8, 5), grade(4, 1), grade(6, 3), grade(5, 2), grade(7, 4)} << 1;
        // The older pair averages 7.5 and the later one 4.5.
        QTest::newRow("falling") << QList<Vote>{grade(8, 1), grade(7, 2), grade(5, 3), grade(4, 4)} << -1;
        // A rise of 0.2 is too small to count.
        QTest::newRow("within 0.3") << QList<Vote>{grade(6, 1), grade(6.2, 2)} << 0;
        // k is at most 3: of 8 grades only the last 6 are compared.
        QTest::newRow("k clamps at 3") << QList<Vote>{grade(1, 1), grade(1, 2), grade(6, 3), grade(6, 4), grade(6, 5),
                                                      grade(6, 6), grade(6, 7), grade(6, 8)} << 0;
        // The only recent vote is excluded, so that side averages 0 against 6 and the trend points
        // down.
        QTest::newRow("excluded recent side averages 0")
            << QList<Vote>{grade(6, 1), grade(7, 2, 10, false)} << -1;
    }

    void trend()
    {
        QFETCH(QList<Vote>, votes);
        QFETCH(int, trend);
        QCOMPARE(GradeUtils::calculateTrend(votes), trend);
    }

    // The looks do not all change at the same values, so neighbouring rows isolate the limits.
    // From 6.5 to 6 only the gradient changes; from 6 to 5.9 the colour, mascot and description
    // change but the gradient stays.
    void looksFollowTheReferenceValue_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QRgb>("color");
        QTest::addColumn<QRgb>("gradientStart");
        QTest::addColumn<QString>("mascot");
        QTest::addColumn<QString>("description");
        QTest::newRow("decimal10 9") << "decimal10" << 9.0 << QRgb(0xFF4CAF50) << QRgb(0xFF43A047) << "grade_up" << "Excellent";
        QTest::newRow("decimal10 8") << "decimal10" << 8.0 << QRgb(0xFF4CAF50) << QRgb(0xFF43A047) << "grade_up" << "Very good";
        QTest::newRow("decimal10 7.5") << "decimal10" << 7.5 << QRgb(0xFFFF9800) << QRgb(0xFF7CB342) << "grade_up" << "Good";
        QTest::newRow("decimal10 6.5") << "decimal10" << 6.5 << QRgb(0xFFF44336) << QRgb(0xFFFFA726) << "grade_middle" << "Sufficient";
        QTest::newRow("decimal10 6") << "decimal10" << 6.0 << QRgb(0xFFF44336) << QRgb(0xFFFB8C00) << "grade_middle" << "Sufficient";
        QTest::newRow("decimal10 5.9") << "decimal10" << 5.9 << QRgb(0xFF9E9E9E) << QRgb(0xFFFB8C00) << "grade_down" << "Insufficient";
        QTest::newRow("decimal10 5") << "decimal10" << 5.0 << QRgb(0xFF9E9E9E) << QRgb(0xFFF44336) << "grade_down" << "Insufficient";
        QTest::newRow("decimal10 3") << "decimal10" << 3.0 << QRgb(0xFF9E9E9E) << QRgb(0xFFD32F2F) << "grade_down" << "Severely insufficient";
        // On this scale a low number is a good grade: 2 converts to 8.667 and gets the looks of an
        // 8.
        QTest::newRow("germany6 2 (8.667)") << "germany6" << 2.0 << QRgb(0xFF4CAF50) << QRgb(0xFF43A047) << "grade_up" << "Very good";
        QTest::newRow("letters B") << "letters" << 3.0 << QRgb(0xFF4CAF50) << QRgb(0xFF43A047) << "grade_up" << "Very good";
    }

    void looksFollowTheReferenceValue()
    {
        QFETCH(QString, scale);
        QFETCH(double, value);
        QFETCH(QRgb, color);
        QFETCH(QRgb, gradientStart);
        QFETCH(QString, mascot);
        QFETCH(QString, description);
        const GradeSystem s = GradeSystem::fromString(scale);
        QCOMPARE(GradeUtils::getGradeColor(value, s).rgba(), color);
        // Only the first stop is compared here.
        QCOMPARE(GradeUtils::getGradeGradient(value, s).stops().first().second.rgba(), gradientStart);
        QCOMPARE(GradeUtils::getMascotAssetForAverage(value, s), "assets/mascotte/" + mascot + ".png");
        QCOMPARE(GradeUtils::getGradeDescription(AppLocalizations::forLanguage("en"), s, value), description);
    }

    // No average is a case of its own, not a 0: it gives a grey gradient and the middle mascot,
    // where a low grade gets "grade_down".
    void noAverage()
    {
        const QLinearGradient g = GradeUtils::getGradeGradient(std::nullopt, GradeSystem());
        QCOMPARE(g.stops().first().second.rgba(), QRgb(0xFF757575));
        QCOMPARE(g.stops().last().second.rgba(), QRgb(0xFF616161));
        // Object mode measures from 0 to 1 across the painted shape, so the final stop (1, 1) is
        // its bottom right corner at whatever size.
        QCOMPARE(g.coordinateMode(), QGradient::ObjectMode);
        QCOMPARE(g.finalStop(), QPointF(1, 1));
        QCOMPARE(GradeUtils::getMascotAssetForAverage(std::nullopt, GradeSystem()), QStringLiteral("assets/mascotte/grade_middle.png"));
    }

    // The weight is divided by ten and a whole result loses its decimals: 30 gives ×3, 12 gives
    // ×1.2.
    void formatWeight_data()
    {
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("text");
        QTest::newRow("10") << 10 << QStringLiteral("×1");
        QTest::newRow("15") << 15 << QStringLiteral("×1.5");
        QTest::newRow("5") << 5 << QStringLiteral("×0.5");
        QTest::newRow("30") << 30 << QStringLiteral("×3");
        QTest::newRow("12") << 12 << QStringLiteral("×1.2");
    }

    void formatWeight()
    {
        QFETCH(int, weight);
        QFETCH(QString, text);
        QCOMPARE(GradeUtils::formatWeight(weight), text);
    }

    void categories()
    {
        QCOMPARE(GradeCategories::all(), QStringList({"scritto", "orale", "pratico"}));
        const auto &en = AppLocalizations::forLanguage("en");
        QCOMPARE(GradeCategories::getDisplayName(en, "orale"), QStringLiteral("Oral"));
        QCOMPARE(GradeCategories::getDisplayName(en, "pratico"), QStringLiteral("Practical"));
        // A category without a translation is shown under its own name.
        QCOMPARE(GradeCategories::getDisplayName(en, "lab"), QStringLiteral("lab"));
    }
};

QTEST_GUILESS_MAIN(TestGradeUtils)
#include "tst_grade_utils.moc"

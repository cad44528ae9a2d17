/*
 * Pins down the grade scales: how a code selects a scale, how a value converts to the ten-point
 * scale, how values and labels turn into each other, and which scale a locale and school level
 * start with. The conversion and label tables name their scale by code and build it through
 * fromString. That function answers decimal10 for a code it does not know, so a misspelled code in
 * a row tests decimal10 without any warning.
 */
#include "app_localizations.h"
#include "models/grade_system.h"
#include "models/grade_system_defaults.h"

#include <QTest>

namespace {
// Lets the tables state thirds with three decimals: 8.6666... becomes 8.667. QCOMPARE allows
// doubles only a tiny relative difference, so the raw result would not match.
double round3(double value)
{
    return std::round(value * 1000) / 1000;
}
} // namespace

class TestGradeSystem : public QObject {
    Q_OBJECT

private slots:
    void fromString_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("isNull");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact") << "decimal10_0to10" << false << "decimal10_0to10";
        QTest::newRow("last") << "decimal4" << false << "decimal4";
        // Codes must match exactly. Wrong case is treated like an unknown code and gives
        // decimal10, not decimal20.
        QTest::newRow("wrong case") << "Decimal20" << false << "decimal10";
        QTest::newRow("unknown") << "stars5" << false << "decimal10";
        // A QString column cannot hold a missing optional, so isNull says that nullopt is passed
        // instead of the code.
        QTest::newRow("null") << "" << true << "decimal10";
    }

    void fromString()
    {
        QFETCH(QString, code);
        QFETCH(bool, isNull);
        QFETCH(QString, expected);
        QCOMPARE(GradeSystem::fromString(isNull ? std::nullopt : std::optional<QString>(code)).name(), expected);
    }

    void toDecimal10_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Builds the row name from scale and value, such as "decimal20 15", so a failure shows its
        // input. The values must follow the order of the columns above.
        const auto row = [](const char *scale, double value, double expected) {
            QTest::addRow("%s %g", scale, value) << QString::fromLatin1(scale) << value << expected;
        };
        row("decimal10", 4.5, 4.5);
        row("decimal10", 11, 11); // unchanged, not clamped
        // The expected values follow two straight lines that meet at the passing grade: the worst
        // grade maps to 1, the passing grade to 6 and the best to 10. Here 5 is the passing grade,
        // so 7.5 lies halfway to 10 and gives 6 + 4 * 0.5 = 8.
        row("decimal10_0to10", 0, 1);
        row("decimal10_0to10", 5, 6);
        row("decimal10_0to10", 7.5, 8);
        row("decimal10_0to10", 10, 10);
        row("decimal20", 0, 1);
        row("decimal20", 10, 6);
        row("decimal20", 15, 8);
        row("decimal30", 18, 6);
        row("decimal30", 17, 6); // the passing grade is the minimum
        // Between 18 and 30: 6 + 4 * (24 - 18) / (30 - 18) = 8.
        row("decimal30", 24, 8);
        row("decimal30", 30, 10);
        // On this scale 1 is the best grade and 6 the worst, with 4 as the passing grade. A 2
        // gives 6 + 4 * (4 - 2) / (4 - 1) = 8.667, and a 5, halfway from 4 to 6, gives 6 - 5 * 0.5
        // = 3.5.
        row("germany6", 1, 10);
        row("germany6", 2, 8.667);
        row("germany6", 4, 6);
        row("germany6", 5, 3.5);
        row("germany6", 6, 1);
        row("germany6", 7, 1); // beyond the worst end
        // Letters are handled as numbers from 0 to 4 with the passing grade at 1, so 2 is a third
        // of the way up: 6 + 4 / 3 = 7.333.
        row("letters", 0, 1);
        row("letters", 2, 7.333);
        row("letters", 3, 8.667);
        row("letters", 4, 10);
        row("percentage", 30, 3.5);
        row("percentage", 60, 6);
        row("percentage", 80, 8);
        row("percentage50", 75, 8);
        // Best is 1, and the passing grade 4 is also the worst, so the whole scale lies between 6
        // and 10. 2.5 is the middle and gives 8.
        row("decimal4", 1, 10);
        row("decimal4", 2.5, 8);
        row("decimal4", 4, 6);
        row("russia5", 3, 6);
        row("swiss6", 5, 8);
    }

    void toDecimal10()
    {
        QFETCH(QString, scale);
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(round3(GradeSystem::fromString(scale).toDecimal10(value)), expected);
    }

    void labelFromValue_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        const auto row = [](const char *scale, double value, const QString &label) {
            QTest::addRow("%s %g", scale, value) << QString::fromLatin1(scale) << value << label;
        };
        // On this scale the labels go by the nearest quarter: .25 is written as a plus, .5 as a
        // half and .75 as a minus on the next whole number. 6.87 is closer to 6.75 than to 7 and
        // becomes 7-, while 6.9 is closer to 7.
        row("decimal10", 7, "7");
        row("decimal10", 7.1, "7");
        row("decimal10", 7.25, "7+");
        row("decimal10", 7.5, QStringLiteral("7½"));
        row("decimal10", 6.87, "7-");
        row("decimal10", 6.9, "7");
        row("decimal10", 5.12, "5");
        row("decimal10", 5.5, QStringLiteral("5½"));
        row("decimal10_0to10", 0.75, "1-");
        // A letter starts at a lower bound and values are not rounded up to it: 3.7 is an A, but
        // 3.69 is still a B+.
        row("letters", 3.7, "A");
        row("letters", 3.69, "B+");
        row("letters", 3.0, "B");
        row("letters", 2.7, "B");
        row("letters", 0.69, "F");
        row("decimal20", 14, "14");
        // Scales without quarter marks show at most one decimal, and none for a whole number:
        // 13.25 becomes 13.3, while 14 stays 14.
        row("decimal20", 13.25, "13.3");
        row("germany6", 2.5, "2.5");
    }

    void labelFromValue()
    {
        QFETCH(QString, scale);
        QFETCH(double, value);
        QFETCH(QString, label);
        QCOMPARE(GradeSystem::fromString(scale).labelFromValue(value), label);
    }

    void valueFromLabel_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QString>("label");
        QTest::addColumn<double>("value");
        const auto row = [](const char *scale, const QString &label, double value) {
            QTest::addRow("%s '%s'", scale, qPrintable(label)) << QString::fromLatin1(scale) << label << value;
        };
        row("decimal10", QStringLiteral("7½"), 7.5);
        // The reverse of the quarter labels: a minus takes 0.25 off, so 8- is 7.75, and a plus
        // adds 0.25. Blanks around the label are ignored, and a comma works as the decimal sign.
        row("decimal10", "8-", 7.75);
        row("decimal10", " 6+ ", 6.25);
        row("decimal10", "6,5", 6.5);
        row("decimal10", "x", 0.0);
        // With an unreadable number the sign is ignored as well: the result is 0, not 0.25.
        row("decimal10", "x+", 0.0);
        row("decimal10_0to10", "9", 9.0);
        row("letters", " b+ ", 3.3);
        // Capped at the top of the scale, so A+ has the same value as the 3.7 to 4.0 range's upper
        // end.
        row("letters", "A+", 4.0);
        row("letters", "B-", 2.7);
        row("letters", "E", 0.0);
        row("decimal20", " 12,5 ", 12.5);
        row("decimal20", "12+", 0.0); // no Italian forms on other scales
        row("percentage", "nan", 0.0);
    }

    void valueFromLabel()
    {
        QFETCH(QString, scale);
        QFETCH(QString, label);
        QFETCH(double, value);
        QCOMPARE(GradeSystem::fromString(scale).valueFromLabel(label), value);
    }

    void boundLabelsAndNames()
    {
        const GradeSystem letters(GradeSystem::letters);
        QCOMPARE(QStringList({letters.minLabel(), letters.maxLabel(), letters.passingLabel()}), QStringList({"F", "A", "D"}));
        // A scale built without an argument is decimal10, the same one that fromString falls back
        // to.
        const GradeSystem decimal10;
        QCOMPARE(QStringList({decimal10.minLabel(), decimal10.maxLabel(), decimal10.passingLabel()}),
            QStringList({"1", "10", "6"}));
        const auto &en = AppLocalizations::forLanguage("en");
        QCOMPARE(GradeSystem(GradeSystem::germany6).displayNameLocalized(en), QStringLiteral("1 - 6 (DE, 1 best)"));
        QCOMPARE(GradeSystem(GradeSystem::percentage).displayNameLocalized(en), QStringLiteral("0 - 100% (60+)"));
        QCOMPARE(GradeSystem(GradeSystem::russia5).displayNameLocalized(AppLocalizations::forLanguage("ru")),
            QStringLiteral("1 - 5 (РФ)"));
        // Every scale has a catalog name.
        for (const GradeSystem &scale : GradeSystem::values())
            QVERIFY(!scale.displayNameLocalized(en).isEmpty());
    }

    void defaultForLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("scale");
        QTest::newRow("it_IT") << "it_IT" << "" << "decimal10";
        // The level is matched regardless of case, accents and surrounding blanks: this row and
        // the next one both lead to the university scale.
        QTest::newRow("it_IT university") << "it_IT" << QStringLiteral("Università ") << "decimal30";
        QTest::newRow("it without country, universita") << "it" << "universita" << "decimal30";
        QTest::newRow("de_AT university") << "de_AT" << "university" << "decimal4";
        QTest::newRow("de_DE") << "de_DE" << "high_school" << "germany6";
        // University alone does not change the scale. With de_AT it selects decimal4, but the bare
        // language de stays with germany6.
        QTest::newRow("de without country, university") << "de" << "university" << "germany6";
        // In Canada and Belgium the country is not enough and the language decides: fr_CA and
        // en_CA differ, and so do fr_BE and nl_BE.
        QTest::newRow("fr_CA") << "fr_CA" << "" << "percentage";
        QTest::newRow("en_CA") << "en_CA" << "" << "letters";
        QTest::newRow("fr_BE") << "fr_BE" << "" << "decimal20";
        QTest::newRow("nl_BE") << "nl_BE" << "" << "decimal10";
        QTest::newRow("de_CH") << "de_CH" << "" << "swiss6";
        // Elsewhere the country outweighs the language: en_IT gets the Italian scale, although
        // en_GB gets letters.
        QTest::newRow("en_IT: the country first") << "en_IT" << "" << "decimal10";
        QTest::newRow("ru_RU") << "ru_RU" << "" << "russia5";
        QTest::newRow("es_MX") << "es_MX" << "" << "percentage";
        QTest::newRow("pt_BR") << "pt_BR" << "" << "decimal10_0to10";
        // The script in the middle must be skipped, so that TW is found as the country.
        QTest::newRow("zh_Hant_TW") << "zh_Hant_TW" << "" << "percentage";
        QTest::newRow("en_GB") << "en_GB" << "" << "letters";
        // DD must be recognized as a country, since the bare language de with the same level gives
        // germany6 and not decimal4.
        QTest::newRow("retired region DD") << "de_DD" << "university" << "decimal4";
        QTest::newRow("retired language in") << "in" << "" << "percentage";
        QTest::newRow("pl_PL") << "pl_PL" << "" << "decimal10";
        QTest::newRow("tr") << "tr" << "" << "percentage50";
    }

    void defaultForLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, level);
        QFETCH(QString, scale);
        // An empty level column is passed as nullopt, meaning that the school level is not known.
        QCOMPARE(GradeSystemDefaults::defaultForLocale(locale, level.isEmpty() ? std::nullopt : std::optional(level)).name(),
            scale);
    }
};

QTEST_GUILESS_MAIN(TestGradeSystem)
#include "tst_grade_system.moc"

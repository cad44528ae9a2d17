// The grade form's rules without widgets: what the value field keeps, how typed values read and
// validate on each scale, the quick keys, the letter chips and the custom weight.
#include "components/grades/grade_value_entry.h"
#include "l10n_qml.h"

#include <QTest>

using namespace grade_entry;

// Checks free functions that hold no state between calls, mostly through tables. Text goes through
// them in the order the form would use: a filter decides what the field keeps, validation gives an
// error or nothing, and conversion gives the number to store. Weights follow the same path but are
// counted in whole tenths.
class TestGradeValueEntry : public QObject {
    Q_OBJECT

    const AppLocalizations &en() { return L10n::instance()->catalog(); }

private slots:
    // Once is enough, since no test changes the language. The expected messages below are English
    // literals and would fail under another one.
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    void valueFilter_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("plain") << "7" << "7";
        QTest::newRow("comma and two decimals") << "6,25" << "6,25";
        // Extra decimals are cut, not rounded: 6.255 keeps "6.25".
        QTest::newRow("third decimal dropped") << "6.255" << "6.25";
        QTest::newRow("one symbol") << "7+" << "7+";
        QTest::newRow("second symbol dropped") << "7+-" << "7+";
        QTest::newRow("half") << "7½" << "7½";
        QTest::newRow("letters after the number") << "8abc" << "8";
        // The text must begin with an ASCII digit; otherwise nothing is kept, not even the digits
        // that follow.
        QTest::newRow("no leading digit") << "+7" << "";
        QTest::newRow("second separator") << "7.5.1" << "7.5";
        QTest::newRow("non-ASCII digits") << "٧" << "";
    }
    void valueFilter()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(filterValueText(typed), kept);
    }

    void quickKeysReplaceEachOther()
    {
        QCOMPARE(appendSymbol("7", "+"), QString("7+"));
        // A new symbol takes the place of the old one instead of being added, so the text never
        // carries two and passes the filter unchanged.
        QCOMPARE(appendSymbol(appendSymbol("7", "+"), "½"), QString("7½"));
        QCOMPARE(appendSymbol("7½", "-"), QString("7-"));
        QVERIFY(hasQuickKeys(GradeSystem::decimal10));
        QVERIFY(hasQuickKeys(GradeSystem::decimal10_0to10));
        QVERIFY(!hasQuickKeys(GradeSystem::percentage));
    }

    void validation_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error"); // "" for valid
        // Compared just for valid rows and for range errors, which still have a number behind
        // them. In the rows "Invalid grade" and "Enter the grade" the 0.0 is a filler.
        QTest::addColumn<double>("stored");
        const QString range10 = "The grade must be between 1 and 10";
        // A plus adds a quarter, a half sign adds 0.5 and a minus takes a quarter away: 7 becomes
        // 7.25, 7.5 and 6.75.
        QTest::newRow("7+") << int(GradeSystem::decimal10) << "7+" << "" << 7.25;
        QTest::newRow("7½") << int(GradeSystem::decimal10) << "7½" << "" << 7.5;
        QTest::newRow("7-") << int(GradeSystem::decimal10) << "7-" << "" << 6.75;
        QTest::newRow("6,5") << int(GradeSystem::decimal10) << "6,5" << "" << 6.5;
        QTest::newRow("6.25") << int(GradeSystem::decimal10) << "6.25" << "" << 6.25;
        // A decimal comma is accepted in a plain number, as in "6,5", but not together with a
        // symbol.
        QTest::newRow("7,5+ needs a point") << int(GradeSystem::decimal10) << "7,5+" << "Invalid grade" << 0.0;
        // The range is checked after the symbol is applied: 10 alone is valid, 10 + 0.25 is not.
        QTest::newRow("10+ above the range") << int(GradeSystem::decimal10) << "10+" << range10 << 10.25;
        QTest::newRow("0 below a 1-based range") << int(GradeSystem::decimal10) << "0" << range10 << 0.0;
        QTest::newRow("empty") << int(GradeSystem::decimal10) << "" << "Enter the grade" << 0.0;
        // Zero is a real grade on this scale, so it must not be mistaken for text that could not
        // be read. The next two rows repeat this for other spellings of zero.
        QTest::newRow("0 on 0-10") << int(GradeSystem::decimal10_0to10) << "0" << "" << 0.0;
        QTest::newRow("0.00 on 0-10") << int(GradeSystem::decimal10_0to10) << "0.00" << "" << 0.0;
        QTest::newRow("0,0 on 0-10") << int(GradeSystem::decimal10_0to10) << "0,0" << "" << 0.0;
        QTest::newRow("85,5 percent") << int(GradeSystem::percentage) << "85,5" << "" << 85.5;
        QTest::newRow("101 percent") << int(GradeSystem::percentage) << "101" << "The grade must be between 0 and 100" << 101.0;
        QTest::newRow("17 on 18-30") << int(GradeSystem::decimal30) << "17" << "The grade must be between 18 and 30" << 17.0;
        QTest::newRow("letter B") << int(GradeSystem::letters) << "B" << "" << 3.0;
        QTest::newRow("letter without a choice") << int(GradeSystem::letters) << "" << "Enter the grade" << 0.0;
    }
    void validation()
    {
        QFETCH(int, scale);
        QFETCH(QString, text);
        QFETCH(QString, error);
        QFETCH(double, stored);
        const GradeSystem system(static_cast<GradeSystem::Value>(scale));
        QCOMPARE(validateValue(en(), system, text).value_or(QString()), error);
        // "Enter the grade" does not start with "The grade", so an empty field is left out of this
        // comparison.
        if (error.isEmpty() || error.startsWith("The grade"))
            QCOMPARE(storedValue(system, text), stored);
    }

    void hintAndSuffix()
    {
        QCOMPARE(hintText(GradeSystem::decimal10), QString("Es: 1 - 10"));
        QCOMPARE(suffixText(GradeSystem::decimal10), QString("/10"));
        QCOMPARE(hintText(GradeSystem::percentage), QString("Es: 0 - 100"));
        QCOMPARE(suffixText(GradeSystem::percentage), QString("/100"));
        QCOMPARE(hintText(GradeSystem::decimal30), QString("Es: 18 - 30"));
    }

    void editingShowsTheStoredNumber()
    {
        // A whole number is written with one decimal, while 6.25 keeps both of its own.
        QCOMPARE(editText(7), QString("7.0"));
        QCOMPARE(editText(6.25), QString("6.25"));
        // The edited text saves the same value back.
        QCOMPARE(storedValue(GradeSystem::decimal10, editText(6.25)), 6.25);
        // An existing letter grade is stored as its points and shown as its letter.
        QCOMPARE(currentLetter(GradeSystem::letters, editText(3.0)), QString("B"));
    }

    void letterChips()
    {
        // The chips stand for whole letters, so a stored "B+" lights the B chip. An empty value
        // lights none.
        QVERIFY(letterChipSelected("B+", "B"));
        QVERIFY(letterChipSelected("F", "F"));
        QVERIFY(!letterChipSelected("A", "F"));
        QVERIFY(!letterChipSelected("", "A"));
        // Spaces and case are ignored when a letter is read.
        QCOMPARE(currentLetter(GradeSystem::letters, " b "), QString("B"));
        const QColor green = QColor::fromRgba(0xFF4CAF50);
        const QColor orange = QColor::fromRgba(0xFFFF9800);
        const QColor red = QColor::fromRgba(0xFFF44336);
        QCOMPARE(letterChipColor("A"), green);
        QCOMPARE(letterChipColor("B"), green);
        QCOMPARE(letterChipColor("C"), orange);
        QCOMPARE(letterChipColor("D"), orange);
        QCOMPARE(letterChipColor("F"), red);
    }

    void customWeight_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<int>("tenths"); // -1: no change
        QTest::newRow("2.5") << "2.5" << "2.5" << 25;
        QTest::newRow("comma") << "1,5" << "1,5" << 15;
        QTest::newRow("0.5 lowest") << "0.5" << "0.5" << 5;
        QTest::newRow("10 highest") << "10" << "10" << 100;
        // The second decimal is dropped, not rounded, giving 25 tenths rather than 26.
        QTest::newRow("2.55 keeps one decimal") << "2.55" << "2.5" << 25;
        // The filter limits the shape of the text and not its value: "12" stays in the field, and
        // the parser then refuses it because weights run from 0.5 to 10.
        QTest::newRow("12 out of range") << "12" << "12" << -1;
        QTest::newRow("0.4 out of range") << "0.4" << "0.4" << -1;
        QTest::newRow("empty") << "" << "" << -1;
        QTest::newRow("three digits") << "123" << "12" << -1;
    }
    void customWeight()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(int, tenths);
        QCOMPARE(filterCustomWeightText(typed), kept);
        // The parser gets the filtered text, as it would from the field. Valid results lie between
        // 5 and 100 tenths, so -1 can stand for "no change" without clashing with a weight.
        QCOMPARE(parseCustomWeight(kept).value_or(-1), tenths);
    }

    void storedWeightForEditing()
    {
        // Missing, 0 and 1 all open the editor at 10 tenths, a weight of 1.0; 25 is already in
        // tenths and stays as it is.
        QCOMPARE(editWeight(std::nullopt), 10);
        QCOMPARE(editWeight(0), 10);
        QCOMPARE(editWeight(1), 10);
        QCOMPARE(editWeight(25), 25);
        QCOMPARE(customWeightText(10), QString("1.0"));
        QCOMPARE(customWeightText(25), QString("2.5"));
    }
};

// No GUI application is needed: QColor is a plain value type and works without one.
QTEST_GUILESS_MAIN(TestGradeValueEntry)
#include "tst_grade_value_entry.moc"

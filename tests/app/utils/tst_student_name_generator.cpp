// Placeholder student names: the language's word bank and template, every adjective-noun pair.
#include "utils/student_name_generator.h"

#include <QSet>
#include <QTest>

namespace {

// Enough draws that all 144 pairs of a bank turn up (a pair is missed with odds below 1e-6).
QSet<QString> drawMany(const QString &language)
{
    // The set drops repeated draws, so its size counts distinct names and not the 3000 calls.
    QSet<QString> names;
    for (int i = 0; i < 3000; ++i)
        names.insert(generateModelStudentName(language));
    return names;
}

} // namespace

class TstStudentNameGenerator : public QObject {
    Q_OBJECT

private slots:
    void bankOfTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("sameBankAs");
        QTest::newRow("pt-BR") << QStringLiteral("pt-BR") << QStringLiteral("pt");
        // Surrounding blanks, letter case and the underscore must not matter: " PT_br " has to
        // reach the same bank as "pt".
        QTest::newRow("pt_BR upper case with blanks") << QStringLiteral(" PT_br ") << QStringLiteral("pt");
        QTest::newRow("Romanian") << QStringLiteral("ro") << QStringLiteral("en");
        QTest::newRow("unknown") << QStringLiteral("xx") << QStringLiteral("en");
        QTest::newRow("empty") << QString() << QStringLiteral("en");
    }
    void bankOfTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, sameBankAs);
        const QSet<QString> names = drawMany(language);
        // Checked before the sets are compared: two incomplete random draws could differ even for
        // the same bank. A full 144 also shows that no two pairs spell the same name.
        QCOMPARE(names.size(), 144);
        QCOMPARE(names, drawMany(sameBankAs));
    }

    void templates()
    {
        const QSet<QString> english = drawMany(QStringLiteral("en"));
        QVERIFY(english.contains(QStringLiteral("Smart Notebook")));
        // The data rows compare Portuguese codes only with "pt", so they would still pass if both
        // fell back to English. This line rules that out.
        QVERIFY(english != drawMany(QStringLiteral("pt")));
        for (const QString &name : english)
            QCOMPARE(name.count(QLatin1Char(' ')), 1);

        // These names join their two words directly; the size check shows that the joined texts
        // still stay distinct.
        for (const QString &language : {QStringLiteral("ja"), QStringLiteral("zh")}) {
            const QSet<QString> names = drawMany(language);
            QCOMPARE(names.size(), 144);
            for (const QString &name : names)
                QVERIFY2(!name.contains(QLatin1Char(' ')), qPrintable(name));
        }
        QVERIFY(drawMany(QStringLiteral("ja")).contains(QStringLiteral("賢いノート")));

        // Arabic puts the noun first: "دفتر" (notebook) leads, "ذكي" (smart) follows.
        const QSet<QString> arabic = drawMany(QStringLiteral("ar"));
        QCOMPARE(arabic.size(), 144);
        QVERIFY(arabic.contains(QStringLiteral("دفتر ذكي")));
        // The set holds every pair by now, so the absence of the reversed order is not down to
        // luck.
        QVERIFY(!arabic.contains(QStringLiteral("ذكي دفتر")));
    }
};

QTEST_GUILESS_MAIN(TstStudentNameGenerator)
#include "tst_student_name_generator.moc"

/*
 * Checks the way from a typed subject name to a catalog key and back to a name in the user's
 * language, together with the avatar letter and the id, name and colour maps used for display. Qt
 * Test calls a slot ending in _data first and then runs the slot of the same name once per row,
 * fetching the columns by name. The class has no fields, so no test depends on another.
 */
#include "app_localizations.h"
#include "models/subject_catalog.h"
#include "services/database/local_database_service.h"
#include "services/database/subject_catalog_matcher.h"

#include <QTest>

class TestSubjectCatalogMatcher : public QObject {
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The apostrophe turns into a blank instead of vanishing, so "dell'Arte" gives two words;
        // outer blanks are trimmed.
        QTest::newRow("apostrophe and blanks") << "  Storia dell'Arte  " << "storia dell arte";
        QTest::newRow("accents and punctuation") << "Éducation   physique!" << "education physique";
        // Sharp s, the ligatures and the dotless i have no Unicode decomposition, so stripping
        // accents alone would not produce these results.
        QTest::newRow("sharp s") << "Straße" << "strasse";
        QTest::newRow("ligatures") << "Œuvre Æther" << "oeuvre aether";
        QTest::newRow("only punctuation") << "---" << "";
        QTest::newRow("turkish dotless i and cedilla") << "Coğrafya Işık Ş" << "cografya isik s";
        QTest::newRow("cyrillic kept") << "Математика" << "математика";
        // The emoji takes two UTF-16 units in a QString. Both must go, and the blanks around them
        // collapse into one.
        QTest::newRow("emoji outside the basic plane") << "Math 📐 2" << "math 2";
    }

    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(SubjectCatalogMatcher::normalize(text), expected);
    }

    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("letter");
        QTest::newRow("latin") << "storia" << "S";
        QTest::newRow("leading blank shows") << " storia" << " ";
        // The first two letters are the article, so the third one is shown.
        QTest::newRow("arabic article skipped") << "الرياضيات" << "ر";
        QTest::newRow("arabic history") << "التاريخ" << "ت";
        QTest::newRow("arabic without article") << "فيزياء" << "ف";
        // Skipping the article here would leave a single letter, so the word counts as having none
        // and its first letter is shown.
        QTest::newRow("article with one letter after") << "الف" << "ا";
        // One visible character made of three code points: the consonant, its vowel sign and the
        // nasal mark. Cutting after the first would change what is shown.
        QTest::newRow("hindi grapheme") << "हिंदी" << "हिं";
        QTest::newRow("emoji grapheme") << "📐 Geometria" << "📐";
        // Uppercasing sharp s would give the two letters "SS", so it stays as it is.
        QTest::newRow("sharp s kept") << "ßtest" << "ß";
        QTest::newRow("empty") << "" << "";
    }

    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, letter);
        QCOMPARE(subjectAvatarLetter(name), letter);
    }

    void idForName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key"); // empty: none
        QTest::newRow("spanish upper case") << "MATEMÁTICAS" << "math";
        QTest::newRow("french trailing blank") << "mathématiques " << "math";
        // Normalizes to the same text as "Storia dell'Arte", so both spellings can share one
        // alias.
        QTest::newRow("alias without apostrophe") << "Storia dell arte" << "art";
        QTest::newRow("alias") << "Diritto ed Economia" << "law";
        QTest::newRow("italian") << "Matematica" << "math";
        QTest::newRow("unknown") << "Robotics" << QString();
        QTest::newRow("empty") << "" << QString();
        QTest::newRow("punctuation") << "!!!" << QString();
    }

    void idForName()
    {
        QFETCH(QString, name);
        QFETCH(QString, key);
        const auto found = SubjectCatalogMatcher::idForName(name);
        // No match becomes an empty string, which equals the empty key of the rows that expect
        // none.
        QCOMPARE(found.value_or(QString()), key);
    }

    // Every catalog name of every language finds its own key (no text is lost as ambiguous).
    void everyCatalogNameIsRecognised()
    {
        for (const auto &locale : AppLocalizations::supportedLocales()) {
            const AppLocalizations &catalog = AppLocalizations::forLanguage(locale.languageCode());
            for (const SubjectCatalogEntry &entry : SubjectCatalog::entries()) {
                // entry.message is a pointer to a member function, so one catalog entry yields its
                // name in whichever language object it is applied to.
                const QString name = (catalog.*entry.message)();
                QVERIFY2(SubjectCatalogMatcher::idForName(name) == entry.key,
                    qPrintable(locale.languageCode() + ": " + name));
            }
        }
    }

    void catalogIdPrefersAStableKey()
    {
        // A stored id that is a catalog key wins even against a name that says otherwise. "42" is
        // no key, so the name decides, and with an unknown name there is no result.
        QCOMPARE(subjectCatalogIdFor("Chemistry", QStringLiteral("physics")), QStringLiteral("physics"));
        QCOMPARE(subjectCatalogIdFor("Chemistry", QStringLiteral("42")), QStringLiteral("chemistry"));
        QCOMPARE(subjectCatalogIdFor("Robotics", QStringLiteral("42")), std::nullopt);
    }

    void localizedNames()
    {
        const AppLocalizations &en = AppLocalizations::forLanguage("en");
        const AppLocalizations &it = AppLocalizations::forLanguage("it");
        // The Italian name is recognised without an id and comes back in English.
        QCOMPARE(localizedSubjectName(en, "matematica"), QStringLiteral("Math"));
        QCOMPARE(localizedSubjectName(it, "History", QStringLiteral("history")), QStringLiteral("Storia"));
        QCOMPARE(localizedSubjectName(it, "", QStringLiteral("history")), QStringLiteral("Storia"));
        // A catalog subject the student renamed keeps the student's name in every language.
        QCOMPARE(localizedSubjectName(it, "Storia antica", QStringLiteral("history")), QStringLiteral("Storia antica"));
        // The id is a valid key, but the name is not one the catalog knows for it, so the name is
        // shown unchanged.
        QCOMPARE(localizedSubjectName(en, "Whatever", QStringLiteral("history")), QStringLiteral("Whatever"));
        QCOMPARE(localizedSubjectName(en, "Robotics", QStringLiteral("30")), QStringLiteral("Robotics"));
    }

    void subjectIdToString_data()
    {
        QTest::addColumn<QVariant>("id");
        QTest::addColumn<QVariant>("expected");
        // Integers 1 to 25 stand for the seeded subjects and turn into their keys; from 26 on the
        // number itself becomes the text.
        QTest::newRow("seed id") << QVariant(qint64(7)) << QVariant("art");
        QTest::newRow("first") << QVariant(1) << QVariant("math");
        QTest::newRow("last") << QVariant(25) << QVariant("german");
        QTest::newRow("user subject") << QVariant(qint64(26)) << QVariant("26");
        // Text is taken as already converted: "7" stays "7", while the integer 7 becomes "art".
        QTest::newRow("text keeps its text") << QVariant("7") << QVariant("7");
        QTest::newRow("absent") << QVariant() << QVariant();
    }

    void subjectIdToString()
    {
        QFETCH(QVariant, id);
        QFETCH(QVariant, expected);
        const auto text = LocalDatabaseService::subjectIdToString(id);
        QCOMPARE(text.has_value(), expected.isValid());
        if (text)
            QCOMPARE(*text, expected.toString());
    }

    void displayMaps()
    {
        // A row without stableId is filed under its id, as with 40, but an empty stableId drops
        // the row even though id 41 is present.
        const SubjectDisplayMaps maps = buildSubjectDisplayMaps({
            {{"stableId", "math"}, {"id", 1}, {"subject", " Math "}, {"color", qint64(0x00E53935)}},
            {{"id", 40}, {"subject", "Robotics"}, {"color", "0xFF00FF00"}},
            {{"stableId", ""}, {"id", 41}, {"subject", "Skipped"}, {"color", 1}},
            {{"stableId", "art"}, {"subject", ""}, {"color", qint64(0x12345678)}},
            {{"stableId", "math"}, {"subject", "Algebra"}},
        });
        QCOMPARE(maps.nameById.value("math"), QStringLiteral("Algebra")); // a later row overwrites
        // 0x00E53935 becomes 0xFFE53935. The later "math" row has no colour and so leaves this one
        // in place.
        QCOMPARE(maps.colorById.value("math"), 0xFFE53935LL);           // alpha forced to 255
        QCOMPARE(maps.nameById.value("40"), QStringLiteral("Robotics"));
        QVERIFY(!maps.colorById.contains("40"));                         // a text colour: no entry
        QVERIFY(!maps.nameById.contains("41") && !maps.nameById.contains(""));
        QVERIFY(!maps.nameById.contains("art"));
        // An empty name does not stop the colour from being stored; its alpha 0x12 is replaced by
        // 0xFF.
        QCOMPARE(maps.colorById.value("art"), 0xFF345678LL);
    }
};

QTEST_GUILESS_MAIN(TestSubjectCatalogMatcher)
#include "tst_subject_catalog_matcher.moc"

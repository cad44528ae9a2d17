/*
 * Checks the generator that turns one JSON text file per language into C++ sources. Each catalog
 * test writes its files into a temporary directory and has loadCatalog() read them, which either
 * fills a Catalog or returns false with a list of errors. A good catalog then goes on to
 * writeSources(), and the test looks into the generated header. The English file declares
 * parameters and aliases, and the German one is measured against it, so the broken German files
 * are always loaded beside the same good English one.
 */
#include "l10n_generator.h"
#include "test_support.h"

#include <QFile>
#include <QTest>

using namespace l10ngen;

namespace {

// An "@" entry describes the key of the same name. Placeholders count from one in the order of
// params, so in greet {p1} is name and {p2} is count. The parameter of limit is marked unused,
// which lets its text go without {p1}.
const QByteArray kEnglish = R"({
  "@@locale": "en",
  "hello": "Hello",
  "greet": "Hi {p1}, you have {p2} tasks",
  "@greet": {"params": [{"name": "name", "type": "String"}, {"name": "count", "type": "int"}]},
  "limit": "Up to 10 links",
  "@limit": {"params": [{"name": "max", "type": "int", "unused": true}]},
  "cont": "Continue",
  "again": "Continue",
  "@again": {"aliasOf": "cont"}
})";

// The placeholders of greet stand in the other order, which a translation may do. There is no
// again here: it is an alias and takes its German text from cont.
const QByteArray kGerman = R"({
  "@@locale": "de",
  "hello": "Hallo",
  "greet": "{p2} Aufgaben für {p1}",
  "limit": "Bis zu 10 Links",
  "cont": "Weiter"
})";

// A failed QVERIFY leaves only this helper; the test is marked as failed, but the caller runs on.
// The file is closed when f goes out of scope, so the data is on disk before the catalog is
// loaded.
void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

class TestL10nGenerator : public QObject {
    Q_OBJECT

private slots:
    void goodCatalogGeneratesSources()
    {
        quillora::test::TempDataDir dir;
        write(dir.file("en.json"), kEnglish);
        write(dir.file("de.json"), kGerman);
        Catalog catalog;
        QStringList errors;
        // German is named first, so the load may not depend on English leading the list.
        QVERIFY2(loadCatalog(dir.path(), {"de", "en"}, &catalog, &errors), qPrintable(errors.join('\n')));
        // The alias counts as a key of its own; "@@locale" and the "@" entries do not count.
        QCOMPARE(catalog.keys.size(), 5);
        QCOMPARE(catalog.texts["de"]["greet"], QStringLiteral("{p2} Aufgaben für {p1}"));

        QString error;
        QVERIFY2(writeSources(catalog, dir.file("out"), &error), qPrintable(error));
        QFile header(dir.file("out/app_localizations.h"));
        QVERIFY(header.open(QIODevice::ReadOnly));
        const QByteArray h = header.readAll();
        // The parameters keep their declared names and order; String becomes a const reference to
        // QString, int stays an int.
        QVERIFY(h.contains("QString greet(const QString &name, int count) const;"));
        // An alias still gets a method of its own, so callers can use either name.
        QVERIFY(h.contains("QString again() const;"));
        QVERIFY(h.contains("class AppLocalizationsDe final : public AppLocalizations"));
        QVERIFY(QFile::exists(dir.file("out/app_localizations_de.cpp")));
    }

    // Each row spoils the German file in one way and keeps the rest valid. The expected text is
    // only the start of the error: language, key, reason.
    void brokenFilesAreRefusedWithLanguageKeyAndReason_data()
    {
        QTest::addColumn<QByteArray>("german");
        QTest::addColumn<QString>("expected");
        QTest::newRow("missing key") << QByteArray(R"({"@@locale": "de", "hello": "Hallo", "greet": "{p1} {p2}", "limit": "x"})")
                                     << "de: cont: missing key";
        QTest::newRow("unknown key") << QByteArray(R"({"@@locale": "de", "hello": "Hallo", "greet": "{p1} {p2}", "limit": "x", "cont": "W", "extra": "?"})")
                                     << "de: extra: unknown key (not in the English file)";
        QTest::newRow("undeclared placeholder") << QByteArray(R"({"@@locale": "de", "hello": "Hallo {p1}", "greet": "{p1} {p2}", "limit": "x", "cont": "W"})")
                                                << "de: hello: placeholder {p1} is not declared";
        QTest::newRow("missing placeholder") << QByteArray(R"({"@@locale": "de", "hello": "Hallo", "greet": "{p1}", "limit": "x", "cont": "W"})")
                                             << "de: greet: placeholder {p2} is missing";
        // A file that does not parse has no key to blame, so the error names the language alone.
        QTest::newRow("malformed json") << QByteArray(R"({"@@locale": "de", "hello": "Hallo",})")
                                        << "de: malformed file";
        // A parsed JSON object holds one value per name, so the repetition has to be noticed
        // before it is lost there.
        QTest::newRow("key written twice") << QByteArray(R"({"@@locale": "de", "hello": "Hallo", "hello": "Servus", "greet": "{p1} {p2}", "limit": "x", "cont": "W"})")
                                           << "de: hello: written more than once";
        QTest::newRow("text of wrong type") << QByteArray(R"({"@@locale": "de", "hello": 5, "greet": "{p1} {p2}", "limit": "x", "cont": "W"})")
                                            << "de: hello: the text must be a string";
        QTest::newRow("alias given a text") << QByteArray(R"({"@@locale": "de", "hello": "Hallo", "greet": "{p1} {p2}", "limit": "x", "cont": "W", "again": "Nochmal"})")
                                            << "de: again: an alias of cont takes its text from that key";
        QTest::newRow("empty text") << QByteArray(R"({"@@locale": "de", "hello": "", "greet": "{p1} {p2}", "limit": "x", "cont": "W"})")
                                    << "de: hello: empty text";
    }

    void brokenFilesAreRefusedWithLanguageKeyAndReason()
    {
        QFETCH(QByteArray, german);
        QFETCH(QString, expected);
        quillora::test::TempDataDir dir;
        write(dir.file("en.json"), kEnglish);
        write(dir.file("de.json"), german);
        Catalog catalog;
        QStringList errors;
        QVERIFY(!loadCatalog(dir.path(), {"de", "en"}, &catalog, &errors));
        // Any error in the list may match, and by its start only, so further errors or added
        // detail do not break the test.
        const bool found = std::any_of(errors.begin(), errors.end(),
            [&](const QString &e) { return e.startsWith(expected); });
        QVERIFY2(found, qPrintable(errors.join('\n')));
    }

    // Only English is loaded here, so the refusal has to come from the declarations themselves and
    // not from a comparison with another language.
    void badDeclarationsAreRefused_data()
    {
        QTest::addColumn<QByteArray>("english");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bad parameter type") << QByteArray(R"({"@@locale": "en", "a": "{p1}", "@a": {"params": [{"name": "x", "type": "double"}]}})")
                                            << "en: a: parameter x has type \"double\"";
        QTest::newRow("alias of unknown key") << QByteArray(R"({"@@locale": "en", "a": "A", "@a": {"aliasOf": "zzz"}})")
                                              << "en: a: alias of unknown key zzz";
        QTest::newRow("declaration without text") << QByteArray(R"({"@@locale": "en", "@a": {"params": []}})")
                                                  << "en: a: declared but has no text";
        QTest::newRow("not a key name") << QByteArray(R"({"@@locale": "en", "Bad-Key": "A"})")
                                        << "en: Bad-Key: not a lowerCamelCase key name";
        QTest::newRow("isolated number") << QByteArray(R"({"@@locale": "en", "a": "{p1}", "@a": {"params": [{"name": "x", "type": "int", "isolated": true}]}})")
                                         << "en: a: parameter x is a number; only a String is isolated";
    }

    void badDeclarationsAreRefused()
    {
        QFETCH(QByteArray, english);
        QFETCH(QString, expected);
        quillora::test::TempDataDir dir;
        write(dir.file("en.json"), english);
        Catalog catalog;
        QStringList errors;
        QVERIFY(!loadCatalog(dir.path(), {"en"}, &catalog, &errors));
        const bool found = std::any_of(errors.begin(), errors.end(),
            [&](const QString &e) { return e.startsWith(expected); });
        QVERIFY2(found, qPrintable(errors.join('\n')));
    }

    // The numbers come back in text order, not sorted: {p2} before {p1} gives 2, 1. {x} and {p}
    // carry no number after a p and are passed over. A key that is a C++ keyword could not name a
    // method, so delete gets an underscore, while deleteEvent only begins like one and stays.
    void placeholdersInOrderOfAppearance()
    {
        QCOMPARE(placeholders(QStringLiteral("{p2} before {p1}, {x} and {p}")), QList<int>({2, 1}));
        QCOMPARE(codeName(QStringLiteral("delete")), QStringLiteral("delete_"));
        QCOMPARE(codeName(QStringLiteral("deleteEvent")), QStringLiteral("deleteEvent"));
    }
};

QTEST_GUILESS_MAIN(TestL10nGenerator)
#include "tst_l10n_generator.moc"

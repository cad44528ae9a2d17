/*
 * Checks the message catalogs: how a locale finds its catalog, and how values are set into a
 * message. Lookup is tried through the free function, the delegate and forLanguage, which differ
 * on an unknown language: the first throws, the last falls back to English. The later tests
 * compare finished texts, including the invisible direction marks around inserted values. Their
 * data rows carry the message as a callable, which the test runs on the catalog of the row's
 * language.
 */
#include "app_localizations.h"

#include <QTest>
#include <functional>

using Message = std::function<QString(const AppLocalizations &)>;
// Lets a std::function travel through a test data column: addColumn and QFETCH need the type known
// to the meta-type system. It has to stand at global scope, before its first use.
Q_DECLARE_METATYPE(Message)

class TestAppLocalizations : public QObject {
    Q_OBJECT

private slots:
    void lookupByLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        // Only the language decides: region and script are dropped, so "zh_Hant_TW" ends at "zh".
        // A retired code leads to the catalog under today's code.
        QTest::newRow("Brazilian Portuguese") << "pt_BR" << "pt";
        QTest::newRow("Traditional Chinese of Taiwan") << "zh_Hant_TW" << "zh";
        QTest::newRow("retired Indonesian code") << "in" << "id";
        QTest::newRow("retired Romanian code") << "mo" << "ro";
        QTest::newRow("language tag with dash") << "en-GB" << "en";
        QTest::newRow("Arabic of Egypt") << "ar_EG" << "ar";
    }

    void lookupByLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        const Locale l = Locale::fromString(locale);
        QVERIFY(AppLocalizations::delegate.isSupported(l));
        // The free function and the delegate must agree on the catalog for the same locale.
        QCOMPARE(lookupAppLocalizations(l)->localeCode(), code);
        QCOMPARE(AppLocalizations::delegate.load(l)->localeCode(), code);
    }

    void unsupportedLocaleThrowsTheExactMessage()
    {
        const Locale polish = Locale::fromString(QStringLiteral("pl_PL"));
        QVERIFY(!AppLocalizations::delegate.isSupported(polish));
        try {
            lookupAppLocalizations(polish);
            // Reached only if the lookup returns; without it a lookup that stopped throwing would
            // pass unnoticed.
            QFAIL("no error for pl_PL");
        } catch (const UnsupportedLocaleError &e) {
            // The text is compared whole, with the locale quoted as it was given, region included:
            // "pl_PL", not "pl".
            QCOMPARE(QString::fromStdString(e.what()),
                QStringLiteral("AppLocalizations.delegate failed to load unsupported locale \"pl_PL\". This is "
                               "likely an issue with the localizations generation tool. Please file an issue on "
                               "GitHub with a reproducible sample app and the gen-l10n configuration that was used."));
        }
    }

    void everyClassCarriesItsCode()
    {
        const QStringList codes = {"ar", "de", "en", "es", "fr", "hi", "id", "it",
                                   "ja", "ko", "nl", "pt", "ro", "ru", "tr", "zh"};
        // The sizes are compared first because a failed QCOMPARE leaves the test, so at(i) below
        // cannot run past the end of a shorter list.
        QCOMPARE(AppLocalizations::supportedLocales().size(), codes.size());
        for (int i = 0; i < codes.size(); ++i) {
            // Compares by position, so the order of the supported locales is fixed too. A new
            // language needs its code in the list above at the same place.
            QCOMPARE(AppLocalizations::supportedLocales().at(i).toString(), codes[i]);
            QCOMPARE(lookupAppLocalizations(Locale(codes[i]))->localeCode(), codes[i]);
            QCOMPARE(AppLocalizations::forLanguage(codes[i]).localeCode(), codes[i]);
        }
        // Unlike the lookup, which throws for Polish, forLanguage gives the English catalog for a
        // code it does not have.
        QCOMPARE(AppLocalizations::forLanguage(QStringLiteral("pl")).localeCode(), QStringLiteral("en"));
        QVERIFY(!AppLocalizations::delegate.shouldReload(AppLocalizations::delegate));
    }

    void argumentsAreInsertedAsPlainText()
    {
        const AppLocalizations &en = AppLocalizations::forLanguage(QStringLiteral("en"));
        // Numbers go in as bare digits: 1000 gets no thousands separator, and -5 keeps its plain
        // minus sign.
        QCOMPARE(en.onboardingPeriodTrimester(1000), QStringLiteral("Trimester 1000"));
        QCOMPARE(en.onboardingPeriodGeneric(-5), QStringLiteral("Period -5"));
        // The template places the second argument before the first.
        QCOMPARE(en.gradeRange(QStringLiteral("10"), QStringLiteral("1")),
            QStringLiteral("The grade must be between 1 and 10"));
        // The value itself holds text in the form of a placeholder. It must come out untouched, so
        // inserted text may not be searched for placeholders again.
        QCOMPARE(en.accountSyncEmailLine(QStringLiteral("{p1} a@b.c")), QStringLiteral("Email: {p1} a@b.c"));
        QCOMPARE(en.defaultPeriodFirstQuadrimester(2025, 2026), QStringLiteral("First term 2025/2026"));
    }

    // Arabic sets every inserted value between U+2068 and U+2069, so a Latin text, a name or a
    // number keeps its direction and its own punctuation; "/"-joined values and "%" stay one value,
    // a value alone on its line is left as given, and left-to-right languages get no marks.
    void rightToLeftValuesAreIsolated_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Message>("message");
        QTest::addColumn<QString>("expected");
        // U+2068 (first strong isolate) and U+2069 (pop directional isolate) cannot be seen in an
        // editor, so the expected texts are joined from named pieces instead of holding the marks
        // in the literals.
        const QString fsi(QChar(0x2068));
        const QString pdi(QChar(0x2069));
        // The full stop belongs to the inserted text and so stays inside the marks.
        QTest::newRow("Latin error text") << "ar" << Message([](auto &c) { return c.gradesSaveError("Network error."); })
                                          << QStringLiteral("حدث خطأ أثناء الحفظ: ") + fsi + "Network error." + pdi;
        // Two arguments, one pair of marks: isolated one by one, the years could change places
        // around the slash in a right-to-left line.
        QTest::newRow("school year") << "ar" << Message([](auto &c) { return c.defaultPeriodFirstQuadrimester(2025, 2026); })
                                     << QStringLiteral("الفصل الأول ") + fsi + "2025/2026" + pdi;
        // The arguments come as 42, 78, name, but the Arabic sentence places the name first, then
        // 78, then 42. Each gets its own pair, with the percent sign inside it.
        QTest::newRow("name and percentages") << "ar"
                                              << Message([](auto &c) { return c.onboardingSubjectStatsDescription(42, 78, "Storia"); })
                                              << QStringLiteral("من بين أولئك الذين اختاروا ") + fsi + "Storia" + pdi
                + QStringLiteral("، قام ") + fsi + "78%" + pdi + QStringLiteral(" بتحسين درجاتهم بنسبة ") + fsi + "42%" + pdi;
        // The whole message is the value, so there is no surrounding sentence to shield it from
        // and no marks are added.
        QTest::newRow("counter alone") << "ar" << Message([](auto &c) { return c.attachmentsCount(3, 10); }) << "3/10";
        // section('\n', 1) takes everything after the first line break. The link must be all that
        // is left there, since a mark next to it could be copied along with it.
        QTest::newRow("link on its own line") << "ar"
                                              << Message([](auto &c) { return c.diaryShareAppMessage("https://q.example/app/").section('\n', 1); })
                                              << "https://q.example/app/";
        // An empty value adds no empty pair of marks: the text simply ends after the colon and the
        // space.
        QTest::newRow("empty value") << "ar" << Message([](auto &c) { return c.accountSyncUidLine(QString()); })
                                     << QStringLiteral("معرف المستخدم: ");
        // The same message as in the first row, now without marks. This holds for ordinary values;
        // record names are isolated in English too, as the tests below show.
        QTest::newRow("left to right") << "en" << Message([](auto &c) { return c.gradesSaveError("Network error."); })
                                       << "Error while saving: Network error.";
    }

    void rightToLeftValuesAreIsolated()
    {
        QFETCH(QString, lang);
        QFETCH(Message, message);
        QFETCH(QString, expected);
        QCOMPARE(message(AppLocalizations::forLanguage(lang)), expected);
    }

    // A name the student gave a record is isolated in every language, also where the sentence
    // runs the other way: "Homework - Math" in Arabic and "واجب - رياضيات" in English each read
    // as one unit, their hyphen and the sentence's quotes and question mark on their own sides.
    // Every message that inserts an event's, subject's, period's, attachment's or link's name
    // is tried in both languages and in German; the name comes back isolated exactly once.
    void recordNamesAreIsolatedInEveryLanguage_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("name");
        QTest::addColumn<Message>("message");
        // The name is a parameter here, so that each message can be paired with every language and
        // name below. A new message that inserts a record's name needs an entry in this list.
        const QList<std::pair<const char *, std::function<QString(const AppLocalizations &, const QString &)>>> messages{
            {"event delete", [](auto &c, auto &n) { return c.deleteEventMessage(n); }},
            {"period delete", [](auto &c, auto &n) { return c.managePeriodsDeleteDialogMessage(n); }},
            {"subject delete", [](auto &c, auto &n) { return c.manageSubjectsDeleteDialogMessage(n); }},
            {"attachment remove", [](auto &c, auto &n) { return c.attachmentsRemoveMessage(n); }},
            {"link remove", [](auto &c, auto &n) { return c.linksRemoveMessage(n); }},
            {"next session", [](auto &c, auto &n) { return c.studyPlanManagerNextSession(n, QStringLiteral("12/14")); }},
            {"overdue session", [](auto &c, auto &n) { return c.studyPlanManagerOverdueSession(n, QStringLiteral("12/14")); }},
            {"analysing", [](auto &c, auto &n) { return c.studyPlanLoadingAnalyze(n); }},
            {"session count", [](auto &c, auto &n) { return c.studyPlanPreviewSessionCount(n, 3, QStringLiteral("2 h")); }},
            {"trial material", [](auto &c, auto &n) { return c.onboardingTrialAIMaterialSubtitle(n); }},
            {"subject statistics", [](auto &c, auto &n) { return c.onboardingSubjectStatsDescription(42, 78, n); }},
        };
        // Each name runs against its sentence: Latin in Arabic, Arabic in English and German. With
        // 11 messages this gives 33 rows.
        const QList<std::pair<QString, QString>> cases{
            {QStringLiteral("ar"), QStringLiteral("Homework - Math")},
            {QStringLiteral("en"), QStringLiteral("واجب - رياضيات")},
            {QStringLiteral("de"), QStringLiteral("واجب - رياضيات")},
        };
        for (const auto &[lang, name] : cases) {
            for (const auto &[what, format] : messages) {
                // The rows are used after this function has returned, so the lambda holds its own
                // copies of the name and the format, not references into the local lists.
                const QString shown = name;
                QTest::addRow("%s, %s", qPrintable(lang), what)
                    << lang << name << Message([format, shown](const AppLocalizations &c) { return format(c, shown); });
            }
        }
    }
    void recordNamesAreIsolatedInEveryLanguage()
    {
        QFETCH(QString, lang);
        QFETCH(QString, name);
        QFETCH(Message, message);
        const QString text = message(AppLocalizations::forLanguage(lang));
        const QString isolated = QChar(0x2068) + name + QChar(0x2069);
        // One isolated copy is not enough by itself: a text with the name once inside marks and
        // once bare would pass this check, but the next one would count two names and fail. On
        // failure the whole text is printed.
        QVERIFY2(text.count(isolated) == 1, qPrintable(text));
        QVERIFY2(text.count(name) == 1, qPrintable(text));
    }

    // The two texts the dialog shows, whole: the quotes and the question mark stay outside the
    // isolated name.
    void deleteEventMessageReadsWhole()
    {
        const QString fsi(QChar(0x2068));
        const QString pdi(QChar(0x2069));
        QCOMPARE(AppLocalizations::forLanguage(QStringLiteral("ar")).deleteEventMessage(QStringLiteral("Homework - Math")),
            QStringLiteral("هل أنت متأكد أنك تريد حذف \"") + fsi + "Homework - Math" + pdi
                + QStringLiteral("\"؟ لا يمكن التراجع عن هذا الإجراء."));
        // English gets the marks as well, because an Arabic name could otherwise pull the closing
        // quote and the question mark to its wrong side.
        QCOMPARE(AppLocalizations::forLanguage(QStringLiteral("en")).deleteEventMessage(QStringLiteral("واجب - رياضيات")),
            QStringLiteral("Are you sure you want to delete \"") + fsi + QStringLiteral("واجب - رياضيات") + pdi
                + QStringLiteral("\"? This action cannot be undone."));
    }
};

QTEST_GUILESS_MAIN(TestAppLocalizations)
#include "tst_app_localizations.moc"

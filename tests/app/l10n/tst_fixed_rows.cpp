// Rows whose text in a language is fixed, read through the generated catalog classes: parameter
// reorderings, texts identical to English, quote marks, weekday initials, close buttons, grading
// scales, product name, emoji and the names that default data shows.
#include "app_localizations.h"

#include <QTest>
#include <functional>

using Row = std::function<QString(const AppLocalizations &)>;
// Lets QTest store the function in a data column and QFETCH read it back, as with the two text
// columns.
Q_DECLARE_METATYPE(Row)

class TestFixedRows : public QObject {
    Q_OBJECT

private slots:
    void fixedRows_data()
    {
        // The values in add() must follow the order of these three columns, and fixedRows()
        // fetches them by the same names and types.
        QTest::addColumn<QString>("lang");
        QTest::addColumn<Row>("row");
        QTest::addColumn<QString>("expected");
        // Each row holds a function rather than a finished text, so the message is read only when
        // the row runs, from the catalog of that row's language.
        auto add = [](const char *name, const char *lang, Row row, const QString &expected) {
            QTest::newRow(name) << QString::fromLatin1(lang) << row << expected;
        };
        // Default data names
        add("it math", "it", [](auto &c) { return c.defaultSubjectMath(); }, "Matematica");
        add("it italian", "it", [](auto &c) { return c.languageItalian(); }, "Italiano");
        add("it history", "it", [](auto &c) { return c.defaultSubjectHistory(); }, "Storia");
        // Both years must appear as plain digits, without a group separator.
        add("it first term", "it", [](auto &c) { return c.defaultPeriodFirstQuadrimester(2025, 2026); }, "Primo Quadrimestre 2025/2026");
        add("es math", "es", [](auto &c) { return c.defaultSubjectMath(); }, "Matemáticas");
        add("ru period", "ru", [](auto &c) { return c.onboardingPeriodGeneric(1); }, "Период 1");
        // Russian has its own abbreviation in the brackets, unlike the zh row for the same message
        // further down, which keeps the Latin letters.
        add("ru grading scale", "ru", [](auto &c) { return c.gradeSystemRussia5(); }, "1 - 5 (РФ)");
        add("ro math", "ro", [](auto &c) { return c.defaultSubjectMath(); }, "Matematică");
        // Parameter reorderings
        add("ja counter", "ja", [](auto &c) { return c.flashcardsCounter(3, 10); }, "10枚中 3枚目");
        // The arguments are 3 remaining and 8 in total, but Korean names the total first. A
        // template that followed the argument order would swap the two numbers; the ja row above
        // guards the same thing with 3 and 10.
        add("ko remaining", "ko", [](auto &c) { return c.studyPlanManagerRemainingSessions(3, 8); }, "8개의 세션 중 3개 남음");
        // Number forms that fit every value (no "il 81%", no "%81'si" against "%78'i", no "1 attachments")
        add("it stats (mended)", "it", [](auto &c) { return c.onboardingSubjectStatsDescription(42, 81, "Storia"); },
            QStringLiteral("Tra chi ha selezionato \u2068Storia\u2069, la quota di studenti che hanno migliorato i propri voti è di 81 su 100, con un aumento di 42%"));
        // Turkish writes the percent sign before the number. With the number at the end of the
        // sentence, no suffix has to agree with it.
        add("tr stats (mended)", "tr", [](auto &c) { return c.onboardingStatsLevelDescription(84); },
            "Uygulamamızı kullanan öğrencilerde organizasyonunu geliştirenlerin oranı: %84.");
        // The en row of tst_count_texts.cpp lets "1 of" through for this kind of wording.
        add("en one attachment (mended)", "en", [](auto &c) { return c.attachmentsSaveFailed(1); },
            "1 of the attachments could not be saved.");
        // A count after a label reads right for one session as for many (no "1 sessions", "Quedan 1")
        add("en plan saved (mended)", "en", [](auto &c) { return c.addEventPlanSaved(1); }, "Plan saved. Sessions: 1");
        // The plural noun is right here because it is a label before the number. The German
        // patterns of tst_count_texts.cpp look for a number followed by the noun, so they do not
        // match.
        add("de plan saved (mended)", "de", [](auto &c) { return c.addEventPlanSaved(1); }, "Plan gespeichert. Lerneinheiten: 1");
        add("es remaining (mended)", "es", [](auto &c) { return c.studyPlanManagerRemainingSessions(1, 8); }, "Por hacer: 1 de 8");
        // The narrow no-break space before the colon is written as an escape because it cannot be
        // told from a plain space by eye. A plain one would also break the French "space" rule of
        // tst_catalog_consistency.cpp.
        add("fr remaining (mended)", "fr", [](auto &c) { return c.studyPlanManagerRemainingSessions(1, 8); },
            QStringLiteral("À faire\u202F: 1 sur 8"));
        add("it remaining (mended)", "it", [](auto &c) { return c.studyPlanManagerRemainingSessions(1, 8); }, "Da fare: 1 su 8");
        add("pt remaining (mended)", "pt", [](auto &c) { return c.studyPlanManagerRemainingSessions(1, 8); }, "Por fazer: 1 de 8");
        // The subject name comes back between U+2068 and U+2069, which keep a name of the other
        // writing direction from reordering the sentence around it. The duration "1 u" is inserted
        // without them, so the expected text must mark only the name.
        add("nl preview count (mended)", "nl", [](auto &c) { return c.studyPlanPreviewSessionCount("Wiskunde", 1, "1 u"); },
            QStringLiteral("\u2068Wiskunde\u2069 • Sessies: 1 (1 u in totaal)"));
        add("en duration choice (mended)", "en", [](auto &c) { return c.studyPlanPreviewMinutesLabel(15); }, "15 min");
        // Wordings of the third review
        add("ko signed in (mended)", "ko", [](auto &c) { return c.accountSyncLoginCompletedMessage(); },
            "로그인했어요! 클라우드에서 데이터를 동기화하고 있어요.");
        // The three literals are joined into one string, so the spaces at their ends are part of
        // the expected text. The file name is inserted without isolation marks.
        add("de damaged data (mended)", "de", [](auto &c) { return c.dataDamagedMessage("q.db"); },
            "Die auf diesem Gerät gespeicherten Daten sind beschädigt. Sie wurden als q.db beiseitegelegt und die App wurde "
            "mit neuen Daten neu gestartet. Was in deinem Konto gesichert ist, kommt von selbst zurück.");
        // The apostrophe is the typographic one, which the French rules of
        // tst_catalog_consistency.cpp also demand; a straight one would fail both tests.
        add("fr newer data (mended)", "fr", [](auto &c) { return c.dataNewerVersionTitle(); }, "Mets à jour l’appli");
        // section('\n', 1) keeps what follows the first line break, so this row does not fix the
        // heading line. The hi share row below does the reverse and compares the first line only,
        // which leaves the text after it free to change.
        add("zh trial failed (mended)", "zh", [](auto &c) { return c.onboardingTrialFailedSubtitle().section('\n', 1); },
            "这不是你的错，稍后在应用里再试试吧！");
        // Words every student shares as their own take no gender
        add("hi share (mended)", "hi", [](auto &c) { return c.diaryShareAppMessage("L").section('\n', 0, 0); },
            "📚 Quillora से मेरी पढ़ाई व्यवस्थित रहती है: होमवर्क, टेस्ट, ग्रेड और एक AI जो पढ़ाई में मेरी मदद करता है। तुम भी आज़माओ! 👇");
        // The profile tab opens the student's own page, not the profiles; titles break between words
        add("zh profile tab (mended)", "zh", [](auto &c) { return c.navProfile(); }, "我的");
        add("zh profiles stay 档案", "zh", [](auto &c) { return c.profilesManage(); }, "管理档案");
        add("ko first task title (mended)", "ko", [](auto &c) { return c.onboardingTrialEventTitle(); },
            "첫 할 일을\n만들어 보세요");
        // The room is passed as text, so a label with letters would be as valid as "12".
        add("id room line", "id", [](auto &c) { return c.scheduleRoom("12"); }, "Ruang 12");
        add("nl room line", "nl", [](auto &c) { return c.scheduleRoom("12"); }, "Lokaal 12");
        // The upper bound is the first argument and the lower one the second, yet the sentence
        // names the lower first: "10", "1" gives "entre 1 y 10".
        add("es grade range", "es", [](auto &c) { return c.gradeRange("10", "1"); }, "La calificación debe estar entre 1 y 10");
        // Quote marks and product name
        add("ja delete quotes", "ja", [](auto &c) { return c.deleteEventMessage("数学"); },
            QStringLiteral("「\u2068数学\u2069」を削除してもよろしいですか？この操作は元に戻せません。"));
        add("ja share", "ja", [](auto &c) { return c.diaryShareAppTitle(); }, "Quilloraを共有");
        add("it share", "it", [](auto &c) { return c.diaryShareAppTitle(); }, "Condividi Quillora");
        // Weekday initials, including the mended ones
        add("es wednesday", "es", [](auto &c) { return c.weekdayShortWednesday(); }, "X");
        add("ko wednesday (mended)", "ko", [](auto &c) { return c.weekdayShortWednesday(); }, "수");
        add("ar monday (mended)", "ar", [](auto &c) { return c.weekdayShortMonday(); }, "ن");
        // One letter with its vowel sign, so two code points. The whole string is compared, and
        // the consonant alone would fail.
        add("hi monday (mended)", "hi", [](auto &c) { return c.weekdayShortMonday(); }, "सो");
        // Close buttons, including the mended ones
        add("tr close (mended)", "tr", [](auto &c) { return c.closeKeyboard(); }, "Kapat");
        // The expected word is just the verb, with no mention of a keyboard, as in the tr and ru
        // rows for the same message.
        add("nl close (mended)", "nl", [](auto &c) { return c.closeKeyboard(); }, "Sluiten");
        // The German quote marks stand outside the isolation marks, so they belong to the sentence
        // and not to the inserted name. The ja row above has the same nesting with 「」.
        add("de quotes", "de", [](auto &c) { return c.deleteEventMessage("Mathe"); },
            QStringLiteral("Möchtest du „\u2068Mathe\u2069“ wirklich löschen? Diese Aktion kann nicht rückgängig gemacht werden."));
        add("fr math", "fr", [](auto &c) { return c.defaultSubjectMath(); }, "Mathématiques");
        // The character before the colon is part of the comparison. When editing this row, keep it
        // as it is, since another space that looks the same makes the row fail.
        add("fr narrow space", "fr", [](auto &c) { return c.accountSyncAuthGeneric("x"); }, "Erreur d’authentification : x");
        add("ru close (mended)", "ru", [](auto &c) { return c.closeKeyboard(); }, "Закрыть");
        // Identical to English
        add("pt links", "pt", [](auto &c) { return c.linksTitle(); }, "Links");
        add("zh grading scale", "zh", [](auto &c) { return c.gradeSystemRussia5(); }, "1 - 5 (RU)");
        // A text equal to the English one also needs an "identical" allowance in checks/ko.txt, or
        // tst_catalog_consistency.cpp reports it.
        add("ko ok", "ko", [](auto &c) { return c.ok(); }, "OK");
        // Two numbers and a slash hold no noun, so the text fits any count and needs no
        // translation.
        add("attachments count", "de", [](auto &c) { return c.attachmentsCount(3, 10); }, "3/10");
        // Emoji kept by a fixed row
        add("pt rate app emoji", "pt", [](auto &c) { return c.onboardingRateAppSubtitle(); },
            "Avaliar a app demora só um segundo e ajuda-nos muito! 🚀");
    }

    void fixedRows()
    {
        QFETCH(QString, lang);
        QFETCH(Row, row);
        QFETCH(QString, expected);
        // The catalog is requested for the row's language on each run and no current language is
        // set, so the rows do not depend on their order.
        QCOMPARE(row(AppLocalizations::forLanguage(lang)), expected);
    }
};

// Runs on a core application without a GUI, so no display is needed. The moc file is included
// after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFixedRows)
#include "tst_fixed_rows.moc"

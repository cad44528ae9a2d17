// Every message that takes a number, rendered in every language with each number set to 1, 2 and
// 5. The catalog has no plural forms, so one template has to read right for any number: the count
// stands after a label ("Sessions: 1") or beside a unit symbol ("1 min"), never before a noun or
// after a verb that agrees with it. The table lists, per language, the forms that must never show.
#include "l10n_qml.h"

#include <QMetaMethod>
#include <QRegularExpression>
#include <QTest>

namespace {

// One wrong wording for one language. `lang` is compared with the locale code of the data row, and
// `why` ends the line printed for a match.
struct BadForm {
    QString lang;
    QString pattern; // matched against the rendered text, without the isolation marks of Arabic
    QString why;
};

// A number that is not the tail of a longer number ("21", "1.5").
#define N1 "(?<![\\d.,])1 "
// The trailing space belongs to the macro, so the noun follows directly in the next literal. Only
// the Russian rows use N2 and N5 apart, because there 2 and 5 take different forms.
#define N2 "(?<![\\d.,])2 "
#define N5 "(?<![\\d.,])5 "
// For languages in which 2 and 5 call for the same form, so one row covers both.
#define N25 "(?<![\\d.,])[25] "

const QList<BadForm> &badForms()
{
    // The en row skips "of", so "1 of the attachments" passes while "1 sessions" is caught. The ru
    // rows end in (?!\p{L}) so that a short form does not match inside a longer one: in "1 минута"
    // the alternative "минут" is followed by a letter and is rejected. In the id row \1 repeats
    // the captured word, which catches "5 sesi-sesi". Japanese, Korean and Chinese have no row and
    // get only the check that the text was rendered.
    static const QList<BadForm> table = {
        {"en", N1 "(?!of\\b)[a-z]+s\\b", "a plural after 1"},
        {"en", N25 "(?:session|minute|hour|day|student|file|link|attachment)\\b", "a singular after 2 or 5"},
        {"de", N1 "(?:Lerneinheiten|Minuten|Stunden|Tage|Schüler|Dateien|Anhänge|Einträge|Karteikarten)\\b",
         "a plural after 1"},
        {"de", N25 "(?:Lerneinheit|Minute|Stunde|Tag|Datei|Anhang|Eintrag|Karteikarte)\\b", "a singular after 2 or 5"},
        {"es", N1 "(?:sesiones|minutos|horas|días|estudiantes|archivos|adjuntos|enlaces|restantes)\\b",
         "a plural after 1"},
        {"es", "\\b(?:Quedan|Faltan) 1\\b", "a plural verb before 1"},
        {"es", N25 "(?:sesión|minuto|hora|día|archivo|adjunto|enlace)\\b", "a singular after 2 or 5"},
        {"fr", N1 "(?:sessions|minutes|heures|jours|étudiants|fichiers|liens|restantes|restants)\\b",
         "a plural after 1"},
        {"fr", N25 "(?:session|minute|heure|jour|fichier|lien|restante|restant)\\b", "a singular after 2 or 5"},
        {"it", N1 "(?:sessioni|minuti|ore|giorni|studenti|allegati|rimanenti)\\b", "a plural after 1"},
        {"it", "\\b(?:Mancano|Restano) 1\\b", "a plural verb before 1"},
        {"it", N25 "(?:sessione|minuto|giorno|studente|allegato|rimanente)\\b", "a singular after 2 or 5"},
        {"nl", N1 "(?:sessies|minuten|uren|dagen|studenten|bestanden|bijlagen)\\b", "a plural after 1"},
        {"nl", N25 "(?:sessie|minuut|dag|student|bestand|bijlage)\\b", "a singular after 2 or 5"},
        {"pt", N1 "(?:sessões|minutos|horas|dias|estudantes|ficheiros|anexos|restantes)\\b", "a plural after 1"},
        {"pt", "\\b(?:Faltam|Restam) 1\\b", "a plural verb before 1"},
        {"pt", N25 "(?:sessão|minuto|hora|dia|ficheiro|anexo)\\b", "a singular after 2 or 5"},
        {"ro", N1 "(?:sesiuni|minute|ore|zile|fișiere|elevi|atașamente)\\b", "a plural after 1"},
        {"ro", N25 "(?:sesiune|minut|oră|zi|fișier|atașament)\\b", "a singular after 2 or 5"},
        {"ru", N1 "(?:минуты|минут|занятия|занятий|часа|часов|дня|дней|файла|файлов)(?!\\p{L})",
         "1 takes the nominative singular (\"1 минута\")"},
        {"ru", N2 "(?:минута|минут|занятие|занятий|час|часов|день|дней|файл|файлов)(?!\\p{L})",
         "2 takes the genitive singular (\"2 минуты\")"},
        {"ru", N5 "(?:минута|минуты|занятие|занятия|час|часа|день|дня|файл|файла)(?!\\p{L})",
         "5 takes the genitive plural (\"5 минут\")"},
        {"ru", "\\bОстались 1\\b", "a plural verb before 1"},
        {"ar", N1 "(?:دقائق|جلسات|ساعات|أيام|ملفات|روابط)(?!\\p{L})", "a plural after 1"},
        {"ar", N25 "(?:دقيقة|جلسة|ساعة|يوم|ملف|رابط)(?!\\p{L})", "2 takes the dual and 3 to 10 the plural (\"5 دقائق\")"},
        {"hi", N1 "(?:फ़ाइलें|घंटों|दिनों|मिनटों|छात्रों)(?![\\p{L}\\p{M}])", "a plural after 1"},
        {"tr", "(?<![\\d.,])[125] \\p{L}+(?:ler|lar)\\b", "a noun after a number stays singular in Turkish"},
        {"id", "(?<![\\d.,])[125] (\\p{L}+)-\\1\\b", "a noun after a number is not doubled in Indonesian"},
    };
    return table;
}

#undef N1
#undef N2
#undef N5
#undef N25

struct Rendering {
    QString call; // "key(1, 8)"
    // Empty when the call failed, which the test reports as not rendered.
    QString text;
};

// Renders every catalog method with an int parameter in the current language, once for each way
// of setting its int parameters to 1, 2 or 5 (text parameters get a subject name).
QList<Rendering> renderCounts()
{
    QList<Rendering> out;
    // The messages are found through the meta-object, so a new invokable message with a number is
    // covered without a change here.
    const QMetaObject *meta = L10n::instance()->metaObject();
    // Starting at methodOffset() leaves out the methods inherited from the base classes.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Signals and slots have other method types and are passed over, as is anything that does
        // not return a text.
        if (method.methodType() != QMetaMethod::Method || method.returnType() != QMetaType::QString)
            continue;
        const int arity = method.parameterCount();
        QList<int> ints;
        for (int p = 0; p < arity; ++p)
            if (method.parameterType(p) == QMetaType::Int)
                ints << p;
        if (ints.isEmpty())
            continue;
        // These three values reach the different forms of Russian: 1 минута, 2 минуты, 5 минут.
        static const int values[] = {1, 2, 5};
        int combinations = 1;
        // Three values for each int parameter: one gives 3 renderings, two give 9.
        for (int k = 0; k < ints.size(); ++k)
            combinations *= 3;
        // `c` is read as a number in base 3, the first int parameter taking the lowest digit. With
        // two of them, c = 5 gives 5 % 3 = 2, so the value 5, and then 5 / 3 = 1, so the value 2:
        // "key(5, 2)".
        for (int c = 0; c < combinations; ++c) {
            // Both lists get their full size at once and live until after the call, because the
            // arguments built below keep pointers to their elements.
            QList<int> intArgs(arity, 0);
            QList<QString> textArgs(arity, QStringLiteral("Storia"));
            // This form of invoke() takes ten arguments at most. The slots past the arity stay
            // empty, which marks the end of the list.
            QGenericArgument args[10];
            QStringList shown;
            for (int p = 0, code = c; p < arity; ++p) {
                if (method.parameterType(p) == QMetaType::Int) {
                    intArgs[p] = values[code % 3];
                    code /= 3;
                    args[p] = Q_ARG(int, intArgs[p]);
                    shown << QString::number(intArgs[p]);
                } else {
                    // Whatever is not an int is passed as a QString, so a message with a number
                    // may have parameters of these two types only.
                    args[p] = Q_ARG(QString, textArgs[p]);
                    shown << textArgs[p];
                }
            }
            QString text;
            // The call has to be direct, since a queued one could not hand back a return value.
            const bool ok = method.invoke(L10n::instance(), Qt::DirectConnection, Q_RETURN_ARG(QString, text), args[0],
                args[1], args[2], args[3], args[4], args[5], args[6], args[7], args[8], args[9]);
            // A failed call is kept with an empty text rather than dropped, so that it turns up in
            // the test's list of problems.
            out << Rendering{QStringLiteral("%1(%2)").arg(QString::fromLatin1(method.name()), shown.join(QStringLiteral(", "))),
                ok ? text : QString()};
        }
    }
    return out;
}

} // namespace

class TestCountTexts : public QObject {
    Q_OBJECT

private slots:
    void readRightForEveryNumber_data()
    {
        QTest::addColumn<QString>("lang");
        for (const Locale &locale : AppLocalizations::supportedLocales())
            QTest::newRow(qPrintable(locale.toString())) << locale.toString();
    }

    void readRightForEveryNumber()
    {
        QFETCH(QString, lang);
        // The language is state of the shared L10n object, so it has to be set before
        // renderCounts() runs. The comparison after it makes sure the texts are judged by the rows
        // of their own language.
        L10n::instance()->setLanguage(lang);
        QCOMPARE(L10n::instance()->localeCode(), lang);
        // The minimum below guards against a lookup that finds few or no methods, which would
        // leave the loop with nothing to fault.
        const QList<Rendering> renderings = renderCounts();
        // The session counts, the remaining sessions, durations, ages, statistics, periods...
        QVERIFY2(renderings.size() > 100, qPrintable(QString::number(renderings.size())));

        QStringList problems;
        for (const Rendering &r : renderings) {
            QString text = r.text;
            // These invisible isolation marks can surround an inserted value. One standing after a
            // digit would separate it from its space, and no number pattern would match.
            text.remove(QChar(0x2068)).remove(QChar(0x2069));
            // A remaining "{p" means that a placeholder was not filled in.
            if (text.trimmed().isEmpty() || text.contains(QStringLiteral("{p")))
                problems << QStringLiteral("%1: not rendered: \"%2\"").arg(r.call, text);
            for (const BadForm &bad : badForms()) {
                if (bad.lang != lang)
                    continue;
                const QRegularExpression re(bad.pattern, QRegularExpression::UseUnicodePropertiesOption);
                // An invalid pattern matches nothing, so without this check a typing error in the
                // table would look like a pass.
                QVERIFY2(re.isValid(), qPrintable(bad.pattern));
                if (re.match(text).hasMatch())
                    problems << QStringLiteral("%1: \"%2\": %3").arg(r.call, text, bad.why);
            }
        }
        problems.removeDuplicates();
        QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("\n") + problems.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(TestCountTexts)
#include "tst_count_texts.moc"

// Durations kept on one line: every place a line could break inside them is closed, in scripts
// that break at spaces and in those that break between any two characters.
#include "utils/unbroken_text.h"

#include <QFont>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextLayout>

class TstUnbrokenText : public QObject {
    Q_OBJECT

private slots:
    void staysOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("en") << QStringLiteral("3h 35m");
        QTest::newRow("nl") << QStringLiteral("3 u 35 min");
        QTest::newRow("de, abbreviations") << QStringLiteral("3 Std. 35 Min.");
        QTest::newRow("ar") << QStringLiteral("3 س 35 د");
        QTest::newRow("ja, no spaces") << QStringLiteral("3時間35分");
        QTest::newRow("zh, spaces and ideographs") << QStringLiteral("3 小时 35 分钟");
        QTest::newRow("two spaces, a hyphen") << QStringLiteral("3  h 35-40 min");
        QTest::newRow("one word") << QStringLiteral("45");
        QTest::newRow("empty") << QString();
    }
    void staysOnOneLine()
    {
        QFETCH(QString, text);
        const QString kept = unbrokenText(text);

        // It reads the same: only joiners added and spaces turned into no-break ones.
        QString read = kept;
        read.remove(QChar(0x2060)).replace(QChar(0x00A0), QLatin1Char(' '));
        QCOMPARE(read, text);
        if (!text.isEmpty()) {
            QCOMPARE(kept.front(), text.front());
            QCOMPARE(kept.back(), text.back());
        }

        // No place inside it where a line may end, and laid out in a width far too small for it,
        // it still takes one line.
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, kept);
        for (qsizetype at = breaks.toNextBoundary(); at > 0 && at < kept.size(); at = breaks.toNextBoundary())
            QFAIL(qPrintable(QStringLiteral("a line may break at %1 of \"%2\"").arg(at).arg(kept)));
        QTextLayout layout(kept, QFont());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(1);
            ++lines;
        }
        layout.endLayout();
        QCOMPARE(lines, 1);
    }

    // Within a sentence the phrase is one unit: the sentence still breaks before and after it.
    void theSentenceAroundItStillBreaks()
    {
        const QString sentence = QStringLiteral("Sessions: 6 (") + unbrokenText(QStringLiteral("3 u 35 min")) + QStringLiteral(") in totaal");
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, sentence);
        QList<qsizetype> at;
        for (qsizetype p = breaks.toNextBoundary(); p > 0 && p < sentence.size(); p = breaks.toNextBoundary())
            at << p;
        // After "Sessions: ", after "6 ", before "in" and before "totaal": none inside the brackets.
        QCOMPARE(at, (QList<qsizetype>{10, 12, sentence.indexOf(QStringLiteral("in totaal")), sentence.indexOf(QStringLiteral("totaal"))}));
    }
};

QTEST_MAIN(TstUnbrokenText)
#include "tst_unbroken_text.moc"

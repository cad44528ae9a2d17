// The painted chart as QML feeds it: rows whose numbers arrive as doubles are plotted, and a
// touch shows the point under it until the finger lifts.
#include "components/grades/grades_chart_item.h"
#include "components/grades/grade_formats.h"

#include <QImage>
#include <QPainter>
#include <QTest>

class TestGradesChartItem : public QObject {
    Q_OBJECT

private slots:
    void rowsFromQmlArePlottedAndTouchable()
    {
        GradesChartItem chart;
        chart.setSize(QSizeF(300, 220));
        chart.setGradeSystem("decimal10");
        // As a JS array hands them back: every number a double, the id included.
        QVariantList rows;
        for (int i = 0; i < 3; ++i) {
            const QDateTime day(QDate(2025, 2, 1 + 7 * i), QTime(9, 0));
            rows << QVariantMap{{"id", double(100 + i)}, {"subjectId", 1.0}, {"vote", 6.0 + i},
                {"date", double(day.toMSecsSinceEpoch())}, {"category", "scritto"}};
        }
        chart.setGrades(rows);

        // The middle grade sits in the middle column of the plot.
        const qreal middle = 16 + 32 + (300 - 32 - 32) / 2.0;
        chart.touchAt(middle + 3, 100);
        QCOMPARE(chart.touchedIndex(), 1);
        chart.releaseTouch();
        QCOMPARE(chart.touchedIndex(), -1);

        // New grades forget the touch.
        chart.touchAt(middle, 100);
        chart.setGrades(rows.mid(0, 2));
        QCOMPARE(chart.touchedIndex(), -1);
        chart.touchAt(300 - 16, 100);
        QCOMPARE(chart.touchedIndex(), 1);
        // The touched point's indicator and tooltip change the picture.
        const auto render = [&chart] {
            QImage image(300, 220, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            chart.paint(&painter);
            return image;
        };
        const QImage touched = render();
        chart.releaseTouch();
        QVERIFY(touched != render());
    }

    // The days under the points are written as the period ranges write a day without its year:
    // in the locale's order and punctuation, with the same Latin digits as the grade values on the
    // left axis (also in a language with its own digits).
    void axisDaysFollowTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("days");
        QTest::newRow("American English") << "en_US" << QStringList{"12/03", "12/17"};
        QTest::newRow("German") << "de" << QStringList{"03.12.", "17.12."};
        QTest::newRow("French") << "fr" << QStringList{"03/12", "17/12"};
        QTest::newRow("Arabic") << "ar" << QStringList{};
    }

    void axisDaysFollowTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, days);
        GradesChartItem chart;
        chart.setSize(QSizeF(300, 220));
        chart.setGradeSystem("decimal10");
        chart.setLocaleTag(locale);
        QVariantList rows;
        for (int day : {17, 3}) {
            Vote vote;
            vote.id = day;
            vote.subjectId = 1;
            vote.category = "orale";
            vote.vote = 7.5;
            vote.date = QDateTime(QDate(2026, 12, day), QTime(9, 0));
            rows << vote.toMap();
        }
        chart.setGrades(rows);
        const QStringList texts = chart.axisTexts();
        // The left axis from the bottom, then the days oldest first.
        QVERIFY2(texts.size() > 2 && texts.contains("10"), qPrintable(texts.join(' ')));
        const QStringList shown = texts.mid(texts.size() - 2);
        QCOMPARE(shown, (QStringList{grade_formats::shortDate(locale, QDate(2026, 12, 3)),
                            grade_formats::shortDate(locale, QDate(2026, 12, 17))}));
        if (!days.isEmpty())
            QCOMPARE(shown, days);
        for (const QString &text : texts)
            for (const QChar c : text)
                QVERIFY2(!c.isDigit() || (c >= '0' && c <= '9'), qPrintable(text));
        // The tag set after the grades writes the days again.
        chart.setLocaleTag(locale == "de" ? "en_US" : "de");
        QVERIFY(chart.axisTexts().mid(texts.size() - 2) != shown);
    }
};

QTEST_MAIN(TestGradesChartItem)
#include "tst_grades_chart_item.moc"

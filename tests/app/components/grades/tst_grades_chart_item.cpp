// The painted chart as QML feeds it: rows whose numbers arrive as doubles are plotted, and a
// touch shows the point under it until the finger lifts.
#include "components/grades/grades_chart_item.h"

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
};

QTEST_MAIN(TestGradesChartItem)
#include "tst_grades_chart_item.moc"

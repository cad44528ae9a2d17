#include "utils/ui/painter_geometry.h"

#include <QTest>

using namespace painter_geometry;

class TestPainterGeometry : public QObject {
    Q_OBJECT

private slots:
    void gridLines_data()
    {
        QTest::addColumn<qreal>("length");
        QTest::addColumn<qreal>("spacing");
        QTest::addColumn<qreal>("offset");
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<QList<qreal>>("lines");
        QTest::newRow("exact multiple gets the edge line") << 50.0 << 25.0 << 0.0 << 1.0 << QList<qreal>{0, 25, 50};
        QTest::newRow("otherwise the largest multiple below") << 60.0 << 25.0 << 0.0 << 1.0 << QList<qreal>{0, 25, 50};
        QTest::newRow("zero width still has x = 0") << 0.0 << 25.0 << 0.0 << 1.0 << QList<qreal>{0};
        QTest::newRow("snapped to physical pixels") << 30.0 << 25.0 << 0.0 << 2.625 << QList<qreal>{0, 66 / 2.625};
        QTest::newRow("negative offset wraps") << 30.0 << 25.0 << -5.0 << 1.0 << QList<qreal>{20};
        QTest::newRow("zero spacing draws nothing") << 30.0 << 0.0 << 0.0 << 1.0 << QList<qreal>{};
        QTest::newRow("negative spacing draws nothing") << 30.0 << -3.0 << 0.0 << 1.0 << QList<qreal>{};
    }

    void gridLines()
    {
        QFETCH(qreal, length);
        QFETCH(qreal, spacing);
        QFETCH(qreal, offset);
        QFETCH(qreal, dpr);
        QFETCH(QList<qreal>, lines);
        QCOMPARE(snappedGridLines(length, spacing, offset, dpr), lines);
        if (offset == 0 && dpr == 1.0)
            QCOMPARE(plainGridLines(length, spacing), lines);
    }

    void dashesFollowTheOutline()
    {
        // A 10 x 10 square (perimeter 40) with dashes of 6 and gaps of 3: dashes start at
        // 0, 9, 18, 27, 36; the last is 4 long.
        QPainterPath square;
        square.addRect(0, 0, 10, 10);
        const QList<QPainterPath> d = dashes(square, 6, 3);
        QCOMPARE(d.size(), 5);
        QCOMPARE(d.first().length(), 6.0);
        QVERIFY(qAbs(d.last().length() - 4.0) < 1e-9);

        // A contour shorter than one dash is one dash over all of it.
        QPainterPath tiny;
        tiny.addRect(0, 0, 1, 1);
        const QList<QPainterPath> one = dashes(tiny, 6, 3);
        QCOMPARE(one.size(), 1);
        QVERIFY(qAbs(one.first().length() - 4.0) < 1e-9);

        QVERIFY(dashes(square, 0, 3).isEmpty());
    }

    void doodlesAreStableAcrossRepaints()
    {
        for (auto type : {DoodleType::Underline, DoodleType::Check}) {
            const QPainterPath a = doodlePath(type, 100, 20);
            const QPainterPath b = doodlePath(type, 100, 20);
            QCOMPARE(a, b);
        }
        const auto [r1, r2] = doodleWobble();
        QVERIFY(r1 >= 0 && r1 < 1 && r2 >= 0 && r2 < 1);
        // The underline runs below the box: control point 2-4 under the bottom, end within 1.
        const QPainterPath underline = doodlePath(DoodleType::Underline, 100, 20);
        // A quadratic segment is stored as a cubic one: recover its control point.
        const QPointF start = underline.elementAt(0);
        const QPointF control = start + (QPointF(underline.elementAt(1)) - start) * 1.5;
        const QPointF end = underline.elementAt(3);
        QVERIFY(control.y() >= 22 && control.y() < 24);
        QVERIFY(end.y() >= 19 && end.y() < 21);
    }
};

QTEST_GUILESS_MAIN(TestPainterGeometry)
#include "tst_painter_geometry.moc"

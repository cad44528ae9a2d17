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

    void gridLineRectsLieOnPhysicalPixels_data()
    {
        QTest::addColumn<qreal>("dpr");
        QTest::addColumn<bool>("centred");
        QTest::newRow("faint grid, 1x") << 1.0 << true;
        QTest::newRow("faint grid, 2.625x") << 2.625 << true;
        QTest::newRow("hairlines, 1x") << 1.0 << false;
        QTest::newRow("hairlines, 2.625x") << 2.625 << false;
    }

    void gridLineRectsLieOnPhysicalPixels()
    {
        QFETCH(qreal, dpr);
        QFETCH(bool, centred);
        const QSizeF size(41, 30);
        const qreal thickness = centred ? 1.0 : 1.0 / dpr;
        const QList<qreal> xs = centred ? plainGridLines(41, 20) : snappedGridLines(41, 20, 0, dpr);
        const QList<qreal> ys = centred ? plainGridLines(30, 20) : snappedGridLines(30, 20, 0, dpr);
        const QList<QRectF> rects = gridLineRects(size, xs, ys, thickness, centred, dpr);
        QCOMPARE(rects.size(), xs.size() + ys.size());
        // On a whole physical pixel, or on the box's own edge where the box cuts the strip.
        const auto whole = [&](qreal v) {
            return qAbs(v * dpr - std::round(v * dpr)) < 1e-9 || v == size.width() || v == size.height();
        };
        for (qsizetype i = 0; i < rects.size(); ++i) {
            const QRectF &r = rects.at(i);
            QVERIFY2(QRectF(QPointF(0, 0), size).contains(r), qPrintable(QString::number(i)));
            QVERIFY(whole(r.left()) && whole(r.right()) && whole(r.top()) && whole(r.bottom()));
            // Verticals first, each spanning the box's height and at least one physical pixel wide.
            const bool vertical = i < xs.size();
            QCOMPARE(vertical ? r.height() : r.width(), vertical ? size.height() : size.width());
            const qreal across = (vertical ? r.width() : r.height()) * dpr;
            QVERIFY(across >= 1 - 1e-9);
            QVERIFY(across <= std::ceil(thickness * dpr) + 1e-9);
            // Each line stays on its own position: the strip covers it or starts at it.
            const qreal at = vertical ? xs.at(i) : ys.at(i - xs.size());
            const qreal from = vertical ? r.left() : r.top();
            QVERIFY(qAbs(from - std::max(0.0, centred ? at - 0.5 : at)) <= 1.0 / dpr);
        }
        // The line on the box's far edge (x = 40 of 41) keeps its full width inside the box.
        QCOMPARE(rects.at(xs.size() - 1).right() <= 41, true);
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

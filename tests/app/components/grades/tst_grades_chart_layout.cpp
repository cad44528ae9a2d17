// The chart's geometry: range and step of each scale, the axis ticks and labels, which grades get
// a bottom label, where the points and the curve go and which point a touch picks.
#include "components/grades/grades_chart_layout.h"

#include <QTest>

namespace {

// Ids count from 1 and dates run weekly from 1 January 2025, so list order is date order: {4, 10,
// 1} falls on 1, 8 and 15 January.
QList<Vote> votesAt(const QList<double> &values)
{
    QList<Vote> out;
    for (int i = 0; i < values.size(); ++i) {
        Vote v;
        v.id = i + 1;
        v.subjectId = 1;
        v.vote = values.at(i);
        v.date = QDateTime(QDate(2025, 1, 1).addDays(i * 7), QTime(9, 0));
        out << v;
    }
    return out;
}

// Keeps the tick values and drops their labels, so the expected scale can be written as plain
// numbers.
QList<double> tickValues(GradeSystem scale)
{
    QList<double> out;
    for (const auto &tick : GradesChartLayout::ticks(scale))
        out << tick.value;
    return out;
}

} // namespace

class TestGradesChartLayout : public QObject {
    Q_OBJECT

private slots:
    void step_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<double>("step");
        QTest::newRow("1-10 (range 9)") << int(GradeSystem::decimal10) << 2.0;
        QTest::newRow("percentage (range 100)") << int(GradeSystem::percentage) << 20.0;
        QTest::newRow("German 1-6 (range 5)") << int(GradeSystem::germany6) << 1.0;
        QTest::newRow("letters") << int(GradeSystem::letters) << 1.0;
        QTest::newRow("18-30 (range 12)") << int(GradeSystem::decimal30) << 2.0;
    }
    void step()
    {
        QFETCH(int, scale);
        QFETCH(double, step);
        // The scale travels through the data table as an int and is cast back to the enum here.
        QCOMPARE(GradesChartLayout::stepFor(static_cast<GradeSystem::Value>(scale)), step);
    }

    void ticksIncludeBothEnds()
    {
        // With step 2 the ticks fall on multiples of 2 and the low end is added: 1, 2, 4 and so
        // on, not 1, 3, 5.
        QCOMPARE(tickValues(GradeSystem::decimal10), (QList<double>{1, 2, 4, 6, 8, 10}));
        QCOMPARE(tickValues(GradeSystem::percentage), (QList<double>{0, 20, 40, 60, 80, 100}));
        QCOMPARE(tickValues(GradeSystem::germany6), (QList<double>{1, 2, 3, 4, 5, 6}));
        QStringList letters;
        for (const auto &tick : GradesChartLayout::ticks(GradeSystem::letters))
            letters << tick.label;
        QCOMPARE(letters, (QStringList{"F", "D", "C", "B", "A"}));
        // A value between two letters has no label, while a numeric scale writes it out and gives
        // whole values no decimals.
        QCOMPARE(GradesChartLayout::axisLabel(GradeSystem::letters, 2.5), QString());
        QCOMPARE(GradesChartLayout::axisLabel(GradeSystem::decimal10, 6), QString("6"));
        QCOMPARE(GradesChartLayout::axisLabel(GradeSystem::decimal10, 6.5), QString("6.5"));
    }

    void bottomLabels()
    {
        // Up to five grades are all labelled. From six on every second one is, counted from the
        // oldest, so the last of six or eight stays bare.
        QCOMPARE(GradesChartLayout::labelledPositions(8), (QList<int>{0, 2, 4, 6}));
        QCOMPARE(GradesChartLayout::labelledPositions(5), (QList<int>{0, 1, 2, 3, 4}));
        QCOMPARE(GradesChartLayout::labelledPositions(6), (QList<int>{0, 2, 4}));
    }

    void pointsFollowDatesAndScale()
    {
        // Given newest first, as the database returns them: plotted oldest first.
        QList<Vote> votes = votesAt({4, 10, 1});
        std::reverse(votes.begin(), votes.end());
        const GradesChartLayout chart(votes, GradeSystem::decimal10, QSizeF(332, 220));
        const QRectF plot = chart.plotRect();
        // In numbers: left 48, top 16, width 268 and height 158, so the plot ends at x 316 and y
        // 174.
        QCOMPARE(plot, QRectF(16 + 32, 16, 332 - 32 - 32, 220 - 32 - 30));
        const QList<QPointF> p = chart.points();
        QCOMPARE(p.size(), 3);
        // The votes are reordered together with the points, so one index serves both lists.
        QCOMPARE(chart.votes().first().vote, 4.0);
        // 4 lies 3 of the 9 units above 1, a third of the height up. 10 touches the top edge and 1
        // the bottom edge.
        QCOMPARE(p.at(0), QPointF(plot.left(), plot.bottom() - plot.height() * 3 / 9));
        QCOMPARE(p.at(1), QPointF(plot.center().x(), plot.top()));
        QCOMPARE(p.at(2), QPointF(plot.right(), plot.bottom()));
    }

    void curveRunsThroughEveryPoint()
    {
        const GradesChartLayout chart(votesAt({6, 8, 5, 9}), GradeSystem::decimal10, QSizeF(300, 220));
        const QList<QPointF> p = chart.points();
        const auto curve = chart.curve();
        // One piece joins each pair of neighbours, so four points give three, and piece i ends at
        // point i + 1.
        QCOMPARE(curve.size(), 3);
        for (int i = 0; i < curve.size(); ++i)
            QCOMPARE(curve.at(i).end, p.at(i + 1));
        // The first piece leaves the first point along no tangent; an inner point's two controls lie
        // on one line through it (a smooth join), along its neighbours' direction.
        QCOMPARE(curve.at(0).control1, p.at(0));
        // Half the way from the previous point to the next one, scaled by the smoothness. The same
        // vector is subtracted before the point and added after it.
        const QPointF tangent = (p.at(2) - p.at(0)) / 2 * GradesChartLayout::kSmoothness;
        QCOMPARE(curve.at(0).control2, p.at(1) - tangent);
        QCOMPARE(curve.at(1).control1, p.at(1) + tangent);
        // The last point's own tangent uses the point itself as its next neighbour.
        QCOMPARE(curve.at(2).control2, p.at(3) - (p.at(3) - p.at(2)) / 2 * GradesChartLayout::kSmoothness);
    }

    void touchPicksTheNearestColumn()
    {
        const GradesChartLayout chart(votesAt({6, 8, 5}), GradeSystem::decimal10, QSizeF(300, 220));
        const QList<QPointF> p = chart.points();
        // The points stand at x 48, 166 and 284. A touch at y 10, above the plot, still counts
        // because the column decides.
        QCOMPARE(chart.hitTest(QPointF(p.at(1).x() + 4, 10)), 1);
        QCOMPARE(chart.hitTest(QPointF(p.at(2).x() - 9, p.at(2).y())), 2);
        // Halfway between two columns is 59 pixels from either, which is out of reach, although 9
        // pixels was close enough above.
        QCOMPARE(chart.hitTest(QPointF((p.at(0).x() + p.at(1).x()) / 2, p.at(0).y())), -1);
    }
};

QTEST_GUILESS_MAIN(TestGradesChartLayout)
#include "tst_grades_chart_layout.moc"

#pragma once

#include "classes/vote.h"
#include "models/grade_system.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Where everything of the grades line chart goes, in item pixels: the vertical range and step of
// the scale, the left-axis ticks and labels, the bottom labels, the points, the control points of
// the curved line and which point a touch is on. GradesChartItem draws it; it holds no Qt Quick.
class GradesChartLayout {
public:
    static constexpr qreal kPadding = 16;
    static constexpr qreal kLeftAxisWidth = 32;
    static constexpr qreal kBottomAxisHeight = 30;
    static constexpr qreal kSmoothness = 0.35;
    // A touch picks the point whose column is at most this far away.
    static constexpr qreal kTouchThreshold = 10;

    struct Range {
        double min = 0;
        double max = 0;
    };
    struct Tick {
        double value = 0;
        QString label;
    };
    // One cubic piece of the line, from the previous point to `end`.
    struct Segment {
        QPointF control1;
        QPointF control2;
        QPointF end;
    };

    // Letters 0 (F) to 4 (A); any other scale its own minimum to maximum, with no margin.
    static Range rangeFor(GradeSystem scale);
    // 1 on letters; else by the size of the range: up to 6 -> 1, 12 -> 2, 30 -> 5, 60 -> 10, more -> 20.
    static double stepFor(GradeSystem scale);
    // The multiples of the step inside the range, plus its two ends, ascending.
    static QList<Tick> ticks(GradeSystem scale);
    // Letters: "F", "D", "C", "B", "A" at 0..4 and nothing elsewhere; other scales a whole value as
    // an integer, else with one decimal.
    static QString axisLabel(GradeSystem scale, double value);
    // The positions with a bottom label: all of them up to five grades, else the even ones.
    static QList<int> labelledPositions(int count);

    // `votes` in any order; they are plotted oldest first. `size` is the chart's whole box.
    GradesChartLayout(QList<Vote> votes, GradeSystem scale, QSizeF size);

    GradeSystem scale() const { return m_scale; }
    // Oldest first: position i is votes()[i].
    const QList<Vote> &votes() const { return m_votes; }
    // The area of the line, without the axis labels.
    QRectF plotRect() const { return m_plot; }
    qreal xFor(double position) const;
    qreal yFor(double value) const;
    QList<QPointF> points() const;
    // n - 1 pieces for n points (none for fewer than two).
    QList<Segment> curve() const;
    // The point under a touch at `pos`, or -1.
    int hitTest(const QPointF &pos) const;

private:
    QList<Vote> m_votes;
    GradeSystem m_scale;
    Range m_range;
    QRectF m_plot;
};

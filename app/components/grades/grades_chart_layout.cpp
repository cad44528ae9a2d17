/*
 * Computes the chart's geometry from votes, a grading scale and a box size, without drawing
 * anything. The constructor sorts the votes and fixes the range and the plot rectangle; the const
 * methods only derive from these. xFor and yFor map a position and a grade to pixels, points
 * applies them to the votes, and curve and hitTest build on points. The static functions need just
 * a scale or a count, so they work without an instance.
 */
#include "components/grades/grades_chart_layout.h"

#include <algorithm>
#include <cmath>

GradesChartLayout::Range GradesChartLayout::rangeFor(GradeSystem scale)
{
    if (scale.value() == GradeSystem::letters)
        return {0, 4};
    return {scale.minValue(), scale.maxValue()};
}

double GradesChartLayout::stepFor(GradeSystem scale)
{
    if (scale.value() == GradeSystem::letters)
        return 1;
    const Range range = rangeFor(scale);
    // The absolute value measures the range even if its ends were given in descending order.
    const double size = std::abs(range.max - range.min);
    if (size <= 6)
        return 1;
    if (size <= 12)
        return 2;
    if (size <= 30)
        return 5;
    if (size <= 60)
        return 10;
    return 20;
}

// A range of 1 to 10 has size 9 and so step 2: the multiples 2, 4, 6 and 8 lie strictly inside,
// and with both ends the ticks are 1, 2, 4, 6, 8, 10.
QList<GradesChartLayout::Tick> GradesChartLayout::ticks(GradeSystem scale)
{
    const Range range = rangeFor(scale);
    const double step = stepFor(scale);
    QList<double> values{range.min};
    for (double k = std::ceil(range.min / step); k * step <= range.max; k += 1) {
        const double value = k * step;
        // The strict comparisons leave out the ends, which are added separately and would
        // otherwise appear twice.
        if (value > range.min && value < range.max)
            values << value;
    }
    if (range.max > range.min)
        values << range.max;
    QList<Tick> out;
    for (double value : values)
        out.append({value, axisLabel(scale, value)});
    return out;
}

QString GradesChartLayout::axisLabel(GradeSystem scale, double value)
{
    if (scale.value() == GradeSystem::letters) {
        static const QStringList letters = {QStringLiteral("F"), QStringLiteral("D"), QStringLiteral("C"),
            QStringLiteral("B"), QStringLiteral("A")};
        const double whole = std::round(value);
        // The tolerance absorbs rounding errors, and the bounds protect the list access below.
        if (std::abs(value - whole) > 1e-9 || whole < 0 || whole > 4)
            return QString();
        return letters.at(int(whole));
    }
    if (value == std::floor(value))
        return QString::number(qint64(value));
    return QString::number(value, 'f', 1);
}

QList<int> GradesChartLayout::labelledPositions(int count)
{
    QList<int> out;
    // Six grades give the positions 0, 2 and 4, so with an even count above five the newest grade
    // has no label.
    for (int i = 0; i < count; ++i)
        if (count <= 5 || i % 2 == 0)
            out << i;
    return out;
}

GradesChartLayout::GradesChartLayout(QList<Vote> votes, GradeSystem scale, QSizeF size)
    : m_votes(std::move(votes))
    , m_scale(scale)
    , m_range(rangeFor(scale))
{
    // The stable sort keeps grades with equal dates in the order they came in.
    std::stable_sort(m_votes.begin(), m_votes.end(), [](const Vote &a, const Vote &b) { return a.date < b.date; });
    const QRectF content = QRectF(QPointF(0, 0), size).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // A box of 300 by 200 leaves a plot from (48, 16) to (284, 154), so 236 by 138.
    m_plot = content.adjusted(kLeftAxisWidth, 0, 0, -kBottomAxisHeight);
    // An item smaller than its margins, such as one not yet sized, gives an empty plot rather than
    // a negative one.
    if (m_plot.width() < 0)
        m_plot.setWidth(0);
    if (m_plot.height() < 0)
        m_plot.setHeight(0);
}

qreal GradesChartLayout::xFor(double position) const
{
    const int last = int(m_votes.size()) - 1;
    // With one grade or none there is no interval to divide by, so the centre is used.
    if (last <= 0)
        return m_plot.center().x();
    return m_plot.left() + m_plot.width() * position / last;
}

qreal GradesChartLayout::yFor(double value) const
{
    const double span = m_range.max - m_range.min;
    if (span == 0)
        return m_plot.center().y();
    // Pixels grow downwards, so the range's minimum sits on the bottom edge. Values outside the
    // range are not clamped and land outside the plot.
    return m_plot.bottom() - m_plot.height() * (value - m_range.min) / span;
}

QList<QPointF> GradesChartLayout::points() const
{
    QList<QPointF> out;
    out.reserve(m_votes.size());
    for (int i = 0; i < m_votes.size(); ++i)
        out << QPointF(xFor(i), yFor(m_votes.at(i).vote));
    return out;
}

QList<GradesChartLayout::Segment> GradesChartLayout::curve() const
{
    // Each point's tangent runs parallel to the line between its neighbours, scaled by the
    // smoothness; the ends use the point itself as the missing neighbour.
    const QList<QPointF> p = points();
    QList<Segment> out;
    QPointF carried(0, 0);
    for (int i = 1; i < p.size(); ++i) {
        const QPointF &previous = p.at(i - 1);
        const QPointF &current = p.at(i);
        const QPointF &next = p.at(i + 1 < p.size() ? i + 1 : i);
        const QPointF control1 = previous + carried;
        // The same offset is subtracted before this point and added after it in the next round, so
        // the two pieces meet without a corner. With points at x 0, 100 and 200 it is 35, which
        // puts the control points around the middle one at 65 and 135.
        carried = (next - previous) / 2 * kSmoothness;
        out.append({control1, current - carried, current});
    }
    return out;
}

int GradesChartLayout::hitTest(const QPointF &pos) const
{
    int best = -1;
    qreal bestDistance = 0;
    const QList<QPointF> p = points();
    for (int i = 0; i < p.size(); ++i) {
        // Only the horizontal distance counts, so a touch anywhere in a point's column selects it.
        // Of two equally near points the earlier one wins.
        const qreal distance = std::abs(p.at(i).x() - pos.x());
        if (distance <= kTouchThreshold && (best < 0 || distance < bestDistance)) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

/*
 * Computes the geometry that painted items draw: grid lines, dashes, rounded corners and doodle
 * strokes, returned as plain values with no state kept between calls. Line positions from
 * snappedGridLines or plainGridLines can go to gridLineRects, which turns them into strips on
 * whole physical pixels. An outline such as roundedRect's can go to dashes, which cuts it into
 * separate paths.
 */
#include "utils/ui/painter_geometry.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace painter_geometry {

QList<qreal> snappedGridLines(qreal length, qreal spacing, qreal offset, qreal devicePixelRatio)
{
    QList<qreal> out;
    // Written as a negation so that a NaN spacing is refused too; an infinite length would keep
    // the loop below running for ever.
    if (!(spacing > 0) || !std::isfinite(length) || length < 0)
        return out;
    const qreal r = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    qreal x = std::fmod(offset, spacing);
    // fmod keeps the offset's sign: -5 with spacing 20 stays -5 and becomes 15 here, the first
    // line inside the area.
    if (x < 0)
        x += spacing;
    // Only the value handed out is rounded, so errors do not add up in x. At ratio 1.5, 15 is 22.5
    // physical pixels, rounded to 23 and returned as about 15.33.
    for (; x <= length; x += spacing)
        out << std::round(x * r) / r; // std::round rounds halves away from zero
    return out;
}

QList<qreal> plainGridLines(qreal length, qreal spacing)
{
    QList<qreal> out;
    if (!(spacing > 0) || !std::isfinite(length) || length < 0)
        return out;
    for (qreal x = 0; x <= length; x += spacing)
        out << x;
    return out;
}

QList<QRectF> gridLineRects(QSizeF size, const QList<qreal> &xs, const QList<qreal> &ys, qreal thickness,
    bool centred, qreal devicePixelRatio)
{
    QList<QRectF> out;
    const qreal r = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    const QRectF box(QPointF(0, 0), size);
    // A strip along one axis: [from, to) in physical pixels, rounded half up, never empty.
    const auto strip = [&](qreal at) {
        const qreal start = centred ? at - thickness / 2 : at;
        const qreal from = std::floor(start * r + 0.5);
        // At least one physical pixel wide: thickness 0.2 at 10, ratio 1, uncentred, gives 10 to
        // 11.
        const qreal to = std::max(from + 1, std::floor((start + thickness) * r + 0.5));
        return std::pair{from / r, to / r};
    };
    for (qreal x : xs) {
        const auto [from, to] = strip(x);
        // Clipping drops a line on the far edge: at 100 in a width of 100, the strip starts
        // outside the box.
        const QRectF line = QRectF(QPointF(from, 0), QPointF(to, size.height())).intersected(box);
        if (!line.isEmpty())
            out << line;
    }
    for (qreal y : ys) {
        const auto [from, to] = strip(y);
        const QRectF line = QRectF(QPointF(0, from), QPointF(size.width(), to)).intersected(box);
        if (!line.isEmpty())
            out << line;
    }
    return out;
}

QList<QPainterPath> dashes(const QPainterPath &outline, qreal dashWidth, qreal dashSpace)
{
    QList<QPainterPath> out;
    if (!(dashWidth > 0) || dashSpace < 0)
        return out;
    // Positive by the check above, so the dash loop always advances.
    const qreal step = dashWidth + dashSpace;
    for (const QPolygonF &contour : outline.toSubpathPolygons()) {
        if (contour.size() < 2)
            continue;
        // Cumulative length at every vertex of the flattened contour.
        QList<qreal> at{0};
        for (int i = 1; i < contour.size(); ++i)
            at << at.last() + QLineF(contour[i - 1], contour[i]).length();
        const qreal total = at.last();
        auto segmentAt = [&](qreal d) {
            const auto it = std::upper_bound(at.begin(), at.end(), d);
            // With vertices at 0, 10 and 30, distance 10 belongs to the second segment; the clamp
            // keeps 30, the very end, there too.
            return int(std::clamp<qsizetype>(it - at.begin() - 1, 0, contour.size() - 2));
        };
        auto pointAt = [&](qreal d) {
            const int i = segmentAt(d);
            const qreal len = at[i + 1] - at[i];
            // Repeated points make a segment of no length, which must not be divided by.
            const qreal t = len > 0 ? (d - at[i]) / len : 0;
            return contour[i] + (contour[i + 1] - contour[i]) * t;
        };
        for (qreal d = 0; d < total; d += step) {
            const qreal end = std::min(d + dashWidth, total);
            QPainterPath dash;
            dash.moveTo(pointAt(d));
            // Passes through the vertices inside the dash, so one from 8 to 14 bends at a corner
            // at 10 instead of cutting across it.
            for (int k = segmentAt(d) + 1; k < contour.size() && at[k] < end; ++k)
                dash.lineTo(contour[k]);
            dash.lineTo(pointAt(end));
            out << dash;
        }
    }
    return out;
}

QPainterPath roundedRect(const QRectF &rect, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft)
{
    // Half the shorter side is the limit, so neighbouring corners cannot overlap: radius 30 in a
    // 100 by 20 rect becomes 10.
    auto clamp = [&](qreal radius) { return std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2); };
    const qreal tl = clamp(topLeft), tr = clamp(topRight), br = clamp(bottomRight), bl = clamp(bottomLeft);
    QPainterPath p;
    p.moveTo(rect.left() + tl, rect.top());
    p.lineTo(rect.right() - tr, rect.top());
    // Qt counts angles counter-clockwise from three o'clock, so -90 sweeps clockwise, on from
    // where the line ended.
    p.arcTo(QRectF(rect.right() - 2 * tr, rect.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(rect.right(), rect.bottom() - br);
    p.arcTo(QRectF(rect.right() - 2 * br, rect.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(rect.left() + bl, rect.bottom());
    p.arcTo(QRectF(rect.left(), rect.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(rect.left(), rect.top() + tl);
    p.arcTo(QRectF(rect.left(), rect.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

std::pair<qreal, qreal> doodleWobble()
{
    // A fixed seed in a fresh generator gives the same pair on every call, so a doodle keeps its
    // shape between repaints.
    QRandomGenerator generator(123);
    const qreal r1 = generator.generateDouble();
    const qreal r2 = generator.generateDouble();
    return {r1, r2};
}

QPainterPath doodlePath(DoodleType type, qreal w, qreal h)
{
    const auto [r1, r2] = doodleWobble();
    QPainterPath p;
    switch (type) {
    case DoodleType::Circle:
        p.addEllipse(QRectF(0, 0, w, h));
        break;
    case DoodleType::Underline:
        p.moveTo(0, h);
        // The stroke may dip below the box: for h = 10 the control point lies at 12 to 14 and the
        // end at 9 to 11.
        p.quadTo(w / 2, h + 2 + 2 * r1, w, h - 1 + 2 * r2);
        break;
    case DoodleType::Arrow:
        p.moveTo(0, h / 2);
        p.lineTo(w, h / 2);
        p.moveTo(w - 10, h / 2 - 5);
        p.lineTo(w, h / 2);
        p.lineTo(w - 10, h / 2 + 5);
        break;
    case DoodleType::Highlight:
        p.addRoundedRect(QRectF(0, 0, w, h), h / 2, h / 2);
        break;
    case DoodleType::Check: {
        const QPointF p1(0.15 * w, 0.5 * h), p2(0.45 * w, 0.85 * h), p3(0.9 * w, 0.15 * h);
        p.moveTo(p1);
        // In a 100 by 100 box the control point is (27, 71) plus wobble, below the straight line's
        // 64, so the short stroke sags.
        p.quadTo(QPointF(p1.x() + 0.4 * (p2.x() - p1.x()), p1.y() + 0.6 * (p2.y() - p1.y()) + 2 * r1), p2);
        p.quadTo(QPointF(p2.x() + 0.3 * (p3.x() - p2.x()), p2.y() - 0.5 * (p2.y() - p3.y()) + 2 * r2), p3);
        break;
    }
    }
    return p;
}

} // namespace painter_geometry

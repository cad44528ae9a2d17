#pragma once

#include <QList>
#include <QPainterPath>
#include <QRectF>

// The pure geometry behind the paper-notebook painters, kept apart from drawing so that it can be
// checked exactly. Every function draws nothing for a spacing or dash length of 0 or less instead of
// looping forever.
namespace painter_geometry {

// Positions of the lines of a pixel-exact grid along one axis: start at offset modulo spacing
// (made non-negative), step by spacing while <= length, and snap each to whole physical pixels:
// round(x * dpr) / dpr, halves away from zero.
QList<qreal> snappedGridLines(qreal length, qreal spacing, qreal offset, qreal devicePixelRatio);

// Positions 0, spacing, 2*spacing ... while <= length (no snapping).
QList<qreal> plainGridLines(qreal length, qreal spacing);

// The rectangles that draw a grid's lines in a box of `size`: a vertical strip at each of `xs` and a
// horizontal one at each of `ys` (verticals first), `thickness` wide and centred on the line when
// `centred`, else starting at it. Each strip starts and ends on whole physical pixels (at least one
// wide), so that lines drawn without anti-aliasing keep an even weight, and is cut to the box.
QList<QRectF> gridLineRects(QSizeF size, const QList<qreal> &xs, const QList<qreal> &ys, qreal thickness,
    bool centred, qreal devicePixelRatio);

// The dashes of an outline: for each contour, pieces of dashWidth separated by dashSpace, the last
// one possibly shorter. A contour shorter than dashWidth is one dash covering all of it.
QList<QPainterPath> dashes(const QPainterPath &outline, qreal dashWidth, qreal dashSpace);

// The rounded-rectangle outline of a box with one radius per corner.
QPainterPath roundedRect(const QRectF &rect, qreal topLeft, qreal topRight, qreal bottomRight, qreal bottomLeft);

enum class DoodleType { Circle, Underline, Arrow, Highlight, Check };

// The hand-drawn mark of a type over a box of w x h. The wobble comes from a generator seeded with
// 123 on every call, so the same mark is drawn identically on every repaint.
QPainterPath doodlePath(DoodleType type, qreal w, qreal h);

// The first two draws of the generator seeded with 123, uniform in [0, 1).
std::pair<qreal, qreal> doodleWobble();

} // namespace painter_geometry

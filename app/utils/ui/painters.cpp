/*
 * Turns the line positions and paths computed by painter_geometry into what Qt Quick shows. The
 * grid items hand a list of rectangles to a shared base, which keeps one scene-graph node per
 * rectangle; the dashed border and the doodles are painted with QPainter instead. In both cases a
 * property change emits changed(), which schedules an update, and the geometry is computed afresh
 * from the current size and properties when the node update or paint runs.
 */
#include "utils/ui/painters.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSGRectangleNode>

namespace {
qreal devicePixelRatioOf(const QQuickItem *item)
{
    // An item outside a window has no ratio to ask for; 1.0 also keeps the division by the ratio
    // in lineRects valid.
    return item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
}

void repaintOnChange(QQuickPaintedItem *item)
{
    // Connected by name because changed() is declared in each subclass, not in QQuickPaintedItem,
    // so a member pointer would not compile here.
    QObject::connect(item, SIGNAL(changed()), item, SLOT(update()));
}
} // namespace

GridLinesItem::GridLinesItem(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag the scene graph never calls updatePaintNode.
    setFlag(ItemHasContents);
    connect(this, &GridLinesItem::changed, this, &QQuickItem::update);
}

QSGNode *GridLinesItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QSGNode *root = old ? old : new QSGNode;
    const QList<QRectF> rects = lineRects(devicePixelRatioOf(this));
    const QColor color = lineColor();
    // The line nodes are reused in order; the surplus of a shrinking grid is dropped.
    int index = 0;
    // Afterwards index is the number of nodes reused. Going from 10 lines to 7 it stops at 7 and
    // the next loop deletes 3; going from 7 to 10 it stops at 7 and the last loop creates 3.
    for (QSGNode *child = root->firstChild(); child && index < rects.size(); child = child->nextSibling(), ++index) {
        auto *line = static_cast<QSGRectangleNode *>(child);
        line->setRect(rects.at(index));
        line->setColor(color);
    }
    while (root->childCount() > index) {
        QSGNode *surplus = root->lastChild();
        root->removeChildNode(surplus);
        delete surplus;
    }
    for (; index < rects.size(); ++index) {
        QSGRectangleNode *line = window()->createRectangleNode();
        line->setRect(rects.at(index));
        line->setColor(color);
        root->appendChildNode(line);
    }
    return root;
}

void GridLinesItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Rectangles are in item coordinates, so a mere move leaves them valid.
    if (newGeometry.size() != oldGeometry.size())
        update();
}

void GridLinesItem::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
        update();
}

QList<QRectF> CustomGridPainter::lineRects(qreal r) const
{
    const qreal w = width(), h = height();
    // One physical pixel in logical units: at a ratio of 2 the thickness is 0.5.
    return painter_geometry::gridLineRects(QSizeF(w, h), painter_geometry::snappedGridLines(w, m_spacing, m_offset.x(), r),
        painter_geometry::snappedGridLines(h, m_spacing, m_offset.y(), r), 1.0 / r, false, r);
}

QList<QRectF> GridPainter::lineRects(qreal r) const
{
    const qreal w = width(), h = height();
    return painter_geometry::gridLineRects(QSizeF(w, h), painter_geometry::plainGridLines(w, m_spacing),
        painter_geometry::plainGridLines(h, m_spacing), 1.0, true, r);
}

DashedBorderPainter::DashedBorderPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    repaintOnChange(this);
}

void DashedBorderPainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_color);
    pen.setWidthF(m_strokeWidth);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    const QPainterPath outline = painter_geometry::roundedRect(QRectF(0, 0, width(), height()), m_radius, m_radius, m_radius, m_radius);
    for (const QPainterPath &dash : painter_geometry::dashes(outline, m_dashWidth, m_dashSpace))
        painter->drawPath(dash);
}

DoodlePainter::DoodlePainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    repaintOnChange(this);
}

void DoodlePainter::setType(DoodleType type)
{
    if (type == m_type)
        return;
    m_type = type;
    emit changed();
}

void DoodlePainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    // Converted by value, so both DoodleType enums must keep the same order.
    const QPainterPath path = painter_geometry::doodlePath(painter_geometry::DoodleType(m_type), width(), height());
    if (m_type == Highlight) {
        QColor fill = m_color;
        // Scales the colour's own alpha: 0.5 becomes 0.15.
        fill.setAlphaF(m_color.alphaF() * 0.3f);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
    } else {
        QPen pen(m_color);
        pen.setWidthF(m_strokeWidth);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
    }
    painter->drawPath(path);
}

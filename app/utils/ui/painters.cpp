#include "utils/ui/painters.h"

#include <QPainter>
#include <QQuickWindow>

namespace {
qreal devicePixelRatioOf(const QQuickItem *item)
{
    return item->window() ? item->window()->effectiveDevicePixelRatio() : 1.0;
}

void repaintOnChange(QQuickPaintedItem *item)
{
    QObject::connect(item, SIGNAL(changed()), item, SLOT(update()));
}
} // namespace

CustomGridPainter::CustomGridPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
    repaintOnChange(this);
}

void CustomGridPainter::paint(QPainter *painter)
{
    const qreal r = devicePixelRatioOf(this);
    painter->setRenderHint(QPainter::Antialiasing, false);
    QPen pen(m_color);
    pen.setWidthF(1.0 / r);
    painter->setPen(pen);
    const qreal w = width(), h = height();
    for (qreal x : painter_geometry::snappedGridLines(w, m_spacing, m_offset.x(), r))
        painter->drawLine(QPointF(x, 0), QPointF(x, h));
    for (qreal y : painter_geometry::snappedGridLines(h, m_spacing, m_offset.y(), r))
        painter->drawLine(QPointF(0, y), QPointF(w, y));
}

GridPainter::GridPainter(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    repaintOnChange(this);
}

void GridPainter::paint(QPainter *painter)
{
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_color);
    pen.setWidthF(1.0);
    painter->setPen(pen);
    const qreal w = width(), h = height();
    for (qreal x : painter_geometry::plainGridLines(w, m_spacing))
        painter->drawLine(QPointF(x, 0), QPointF(x, h));
    for (qreal y : painter_geometry::plainGridLines(h, m_spacing))
        painter->drawLine(QPointF(0, y), QPointF(w, y));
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
    const QPainterPath path = painter_geometry::doodlePath(painter_geometry::DoodleType(m_type), width(), height());
    if (m_type == Highlight) {
        QColor fill = m_color;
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

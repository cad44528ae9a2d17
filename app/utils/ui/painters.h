#pragma once

#include "utils/ui/painter_geometry.h"

#include <QColor>
#include <QPointF>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// A squared-paper grid drawn as one scene-graph rectangle per line. Painting the lines into an
// image the size of the screen cost a full-screen raster pass and texture upload before the first
// frame; plain rectangles cost a few vertices and follow size and pixel-ratio changes at once.
class GridLinesItem : public QQuickItem {
    Q_OBJECT
public:
    explicit GridLinesItem(QQuickItem *parent = nullptr);

signals:
    void changed();

protected:
    virtual QList<QRectF> lineRects(qreal devicePixelRatio) const = 0;
    virtual QColor lineColor() const = 0;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
};

// A pixel-exact squared-paper grid: hairlines of one physical pixel on whole physical pixels,
// without anti-aliasing, so the grid stays crisp at any device pixel ratio.
class CustomGridPainter : public GridLinesItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(qreal gridSpacing MEMBER m_spacing NOTIFY changed)
    Q_PROPERTY(QPointF offset MEMBER m_offset NOTIFY changed)
public:
    explicit CustomGridPainter(QQuickItem *parent = nullptr) : GridLinesItem(parent) {}

protected:
    QList<QRectF> lineRects(qreal devicePixelRatio) const override;
    QColor lineColor() const override { return m_color; }

private:
    QColor m_color = QColor::fromRgba(0x1A2196F3);
    qreal m_spacing = 25;
    QPointF m_offset;
};

// The faint grid behind every screen: lines one logical pixel wide centred on 0, spacing,
// 2*spacing ..., each on whole physical pixels.
class GridPainter : public GridLinesItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(qreal spacing MEMBER m_spacing NOTIFY changed)
public:
    explicit GridPainter(QQuickItem *parent = nullptr) : GridLinesItem(parent) {}

protected:
    QList<QRectF> lineRects(qreal devicePixelRatio) const override;
    QColor lineColor() const override { return m_color; }

private:
    QColor m_color = QColor::fromRgba(0x0D1E293B);
    qreal m_spacing = 20;
};

// A dashed rounded outline; the dashes follow the corner arcs.
class DashedBorderPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(qreal strokeWidth MEMBER m_strokeWidth NOTIFY changed)
    Q_PROPERTY(qreal dashWidth MEMBER m_dashWidth NOTIFY changed)
    Q_PROPERTY(qreal dashSpace MEMBER m_dashSpace NOTIFY changed)
    Q_PROPERTY(qreal radius MEMBER m_radius NOTIFY changed)
public:
    explicit DashedBorderPainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
signals:
    void changed();

private:
    QColor m_color = QColor::fromRgba(0xFF94A3B8);
    qreal m_strokeWidth = 1.5;
    qreal m_dashWidth = 6;
    qreal m_dashSpace = 3;
    qreal m_radius = 12;
};

// A hand-drawn mark (circle, underline, arrow, highlighter stroke, check) over its box.
class DoodlePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(DoodleType type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QColor color MEMBER m_color NOTIFY changed)
    Q_PROPERTY(qreal strokeWidth MEMBER m_strokeWidth NOTIFY changed)
public:
    enum DoodleType { Circle, Underline, Arrow, Highlight, Check };
    Q_ENUM(DoodleType)

    explicit DoodlePainter(QQuickItem *parent = nullptr);
    void paint(QPainter *painter) override;
    DoodleType type() const { return m_type; }
    void setType(DoodleType type);
signals:
    void changed();

private:
    DoodleType m_type = Circle;
    QColor m_color = QColor::fromRgba(0xFF3B82F6);
    qreal m_strokeWidth = 2;
};

/*
 * Keeps an already decoded image and repaints when it or the cover mode changes. Without cover the
 * image is stretched to the item, whatever its proportions.
 */
#include "pages/ai/decoded_image_item.h"

#include <QPainter>

DecodedImageItem::DecodedImageItem(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void DecodedImageItem::setImage(const QImage &image)
{
    m_image = image;
    emit imageChanged();
    update();
}

void DecodedImageItem::setCover(bool cover)
{
    if (cover == m_cover)
        return;
    m_cover = cover;
    emit coverChanged();
    update();
}

void DecodedImageItem::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF target(0, 0, width(), height());
    if (!m_cover) {
        painter->drawImage(target, m_image);
        return;
    }
    const qreal scale = std::max(width() / m_image.width(), height() / m_image.height());
    // For a 300 by 300 item and a 600 by 400 image the scale is max(0.5, 0.75) = 0.75, so the 400
    // by 400 part from x 100 is drawn.
    const QSizeF source(width() / scale, height() / scale);
    const QRectF sourceRect(QPointF((m_image.width() - source.width()) / 2, (m_image.height() - source.height()) / 2),
                            source);
    painter->drawImage(target, m_image, sourceRect);
}

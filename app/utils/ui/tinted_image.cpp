/*
 * Loads the picture when its source changes and keeps it untinted; each paint tints a fresh copy
 * and centres it in the item, so a new tint needs a repaint but no reload.
 */
#include "utils/ui/tinted_image.h"

#include <QPainter>

TintedImage::TintedImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    connect(this, &TintedImage::tintChanged, this, [this] { update(); });
}

void TintedImage::setSource(const QUrl &source)
{
    if (source == m_source)
        return;
    m_source = source;
    const QString path = source.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + source.path() : source.toLocalFile();
    m_image = QImage(path);
    emit sourceChanged();
    update();
}

QImage TintedImage::tinted(const QImage &image, const QColor &tint)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setCompositionMode(QPainter::CompositionMode_Multiply);
    p.fillRect(out.rect(), tint);
    // The fill also coloured the transparent pixels; keeping the result only where the original
    // has alpha cuts its shape out again.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, image);
    p.end();
    return out;
}

void TintedImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF fitted = m_image.size().scaled(size().toSize(), Qt::KeepAspectRatio);
    // A 100x50 picture in a 200x200 item is fitted to 200x100 and starts at y = 50.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, tinted(m_image, m_tint));
}

#include "components/common/thumbnail_provider.h"

#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>

namespace {

constexpr int kDefaultSide = 96;

bool isPalette(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

} // namespace

ThumbnailProvider::ThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage ThumbnailProvider::render(const QString &path, int side, qreal radius)
{
    if (side <= 0)
        return QImage();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize full = reader.size();
    if (!full.isValid() || full.isEmpty())
        return QImage();
    // Scaled while read where the reader does it well (a large photo is never decoded whole).
    // A palette picture (a 1-bit or 8-bit PNG) is read whole and scaled here: reading it scaled
    // down by half or more gives the wrong colours or noise.
    const QSize cover = full.scaled(side, side, Qt::KeepAspectRatioByExpanding);
    if (!isPalette(reader.imageFormat()) && (cover.width() < full.width() || cover.height() < full.height()))
        reader.setScaledSize(cover);
    QImage picture = reader.read();
    if (picture.isNull())
        return QImage();
    picture = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (picture.size() != cover)
        picture = picture.scaled(cover, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(QPointF((side - picture.width()) / 2.0, (side - picture.height()) / 2.0), picture);
    painter.end();
    return out;
}

QImage ThumbnailProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    int side = std::max(requestedSize.width(), requestedSize.height());
    if (side <= 0)
        side = kDefaultSide;
    // The rounding of the row's 48-pixel box (radius 8), at the size asked for.
    const QImage image = render(path, side, side / 6.0);
    if (size)
        *size = image.size();
    return image;
}

void ThumbnailProvider::install(QQmlEngine &engine)
{
    if (!engine.imageProvider(kProviderId))
        engine.addImageProvider(kProviderId, new ThumbnailProvider());
}

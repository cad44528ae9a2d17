#include "components/common/thumbnail_provider.h"

#include "utils/ui/bounded_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QUrl>

namespace {

constexpr int kDefaultSide = 96;

} // namespace

ThumbnailProvider::ThumbnailProvider()
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading)
{
}

QImage ThumbnailProvider::render(const QString &path, int side, qreal radius)
{
    if (side <= 0)
        return QImage();
    // Read cut to the square's proportions before scaling: a thin picture is never enlarged whole.
    const BoundedImageRequest request{.box = QSize(side, side), .fit = ImageFit::Cover};
    const std::optional<QImage> picture = readBoundedImageFile(path, request);
    if (!picture)
        return QImage();

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(QPointF(0, 0), *picture);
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

#include "utils/ui/bounded_image.h"

#include <QImageReader>

std::optional<QImage> decodeBoundedImage(QIODevice *device, qint64 maxBytes)
{
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() * 4 > maxBytes)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

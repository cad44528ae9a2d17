/*
 * Forwards picture requests to the shared PictureReaders instance; the two calls that take a path
 * first turn away anything but a regular file, so such a path gives nothing and never reaches a
 * reader.
 */
#include "utils/ui/bounded_image.h"

#include "platform/files/paths.h"
#include "utils/ui/picture_readers.h"

using quillora::platform::Paths;

std::optional<QImage> readBoundedImage(QIODevice *device, const BoundedImageRequest &request)
{
    return PictureReaders::instance().readDevice(device, request);
}

std::optional<QImage> readBoundedImageFile(const QString &path, const BoundedImageRequest &request)
{
    if (!Paths::isRegularFile(path))
        return std::nullopt;
    return PictureReaders::instance().readFile(path, request);
}

std::optional<QSize> boundedImageSize(const QString &path)
{
    if (!Paths::isRegularFile(path))
        return std::nullopt;
    return PictureReaders::instance().sizeOfFile(path);
}

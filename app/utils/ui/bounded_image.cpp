#include "utils/ui/bounded_image.h"

#include "platform/files/paths.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcBoundedImage, "quillora.images")

using quillora::platform::Paths;

namespace {

// What is cut from the picture (in its upright coordinates) and the size that cut is scaled to.
struct Plan {
    QRect cut;
    QSize out;
};

int atLeastOne(double value)
{
    return std::max(1, int(std::lround(value)));
}

Plan plan(const QSize &picture, const BoundedImageRequest &request)
{
    const QRect whole(QPoint(0, 0), picture);
    const QSize box = request.box;
    if (box.isEmpty())
        return {whole, picture};
    if (request.fit == ImageFit::Inside) {
        if (picture.width() <= box.width() && picture.height() <= box.height())
            return {whole, picture};
        const double scale = std::min(double(box.width()) / picture.width(), double(box.height()) / picture.height());
        return {whole, QSize(std::min(box.width(), atLeastOne(picture.width() * scale)),
                           std::min(box.height(), atLeastOne(picture.height() * scale)))};
    }
    // Cover: the middle of the picture in the box's proportions (compared in 64 bits: a side may
    // be tens of thousands of pixels).
    QSize cut = picture;
    if (qint64(picture.width()) * box.height() > qint64(box.width()) * picture.height())
        cut.setWidth(std::min(picture.width(), atLeastOne(double(picture.height()) * box.width() / box.height())));
    else
        cut.setHeight(std::min(picture.height(), atLeastOne(double(picture.width()) * box.height() / box.width())));
    const QPoint corner((picture.width() - cut.width()) / 2, (picture.height() - cut.height()) / 2);
    return {QRect(corner, cut), box};
}

QRect transposed(const QRect &rect)
{
    return QRect(rect.y(), rect.x(), rect.height(), rect.width());
}

// Palette, 1-bit, 16-bit and floating-point pictures are decoded at their own size: scaled by the
// reader they come out with wrong colours, noise or washed-out alpha.
bool readsWellScaled(QImage::Format format)
{
    switch (format) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB888:
    case QImage::Format_Grayscale8:
        return true;
    default:
        return false;
    }
}

int bytesPerPixel(QImage::Format format)
{
    const int depth = QImage::toPixelFormat(format).bitsPerPixel();
    return std::max(4, (depth + 7) / 8);
}

QImage to32Bit(const QImage &image)
{
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
}

} // namespace

std::optional<QImage> readBoundedImage(QIODevice *device, const BoundedImageRequest &request)
{
    if (!device)
        return std::nullopt;
    QImageReader reader(device);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty()) {
        qCWarning(lcBoundedImage).noquote() << "Picture not readable:" << reader.errorString();
        return std::nullopt;
    }
    // The reader clips and scales in the file's own coordinates and turns the picture last; the
    // sizes are taken upright, as the picture is shown.
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    const Plan wanted = plan(upright, request);
    if (qint64(wanted.out.width()) * wanted.out.height() * 4 > request.maxBytes) {
        qCWarning(lcBoundedImage) << "Picture refused: shown at" << wanted.out << "it is over its memory budget";
        return std::nullopt;
    }
    const qint64 storedPixels = qint64(stored.width()) * stored.height();
    const QImage::Format format = reader.imageFormat();

    if (reader.supportsOption(QImageIOHandler::ClipRect) && reader.supportsOption(QImageIOHandler::ScaledSize)
        && readsWellScaled(format) && storedPixels <= BoundedImageRequest::kMaxSourcePixels) {
        // The middle is centred, so it is the same cut in the file's coordinates, sides swapped
        // when the picture is turned by a quarter.
        const QRect cut = turned ? transposed(wanted.cut) : wanted.cut;
        const QSize out = turned ? wanted.out.transposed() : wanted.out;
        if (cut != QRect(QPoint(0, 0), stored))
            reader.setClipRect(cut);
        if (out != cut.size())
            reader.setScaledSize(out);
        QImage image;
        if (!reader.read(&image) || image.isNull()) {
            qCWarning(lcBoundedImage).noquote() << "Picture not decoded:" << reader.errorString();
            return std::nullopt;
        }
        image = to32Bit(image);
        if (image.size() != wanted.out)
            image = image.scaled(wanted.out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return image;
    }

    // Decoded whole at its own size: only a picture that fits the budget.
    if (storedPixels * bytesPerPixel(format) > request.maxBytes) {
        qCWarning(lcBoundedImage) << "Picture refused: decoding" << stored << "is over its memory budget";
        return std::nullopt;
    }
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        qCWarning(lcBoundedImage).noquote() << "Picture not decoded:" << reader.errorString();
        return std::nullopt;
    }
    if (image.size() != upright) {
        qCWarning(lcBoundedImage) << "Picture not decoded: its header said" << upright << "but it is" << image.size();
        return std::nullopt;
    }
    // Cut first, in the picture's own format, then converted and scaled: only the cut is ever
    // converted to 32 bits.
    if (wanted.cut != image.rect())
        image = image.copy(wanted.cut);
    image = to32Bit(image);
    if (image.size() != wanted.out)
        image = image.scaled(wanted.out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return std::nullopt;
    return image;
}

std::optional<QImage> readBoundedImageFile(const QString &path, const BoundedImageRequest &request)
{
    if (!Paths::isRegularFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readBoundedImage(&file, request);
}

std::optional<QSize> boundedImageSize(const QString &path)
{
    if (!Paths::isRegularFile(path))
        return std::nullopt;
    QImageReader reader(path);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

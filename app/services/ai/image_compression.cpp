/*
 * Shrinks photos into temporary JPEG files. compressFile moves the work to a pool thread, where
 * compressFileNow decodes through ImageDecoding and writes the result; the awaiting caller
 * receives the new path or nothing. The bounded reader does the actual scaling, and targetSize
 * only calculates dimensions. Nothing is kept between calls.
 */
#include "services/ai/image_compression.h"

#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "utils/ui/bounded_image.h"

#include <cmath>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

Q_LOGGING_CATEGORY(lcImageCompression, "quillora.ai.images")

using quillora::platform::Clock;
using quillora::platform::Paths;

QImage ImageDecoding::decodeFile(const QString &path, QSize box)
{
    const BoundedImageRequest request{.box = box, .fit = ImageFit::Inside};
    const std::optional<QImage> image = readBoundedImageFile(path, request);
    if (!image) {
        qCWarning(lcImageCompression) << "Immagine non decodificabile";
        return {};
    }
    return *image;
}

QSize ImageCompression::targetSize(const QSize &size)
{
    const int longer = std::max(size.width(), size.height());
    if (longer <= kMaxSide)
        return size;
    const int shorter = std::min(size.width(), size.height());
    // 4000x3000 gives 3000 * 1024 / 4000 = 768, so 1024x768. For 5000x2 the result rounds to 0,
    // and the lower bound of 1 keeps the size from being empty.
    const int scaled = std::max(1, int(std::lround(double(shorter) * kMaxSide / longer)));
    return size.width() >= size.height() ? QSize(kMaxSide, scaled) : QSize(scaled, kMaxSide);
}

std::optional<QString> ImageCompression::compressFileNow(const QString &path)
{
    try {
        // Read already shrunk into the kMaxSide box (targetSize).
        const QImage image = ImageDecoding::decodeFile(path, QSize(kMaxSide, kMaxSide));
        if (image.isNull())
            return std::nullopt;
        const QString target = QDir(Paths::temporaryDir())
                                   .filePath(QFileInfo(path).completeBaseName() + QStringLiteral("_compressed_")
                                             + QString::number(Clock::instance().nowMs()) + QStringLiteral(".jpg"));
        QFile file(target);
        if (!Paths::openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate))
            return std::nullopt;
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(kQuality);
        // Written data may still sit in the file's buffer, so a full disk can show only at
        // flush(); either failure removes the partial file.
        if (!writer.write(image) || !file.flush()) {
            qCWarning(lcImageCompression).noquote() << "Compressione non riuscita: " + writer.errorString();
            file.close();
            QFile::remove(target);
            return std::nullopt;
        }
        return target;
    } catch (...) {
        // Exceptions end here, so the future awaited in compressFile never carries one.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ImageCompression::compressFile(QString path)
{
    // The future is named: GCC 12 destroys a lambda temporary twice when it sits in a co_await.
    QFuture<std::optional<QString>> work = QtConcurrent::run([path] { return compressFileNow(path); });
    // Suspends this coroutine while the pool thread works, leaving the calling thread's event loop
    // free.
    const std::optional<QString> result = co_await work;
    co_return result;
}

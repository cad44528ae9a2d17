#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

// Reading photos for the AI screens, through the bounded reader (utils/ui/bounded_image.h): a
// photo taken on its side shows, crops and uploads the way it was held.
class ImageDecoding {
public:
    // The decoded, upright image, scaled down to fit `box` when one is given; null when the file
    // cannot be read or decoded within its memory budget.
    static QImage decodeFile(const QString &path, QSize box = {});
};

// Shrinks a photo before it is uploaded: upright, at most 1024 pixels on its longer side, JPEG of
// quality 70 without metadata, written to a new file in the temporary folder
// ("<name>_compressed_<ms>.jpg"). The caller removes the file when it is done with it.
class ImageCompression {
public:
    static constexpr int kMaxSide = 1024;
    static constexpr int kQuality = 70;

    // The compressed file, or none when the photo cannot be decoded or written. Never fails;
    // the work runs off the UI thread.
    static QCoro::Task<std::optional<QString>> compressFile(QString path);
    // The same work, synchronously.
    static std::optional<QString> compressFileNow(const QString &path);
    // The size a photo of this size is shrunk to.
    static QSize targetSize(const QSize &size);
};

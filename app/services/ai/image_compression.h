#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

#include <optional>

// Reading photos. Every screen and service decodes through here, so a photo taken on its side
// shows, crops and uploads the way it was held (the EXIF orientation is applied).
class ImageDecoding {
public:
    // The decoded, upright image; null when the file cannot be read or decoded.
    static QImage decodeFile(const QString &path);
    // The same for bytes already read.
    static QImage decodeBytes(const QByteArray &bytes);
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

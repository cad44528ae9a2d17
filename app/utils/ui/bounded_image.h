#pragma once

#include <QImage>
#include <optional>

class QIODevice;

// Decodes a picture (orientation applied) only when its header promises at most `maxBytes` of
// pixels: a picture that claims more is never allocated. Null for anything unreadable.
std::optional<QImage> decodeBoundedImage(QIODevice *device, qint64 maxBytes);

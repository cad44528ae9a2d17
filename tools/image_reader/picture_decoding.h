#pragma once

#include "utils/ui/bounded_image.h"

#include <QImage>
#include <QSize>
#include <optional>

class QIODevice;

// The decoding the picture reader process does for the app (see bounded_image.h for what comes
// out). It runs in this process: only the reader and the measurements of the reader's own work call
// it, never the app.
namespace picture_decoding {

// The picture upright, in a 32-bit format, at the size the request asks for; none for anything
// unreadable, for a picture shown larger than `request.maxBytes`, and for one whose decoding its
// header says would hold more than `budget` at its peak (a quick first filter: the process's own
// limits are the guard).
std::optional<QImage> decode(QIODevice *device, const BoundedImageRequest &request, qint64 budget);

// The picture's size as shown (after its EXIF turn); none when it is no picture that can be read.
std::optional<QSize> shownSize(QIODevice *device);

} // namespace picture_decoding

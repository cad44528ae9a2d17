#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

class QIODevice;

// The one way a picture from outside the app (a file the student picked, a photo from another
// device, a picture in the chat) is read. It is never decoded in the app's process: a picture
// reader process of its own (picture_readers.h) decodes it under a memory cap the system enforces
// and a time limit, and hands back only the pixels shown:
// - the size is taken after the picture's EXIF turn, so a photo taken on its side keeps its shape;
// - a cover read cuts the picture's middle before scaling, so a thin picture is never blown up
//   whole to fill its box;
// - a format that can be clipped and scaled while decoding (JPEG) is read that way; an SVG is
//   rendered at the size it is shown; any other is decoded once at its own size and cut and scaled
//   in a 32-bit format (palette, grey and 16-bit pictures keep their colours and alpha);
// - a picture the reader cannot read, or whose reader goes over its memory or time or crashes,
//   gives nothing, for the placeholder; the app goes on.
// Safe to call from any thread; a call waits for its reader, so it is made off the UI thread.

// How a picture meets the box it is read for.
enum class ImageFit {
    // All of the picture inside the box, its proportions kept, never enlarged.
    Inside,
    // The box filled exactly by the picture's middle, cut to the box's proportions.
    Cover,
};

struct BoundedImageRequest {
    // The most memory the pixels handed back to the app may take.
    static constexpr qint64 kDefaultMaxBytes = 128LL * 1024 * 1024;
    // The most pixels a file may claim for a scaled decode (a 108-megapixel phone photo fits).
    static constexpr qint64 kMaxSourcePixels = 150'000'000;

    // The box the picture is read for; an empty box reads the picture at its own size (Inside).
    QSize box;
    ImageFit fit = ImageFit::Inside;
    // At 4 bytes a pixel: a picture that would be handed back larger gives nothing.
    qint64 maxBytes = kDefaultMaxBytes;
};

// The picture upright, in a 32-bit format (RGB32, or ARGB32_Premultiplied when it has alpha), at
// the size the request asks for. None for anything unreadable, larger than `maxBytes`, or whose
// reader went over its limits.
std::optional<QImage> readBoundedImage(QIODevice *device, const BoundedImageRequest &request);
// The same for a file; only a regular file is read (a pipe behind a name would block the read).
std::optional<QImage> readBoundedImageFile(const QString &path, const BoundedImageRequest &request);

// The picture's size as shown (after its EXIF turn), told by a reader from the file's header (an
// SVG's header is its whole document, so nothing of the file is parsed in the app). None when the
// file is no picture that can be read.
std::optional<QSize> boundedImageSize(const QString &path);

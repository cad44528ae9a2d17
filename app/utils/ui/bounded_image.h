#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <optional>

class QIODevice;

// The one way a picture from outside the app (a file the student picked, a photo from another
// device) is read. Its memory follows what is shown, not what the file claims:
// - the size is taken after the picture's EXIF turn, so a photo taken on its side keeps its shape;
// - a cover read cuts the picture's middle before scaling, so a thin picture is never blown up
//   whole to fill its box;
// - a format the reader can clip and scale while decoding (JPEG) is read that way; an SVG is
//   rendered at the size it is shown; any other is decoded once at its own size and cut and scaled
//   here in a 32-bit format (palette, grey and 16-bit pictures keep their colours and alpha);
// - the budget counts everything the read holds at its peak, the decoder's own buffers included
//   (a progressive JPEG's coefficients, whatever the scaling; a lossless WebP's second copy; a
//   GIF's second canvas; a TIFF's strips), worked out from the file's header before anything is
//   decoded; a format whose cost its header does not tell is not read;
// - a picture that cannot be read within the budget gives nothing, for the placeholder.
// Safe to call from any thread.

// How a picture meets the box it is read for.
enum class ImageFit {
    // All of the picture inside the box, its proportions kept, never enlarged.
    Inside,
    // The box filled exactly by the picture's middle, cut to the box's proportions.
    Cover,
};

struct BoundedImageRequest {
    // The most memory the reading of one picture may hold at once.
    static constexpr qint64 kDefaultMaxBytes = 128LL * 1024 * 1024;
    // The most pixels a file may claim for a scaled decode (a 108-megapixel phone photo fits).
    static constexpr qint64 kMaxSourcePixels = 150'000'000;

    // The box the picture is read for; an empty box reads the picture at its own size (Inside).
    QSize box;
    ImageFit fit = ImageFit::Inside;
    // Counted at the picture's own depth, at least 32 bits a pixel.
    qint64 maxBytes = kDefaultMaxBytes;
};

// The picture upright, in a 32-bit format (RGB32, or ARGB32_Premultiplied when it has alpha), at
// the size the request asks for. None for anything unreadable or over budget.
std::optional<QImage> readBoundedImage(QIODevice *device, const BoundedImageRequest &request);
// The same for a file; only a regular file is opened (a pipe behind a name would block the read).
std::optional<QImage> readBoundedImageFile(const QString &path, const BoundedImageRequest &request);

// The picture's size as shown (after its EXIF turn), from its header only. None when the file is
// no picture that can be read.
std::optional<QSize> boundedImageSize(const QString &path);

#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

namespace quillora::test {

// Pictures whose header claims far more than their few bytes hold, written byte by byte as a
// hostile or broken file would be: decoders fill what is missing and allocate what the header says.

// A JPEG whose frame is `size`, with one component per (horizontal, vertical) sampling pair (one:
// grey, three: YCbCr, four: CMYK), progressive (a DC scan) or baseline, and a few bytes of scan:
// libjpeg reads the rest as empty blocks, a picture of one grey.
QByteArray craftedJpeg(QSize size, bool progressive, const QList<QPair<int, int>> &sampling);

// The progressive CMYK 12247x12247 JPEG above with 53 stray bytes after its start: `FF 00 00 14`,
// which a marker walk takes for a segment of 20 bytes, then an APP1 segment whose payload holds, at
// the end of that false segment, a 16x16 baseline frame and its scan. A header scan that follows
// the false segment sees a 16x16 picture; libjpeg skips the stray bytes and the APP1 segment and
// decodes the real frame (over a gigabyte of coefficients).
QByteArray craftedJpegWithDecoyFrame();

// A GIF whose screen and one frame are `size`, the frame to be put back when it is done with (so
// the decoder keeps a second canvas), with almost no picture data.
QByteArray craftedGif(QSize size);

// A little-endian TIFF of `size`, RGB at 8 bits a sample, in one deflate strip of zeros holding
// `samplesPerPixel` samples a pixel, that count stored as a BYTE (a reader looking only at SHORT
// and LONG values counts one sample; libtiff takes them all and holds the whole strip).
// 4900x4900 with 64 samples is about 1.5 MB on disk and 1.5 GB decoded; with 16, 373 KB.
QByteArray craftedTiff(QSize size, int samplesPerPixel);

// A black RGB PNG of `size` whose data compresses about a thousand to one (5790x5790: 97 KB on
// disk, 134 MB as a decoded picture).
QByteArray blankPng(QSize size);

// A 100x100 SVG with `count` <image> elements, each a data: URL of blankPng(pictureSize).
QByteArray craftedSvgWithPictures(int count, QSize pictureSize);
// A 100x100 SVG with `count` <image> elements naming the picture file at `path` on the device.
QByteArray craftedSvgNamingFile(const QString &path, int count);

// Genuine photos, encoded by libjpeg as a camera or a photo editor saves them: a landscape with
// texture enough to weigh what a photo weighs, and a red band over the top quarter as the photo
// stands upright (after its EXIF turn), so a test can tell whether it was turned, even from a
// square thumbnail cut from its middle. Built once per
// process and kept: the large ones take seconds under the sanitizers.
struct PhotoRecipe {
    QSize size;              // as stored, before any EXIF turn
    int quality = 92;
    bool progressive = false;
    bool fullChroma = false; // 4:4:4 sampling (false: 4:2:0)
    int orientation = 1;     // the EXIF orientation tag; 1 writes no EXIF block
};
QByteArray photoJpeg(const PhotoRecipe &photo);

// A 24 MP photo as photo editors save it: 6000x4000, progressive, 4:4:4, quality 92 (about 9 MB;
// its coefficients alone are 144 MB).
QByteArray editorPhoto24Mp();
// A 50 MP baseline 4:2:0 camera photo, 8688x5792.
QByteArray cameraPhoto50Mp();
// A 12 MP phone photo, 4032x3024, baseline 4:2:0, quality 90.
QByteArray phonePhoto12Mp();
// A 1600x1200 photo stored on its side with EXIF orientation 6: upright it is 1200x1600, its red
// band over the top quarter.
QByteArray turnedPhoto();
// A 16-bit RGB PNG of `size` (a scan), with the red band over its top quarter.
QByteArray photoPng16(QSize size);

// The PNG `png` with a text chunk (`keyword`, `text`) put right after its header, so that the
// keyword lies within the file's first 64 bytes.
QByteArray withTextFirst(const QByteArray &png, const QByteArray &keyword, const QByteArray &text);

} // namespace quillora::test

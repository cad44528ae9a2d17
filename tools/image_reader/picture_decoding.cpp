#include "picture_decoding.h"

#include <QFile>
#include <QImageIOHandler>
#include <QImageReader>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cmath>

Q_LOGGING_CATEGORY(lcPictureDecoding, "quillora.images.reader")

// Everything here sits in a namespace of its own: in a unity build other files' helpers share
// this translation unit.
namespace {
namespace decoding {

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

qint64 pixels(const QSize &size)
{
    return qint64(size.width()) * size.height();
}

qint64 ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

qint64 roundUp(qint64 a, qint64 b)
{
    return ceilDiv(a, b) * b;
}

// Moves the image into the 32-bit format it is shown in; in place where the depth stays the same
// and nothing else shares the pixels (ARGB32 to premultiplied).
QImage to32Bit(QImage image)
{
    const QImage::Format target = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() == target)
        return image;
    return std::move(image).convertToFormat(target);
}

bool is32Bit(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// ---- What the decoder holds, from the file's header ----------------------------------------

// The bytes of the picture by their offset from where it starts; the device is left where it was.
class Header {
public:
    explicit Header(QIODevice *device) : m_device(device), m_start(device->pos()), m_size(device->size() - device->pos()) {}
    ~Header() { m_device->seek(m_start); }
    Header(const Header &) = delete;
    Header &operator=(const Header &) = delete;

    qint64 size() const { return m_size; }

    // The byte at `offset`, or -1 past the end.
    int byte(qint64 offset)
    {
        if (offset < 0 || offset >= m_size)
            return -1;
        if (offset < m_windowAt || offset >= m_windowAt + m_window.size()) {
            if (!m_device->seek(m_start + offset))
                return -1;
            m_window = m_device->read(kWindow);
            m_windowAt = offset;
            if (m_window.isEmpty())
                return -1;
        }
        return uchar(m_window.at(offset - m_windowAt));
    }

    // An unsigned number of `bytes` bytes at `offset`, or -1 past the end.
    qint64 number(qint64 offset, int bytes, bool bigEndian)
    {
        qint64 value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int b = byte(offset + (bigEndian ? i : bytes - 1 - i));
            if (b < 0)
                return -1;
            value = (value << 8) | b;
        }
        return value;
    }

    bool has(qint64 offset, QByteArrayView text)
    {
        for (qsizetype i = 0; i < text.size(); ++i)
            if (byte(offset + i) != uchar(text.at(i)))
                return false;
        return true;
    }

private:
    static constexpr qint64 kWindow = 4096;
    QIODevice *m_device;
    qint64 m_start;
    qint64 m_size;
    QByteArray m_window;
    qint64 m_windowAt = -1;
};

// How a picture is decoded, and what its decoder holds besides the picture it hands back.
struct Decoder {
    enum class Way {
        // Not read: a format or a variant whose cost cannot be told from its header.
        Refused,
        // libjpeg, which scales while decoding (by 1/8 to 8/8) and clips rows.
        Jpeg,
        // Rendered at the size asked for.
        Svg,
        // Decoded whole at its own size.
        Whole,
    };
    Way way = Way::Refused;
    // Bytes held while decoding whatever the output's size: a progressive JPEG's coefficients,
    // row, strip and tile buffers, a GIF's second canvas, a WebP's data and lossless pixels, the
    // document of an SVG.
    qint64 held = 0;
    // The size the decoder allocates when it is not the one the reader reports (a GIF's frame
    // beyond its screen, an icon's embedded picture); empty when it is.
    QSize allocated = QSize();
    // Bytes a pixel of the decoded picture takes when the reader does not tell (0: it does).
    int bytesPerPixel = 0;
};

Decoder refused()
{
    return {};
}

// JPEG: the frame header (SOFn) and the first scan's header (SOS). libjpeg keeps every
// coefficient of the picture (two bytes each, whatever the scaling) when the file has more than
// one scan: progressive files, and sequential ones whose first scan does not hold every component.
Decoder jpegDecoder(Header &header)
{
    if (header.byte(0) != 0xFF || header.byte(1) != 0xD8)
        return refused();
    qint64 at = 2;
    bool haveFrame = false;
    bool progressive = false;
    qint64 width = 0;
    qint64 height = 0;
    QList<QPair<int, int>> sampling;
    for (int segments = 0; segments < 4096; ++segments) {
        // libjpeg skips stray bytes before a marker, and fill bytes.
        int b = header.byte(at++);
        while (b >= 0 && b != 0xFF)
            b = header.byte(at++);
        while (b == 0xFF)
            b = header.byte(at++);
        if (b < 0 || b == 0xD9)
            return refused();
        const int marker = b;
        if (marker == 0x01 || marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const qint64 length = header.number(at, 2, true);
        if (length < 2)
            return refused();
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Sequential and progressive, Huffman or arithmetic coded; lossless and hierarchical
            // files are not read.
            if (haveFrame || !(marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA))
                return refused();
            progressive = marker == 0xC2 || marker == 0xCA;
            height = header.number(at + 3, 2, true);
            width = header.number(at + 5, 2, true);
            const int components = header.byte(at + 7);
            if (height <= 0 || width <= 0 || components < 1 || components > 4 || length < 8 + 3 * components)
                return refused();
            for (int c = 0; c < components; ++c) {
                const int factors = header.byte(at + 9 + 3 * c);
                const int h = factors >> 4;
                const int v = factors & 0x0F;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return refused();
                sampling.append({h, v});
            }
            haveFrame = true;
        } else if (marker == 0xDA) {
            if (!haveFrame)
                return refused();
            const int inScan = header.byte(at + 2);
            if (inScan < 1)
                return refused();
            Decoder decoder{.way = Decoder::Way::Jpeg};
            int maxH = 1;
            int maxV = 1;
            for (const auto &[h, v] : sampling) {
                maxH = std::max(maxH, h);
                maxV = std::max(maxV, v);
            }
            const qint64 components = sampling.size();
            // Row buffers of the upsampling and colour conversion, counted generously.
            decoder.held = 16 * width * components * maxV;
            if (progressive || inScan < components) {
                for (const auto &[h, v] : sampling) {
                    const qint64 blocksAcross = ceilDiv(width * h, 8LL * maxH);
                    const qint64 blocksDown = ceilDiv(height * v, 8LL * maxV);
                    decoder.held += roundUp(blocksAcross, h) * roundUp(blocksDown, v) * 64 * 2;
                }
            }
            return decoder;
        }
        at += length;
    }
    return refused();
}

// GIF: the screen and the first frame (a frame may reach beyond the screen). Qt's decoder fills a
// canvas of the screen and keeps a second one of a frame's size to restore what it covered.
Decoder gifDecoder(Header &header)
{
    if (!header.has(0, "GIF87a") && !header.has(0, "GIF89a"))
        return refused();
    qint64 width = header.number(6, 2, false);
    qint64 height = header.number(8, 2, false);
    const int flags = header.byte(10);
    if (width < 0 || height < 0 || flags < 0)
        return refused();
    qint64 at = 13 + ((flags & 0x80) ? 3LL << ((flags & 7) + 1) : 0);
    for (int blocks = 0; blocks < 4096; ++blocks) {
        const int kind = header.byte(at);
        if (kind == 0x21) {
            at += 2;
            for (int length = header.byte(at); length > 0; length = header.byte(at))
                at += 1 + length;
            if (header.byte(at) < 0)
                return refused();
            ++at;
        } else if (kind == 0x2C) {
            const qint64 left = header.number(at + 1, 2, false);
            const qint64 top = header.number(at + 3, 2, false);
            const qint64 frameWidth = header.number(at + 5, 2, false);
            const qint64 frameHeight = header.number(at + 7, 2, false);
            if (frameHeight < 0)
                return refused();
            width = std::max(width, left + frameWidth);
            height = std::max(height, top + frameHeight);
            if (width <= 0 || height <= 0)
                return refused();
            return {.way = Decoder::Way::Whole, .held = 4 * width * height, .allocated = QSize(int(width), int(height)), .bytesPerPixel = 4};
        } else {
            return refused();
        }
    }
    return refused();
}

// WebP: the decoder keeps the file's data; a lossless picture is decoded into a buffer of its own
// first, a lossy one's alpha into a plane of its own; an animation is drawn on a canvas.
Decoder webpDecoder(Header &header)
{
    if (!header.has(0, "RIFF") || !header.has(8, "WEBP"))
        return refused();
    Decoder decoder{.way = Decoder::Way::Whole, .held = header.size(), .bytesPerPixel = 4};
    qint64 canvas = -1;
    qint64 at = 12;
    for (int chunks = 0; chunks < 64; ++chunks) {
        const qint64 length = header.number(at + 4, 4, false);
        if (length < 0)
            break;
        if (header.has(at, "VP8X")) {
            const int flags = header.byte(at + 8);
            const qint64 width = header.number(at + 12, 3, false) + 1;
            const qint64 height = header.number(at + 15, 3, false) + 1;
            if (flags < 0 || width <= 0 || height <= 0)
                return refused();
            canvas = width * height;
            decoder.allocated = QSize(int(std::min<qint64>(width, INT_MAX)), int(std::min<qint64>(height, INT_MAX)));
            // An animation: the canvas it is drawn on and the frame besides the picture.
            if (flags & 0x02)
                decoder.held += 8 * canvas;
        } else if (header.has(at, "ALPH")) {
            decoder.held += canvas < 0 ? 0 : canvas;
        } else if (header.has(at, "VP8L")) {
            if (canvas < 0) {
                // The lossless header: 14 bits each of width and height less one.
                const qint64 bits = header.number(at + 9, 4, false);
                if (bits < 0)
                    return refused();
                canvas = ((bits & 0x3FFF) + 1) * (((bits >> 14) & 0x3FFF) + 1);
            }
            decoder.held += 4 * canvas;
            return decoder;
        } else if (header.has(at, "VP8 ")) {
            return decoder;
        }
        at += 8 + length + (length & 1);
    }
    return canvas < 0 ? refused() : decoder;
}

// TIFF: libtiff reads a strip or a tile at a time into a buffer of its own, from the file it maps.
Decoder tiffDecoder(Header &header)
{
    bool big;
    if (header.has(0, QByteArrayView("II*\0", 4)))
        big = false;
    else if (header.has(0, QByteArrayView("MM\0*", 4)))
        big = true;
    else
        return refused();
    const qint64 ifd = header.number(4, 4, big);
    const qint64 entries = header.number(ifd, 2, big);
    if (ifd < 8 || entries <= 0)
        return refused();
    qint64 width = 0, height = 0, bits = 1, samples = 1, rowsPerStrip = -1, tileWidth = 0, tileLength = 0;
    for (qint64 i = 0; i < std::min<qint64>(entries, 512); ++i) {
        const qint64 entry = ifd + 2 + 12 * i;
        const qint64 tag = header.number(entry, 2, big);
        const qint64 type = header.number(entry + 2, 2, big);
        const qint64 count = header.number(entry + 4, 4, big);
        if (tag < 0 || type < 0 || count < 0)
            return refused();
        // A SHORT or a LONG; several SHORTs (bits of each sample) beyond four bytes sit elsewhere.
        qint64 value;
        if (type == 3)
            value = count * 2 <= 4 ? header.number(entry + 8, 2, big) : header.number(header.number(entry + 8, 4, big), 2, big);
        else if (type == 4)
            value = header.number(entry + 8, 4, big);
        else
            continue;
        switch (tag) {
        case 256: width = value; break;
        case 257: height = value; break;
        case 258: bits = value; break;
        case 277: samples = value; break;
        case 278: rowsPerStrip = value; break;
        case 322: tileWidth = value; break;
        case 323: tileLength = value; break;
        default: break;
        }
    }
    if (width <= 0 || height <= 0 || bits <= 0 || bits > 64 || samples <= 0 || samples > 16)
        return refused();
    const qint64 row = ceilDiv(width * samples * bits, 8);
    qint64 buffer;
    if (tileWidth > 0 || tileLength > 0)
        buffer = ceilDiv(tileWidth * samples * bits, 8) * tileLength;
    else
        buffer = row * (rowsPerStrip <= 0 ? height : std::min(rowsPerStrip, height));
    return {.way = Decoder::Way::Whole, .held = header.size() + buffer};
}

// ICO and CUR: the first icon, which is read. Its picture (a PNG, or a bitmap and its mask) may be
// larger than the directory says.
Decoder iconDecoder(Header &header)
{
    if (header.number(0, 2, false) != 0 || header.number(4, 2, false) < 1)
        return refused();
    qint64 width = header.byte(6) == 0 ? 256 : header.byte(6);
    qint64 height = header.byte(7) == 0 ? 256 : header.byte(7);
    const qint64 offset = header.number(18, 4, false);
    if (width < 0 || height < 0 || offset < 0)
        return refused();
    int bytesPerPixel = 5;
    if (header.has(offset, "\x89PNG")) {
        width = std::max(width, header.number(offset + 16, 4, true));
        height = std::max(height, header.number(offset + 20, 4, true));
        bytesPerPixel = 8;
    } else {
        const qint64 bitmapWidth = header.number(offset + 4, 4, false);
        const qint64 bitmapHeight = header.number(offset + 8, 4, false);
        if (bitmapWidth < 0 || bitmapHeight < 0)
            return refused();
        width = std::max(width, bitmapWidth);
        height = std::max(height, bitmapHeight / 2);
    }
    if (width <= 0 || height <= 0 || width > INT_MAX || height > INT_MAX)
        return refused();
    return {.way = Decoder::Way::Whole, .allocated = QSize(int(width), int(height)), .bytesPerPixel = bytesPerPixel};
}

Decoder decoderFor(QByteArray format, Header &header)
{
    format = format.toLower();
    if (format == "jpeg" || format == "jpg")
        return jpegDecoder(header);
    if (format == "gif")
        return gifDecoder(header);
    if (format == "webp")
        return webpDecoder(header);
    if (format == "tiff" || format == "tif")
        return tiffDecoder(header);
    if (format == "ico" || format == "cur")
        return iconDecoder(header);
    // Qt's PNG reader decodes into the picture's rows; libpng keeps two rows of its own (at most 8
    // bytes a pixel) and zlib its 32 kB window and state.
    if (format == "png") {
        const qint64 width = header.number(16, 4, true);
        return {.way = Decoder::Way::Whole, .held = 2 * 8 * std::max<qint64>(width, 0) + 48 * 1024};
    }
    if (format == "bmp" || format == "pbm" || format == "pgm" || format == "ppm" || format == "xbm" || format == "wbmp")
        return {.way = Decoder::Way::Whole};
    if (format == "tga")
        return {.way = Decoder::Way::Whole, .bytesPerPixel = 4};
    // An SVG's document is held while it is rendered: its text several times over. A compressed
    // one could unpack to any size, so it is not read.
    if (format == "svg")
        return {.way = Decoder::Way::Svg, .held = 16 * header.size()};
    return refused();
}

// The size libjpeg decodes to before Qt scales it: Qt's JPEG reader scales by n/8 without a clip,
// and with one by 1/2, 1/4 or 1/8 only as far as the clip's edges fall on whole scaled pixels.
QSize jpegDecodedSize(const QSize &stored, const QRect &clip, const QSize &scaled)
{
    if (scaled.isEmpty())
        return clip.isEmpty() ? stored : clip.size();
    if (clip.isEmpty()) {
        const double factor = std::min(double(stored.width()) / scaled.width(), double(stored.height()) / scaled.height());
        const qint64 eighths = std::clamp(int(std::ceil(8 / factor)), 1, 8);
        return QSize(int(ceilDiv(stored.width() * eighths, 8)), int(ceilDiv(stored.height() * eighths, 8)));
    }
    int denominator = std::min(clip.width() / scaled.width(), clip.height() / scaled.height());
    denominator = denominator < 2 ? 1 : denominator < 4 ? 2 : denominator < 8 ? 4 : 8;
    while (denominator > 1
        && (clip.x() % denominator || clip.y() % denominator || clip.width() % denominator || clip.height() % denominator))
        denominator /= 2;
    return QSize(clip.width() / denominator, clip.height() / denominator);
}

// The cut moved inwards onto multiples of 8, so that libjpeg scales it by up to 1/8.
QRect alignedForJpeg(const QRect &cut)
{
    const int left = int(roundUp(cut.x(), 8));
    const int top = int(roundUp(cut.y(), 8));
    const int right = (cut.x() + cut.width()) / 8 * 8;
    const int bottom = (cut.y() + cut.height()) / 8 * 8;
    if (right - left < 8 || bottom - top < 8)
        return cut;
    return QRect(left, top, right - left, bottom - top);
}

void refuse(const char *why, const QSize &size)
{
    qCWarning(lcPictureDecoding) << "Picture refused:" << why << size << "is over its memory budget";
}

std::optional<QImage> read(QIODevice *device, const BoundedImageRequest &request, qint64 budget)
{
    if (!device || device->isSequential())
        return std::nullopt;
    Plan wanted;
    QImage image;
    // The reader (and what its decoder keeps) is gone before the picture is cut and converted.
    {
        QImageReader reader(device);
        reader.setAutoTransform(true);
        const QByteArray format = reader.format();
        const Decoder decoder = [&] {
            Header header(device);
            return decoderFor(format, header);
        }();
        if (decoder.way == Decoder::Way::Refused) {
            qCWarning(lcPictureDecoding).noquote() << "Picture not read: no known cost for its format" << format << reader.errorString();
            return std::nullopt;
        }
        const QSize stored = reader.size();
        if (!stored.isValid() || stored.isEmpty()) {
            qCWarning(lcPictureDecoding).noquote() << "Picture not readable:" << reader.errorString();
            return std::nullopt;
        }
        // The reader clips and scales in the file's own coordinates and turns the picture last;
        // the sizes are taken upright, as the picture is shown.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize upright = turned ? stored.transposed() : stored;
        wanted = plan(upright, request);
        const qint64 outBytes = pixels(wanted.out) * 4;
        if (outBytes > request.maxBytes || outBytes > budget) {
            qCWarning(lcPictureDecoding) << "Picture refused: shown at" << wanted.out << "it is over what may be handed back";
            return std::nullopt;
        }
        const QImage::Format imageFormat = reader.imageFormat();

        if (decoder.way == Decoder::Way::Jpeg && readsWellScaled(imageFormat) && pixels(stored) <= BoundedImageRequest::kMaxSourcePixels) {
            // The middle is centred, so it is the same cut in the file's coordinates, sides
            // swapped when the picture is turned by a quarter.
            QRect cut = turned ? transposed(wanted.cut) : wanted.cut;
            const QSize out = turned ? wanted.out.transposed() : wanted.out;
            const QRect whole(QPoint(0, 0), stored);
            // What is held at most: the decoder's own buffers, the picture libjpeg decodes to,
            // its copy scaled by Qt and a grey picture's 32-bit copy.
            const qint64 converted = is32Bit(imageFormat) ? 0 : outBytes;
            const auto peak = [&](const QRect &clip) {
                const QSize decoded = jpegDecodedSize(stored, clip == whole ? QRect() : clip, out == clip.size() ? QSize() : out);
                return decoder.held + pixels(decoded) * 4 + (decoded == out ? 0 : outBytes) + converted;
            };
            if (peak(cut) > budget)
                cut = alignedForJpeg(cut);
            if (peak(cut) > budget) {
                refuse("decoding", stored);
                return std::nullopt;
            }
            if (cut != whole)
                reader.setClipRect(cut);
            if (out != cut.size())
                reader.setScaledSize(out);
            if (!reader.read(&image) || image.isNull()) {
                qCWarning(lcPictureDecoding).noquote() << "Picture not decoded:" << reader.errorString();
                return std::nullopt;
            }
            wanted.cut = QRect(QPoint(0, 0), image.size());
        } else if (decoder.way == Decoder::Way::Svg) {
            // Rendered whole at the scale that makes the cut its size, then cut.
            const double scale = std::min(double(wanted.out.width()) / wanted.cut.width(), double(wanted.out.height()) / wanted.cut.height());
            const QSize rendered(atLeastOne(upright.width() * scale), atLeastOne(upright.height() * scale));
            const bool cutting = wanted.cut != QRect(QPoint(0, 0), upright);
            if (decoder.held + pixels(rendered) * 4 + (cutting ? 2 * outBytes : 0) > budget) {
                refuse("rendering", rendered);
                return std::nullopt;
            }
            reader.setScaledSize(rendered);
            if (!reader.read(&image) || image.isNull() || image.size() != rendered) {
                qCWarning(lcPictureDecoding).noquote() << "Picture not decoded:" << reader.errorString();
                return std::nullopt;
            }
            const QRectF cut(wanted.cut.x() * scale, wanted.cut.y() * scale, wanted.cut.width() * scale, wanted.cut.height() * scale);
            wanted.cut = cut.toAlignedRect().intersected(image.rect());
        } else {
            // Decoded whole at its own size: only a picture whose decoding, cutting, conversion
            // and scaling fit the budget together.
            const QSize allocated = decoder.allocated.isEmpty() ? stored : decoder.allocated.expandedTo(stored);
            const int depth = QImage::toPixelFormat(imageFormat).bitsPerPixel();
            const qint64 bytesPerPixel = decoder.bytesPerPixel > 0 ? std::max(decoder.bytesPerPixel, (depth + 7) / 8)
                                         : imageFormat == QImage::Format_Invalid ? 8 : std::max(1, (depth + 7) / 8);
            const qint64 decoded = pixels(allocated) * bytesPerPixel;
            const bool cutting = wanted.cut != QRect(QPoint(0, 0), upright);
            const qint64 cut = cutting ? pixels(wanted.cut.size()) * bytesPerPixel : 0;
            // A reader that does not tell its format decodes into 32 bits where its decoder says so.
            const bool decodes32Bit = is32Bit(imageFormat) || (imageFormat == QImage::Format_Invalid && decoder.bytesPerPixel == 4);
            const qint64 converted = decodes32Bit ? 0 : pixels(wanted.cut.size()) * 4;
            const qint64 peak = std::max({decoded + decoder.held, decoded + cut, (cutting ? cut : decoded) + converted,
                pixels(wanted.cut.size()) * 4 + outBytes});
            if (pixels(allocated) > BoundedImageRequest::kMaxSourcePixels || peak > budget) {
                refuse("decoding", allocated);
                return std::nullopt;
            }
            if (!reader.read(&image) || image.isNull()) {
                qCWarning(lcPictureDecoding).noquote() << "Picture not decoded:" << reader.errorString();
                return std::nullopt;
            }
            if (image.size() != upright) {
                qCWarning(lcPictureDecoding) << "Picture not decoded: its header said" << upright << "but it is" << image.size();
                return std::nullopt;
            }
        }
    }
    // Cut first, in the picture's own format, then converted and scaled: only the cut is ever
    // converted to 32 bits, and the whole picture is let go as soon as the cut is made.
    if (wanted.cut != image.rect())
        image = image.copy(wanted.cut);
    image = to32Bit(std::move(image));
    if (image.size() != wanted.out)
        image = image.scaled(wanted.out, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull())
        return std::nullopt;
    return image;
}

} // namespace decoding
} // namespace

namespace picture_decoding {

std::optional<QImage> decode(QIODevice *device, const BoundedImageRequest &request, qint64 budget)
{
    return decoding::read(device, request, budget);
}

std::optional<QSize> shownSize(QIODevice *device)
{
    if (!device || device->isSequential())
        return std::nullopt;
    QImageReader reader(device);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

} // namespace picture_decoding

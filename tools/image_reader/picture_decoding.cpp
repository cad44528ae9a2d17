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
        // Decoded whole at its own size.
        Whole,
    };
    Way way = Way::Refused;
    // Bytes held while decoding whatever the output's size: a progressive JPEG's coefficients and
    // row buffers, a PNG's rows, a WebP's data and lossless pixels.
    qint64 held = 0;
    // The size the decoder allocates when it is not the one the reader reports (a WebP's canvas);
    // empty when it is.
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

Decoder decoderFor(const QByteArray &format, Header &header)
{
    if (format == "jpeg")
        return jpegDecoder(header);
    if (format == "webp")
        return webpDecoder(header);
    // Qt's PNG reader decodes into the picture's rows; libpng keeps two rows of its own (at most 8
    // bytes a pixel) and zlib its 32 kB window and state.
    if (format == "png") {
        const qint64 width = header.number(16, 4, true);
        return {.way = Decoder::Way::Whole, .held = 2 * 8 * std::max<qint64>(width, 0) + 48 * 1024};
    }
    return refused();
}

// The format of a picture the app offers (JPEG, PNG, WebP), told by its first bytes; empty for
// anything else, whatever the file is called. Only these are ever decoded: the decoders of other
// formats installed beside Qt are never asked, neither to read a file nor to guess what it holds
// (an SVG's or an XPM's may open other files on the picture's behalf, and a file named as a photo
// that holds another format is not a photo).
QByteArray offeredFormat(QIODevice *device)
{
    const QByteArray head = device->peek(12);
    if (head.startsWith("\xFF\xD8\xFF"))
        return "jpeg";
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return "png";
    if (head.size() == 12 && head.startsWith("RIFF") && head.endsWith("WEBP"))
        return "webp";
    return {};
}

// A reader held to `format` alone: no guess from the content or the file's name, no other decoder.
void holdToFormat(QImageReader &reader, QIODevice *device, const QByteArray &format)
{
    reader.setDecideFormatFromContent(false);
    reader.setAutoDetectImageFormat(false);
    reader.setFormat(format);
    reader.setDevice(device);
}

void refuseUnoffered()
{
    qCWarning(lcPictureDecoding) << "Picture refused: its content is no JPEG, PNG or WebP";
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
        const QByteArray format = offeredFormat(device);
        if (format.isEmpty()) {
            refuseUnoffered();
            return std::nullopt;
        }
        QImageReader reader;
        holdToFormat(reader, device, format);
        reader.setAutoTransform(true);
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
    const QByteArray format = decoding::offeredFormat(device);
    if (format.isEmpty()) {
        decoding::refuseUnoffered();
        return std::nullopt;
    }
    QImageReader reader;
    decoding::holdToFormat(reader, device, format);
    const QSize stored = reader.size();
    if (!stored.isValid() || stored.isEmpty())
        return std::nullopt;
    return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? stored.transposed() : stored;
}

} // namespace picture_decoding

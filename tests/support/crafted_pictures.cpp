#include "crafted_pictures.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace quillora::test {

namespace {

void big16(QByteArray &out, int value)
{
    out += char((value >> 8) & 0xFF);
    out += char(value & 0xFF);
}

void little16(QByteArray &out, int value)
{
    out += char(value & 0xFF);
    out += char((value >> 8) & 0xFF);
}

// A marker segment: the marker, its length (counting itself) and its data.
void segment(QByteArray &out, int marker, const QByteArray &data)
{
    out += char(0xFF);
    out += char(marker);
    big16(out, int(data.size()) + 2);
    out += data;
}

// A Huffman table with one code, "0", for the symbol 0 (a DC difference of nothing, or the end
// of a block).
QByteArray oneCodeTable(int tableClass)
{
    QByteArray table;
    table += char(tableClass << 4);
    table += char(1);
    table += QByteArray(15, '\0');
    table += char(0);
    return table;
}

void little32(QByteArray &out, quint32 value)
{
    little16(out, int(value & 0xFFFF));
    little16(out, int(value >> 16));
}

void big32(QByteArray &out, quint32 value)
{
    big16(out, int(value >> 16));
    big16(out, int(value & 0xFFFF));
}

// Bits as deflate packs them: fields from their lowest bit, Huffman codes from their highest.
class BitWriter {
public:
    void field(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((code >> i) & 1);
    }
    QByteArray finish()
    {
        if (m_count > 0)
            m_out += char(m_byte);
        m_byte = 0;
        m_count = 0;
        return m_out;
    }

private:
    void bit(quint32 value)
    {
        m_byte |= value << m_count;
        if (++m_count == 8) {
            m_out += char(m_byte);
            m_byte = 0;
            m_count = 0;
        }
    }
    QByteArray m_out;
    quint32 m_byte = 0;
    int m_count = 0;
};

// A zlib stream of `length` zero bytes at about a thousand to one, written directly rather than
// by compressing a buffer of that size: one dynamic-Huffman block whose codes give a match of 258
// bytes at distance 1 two bits (the literal 0 and the end of the block take two bits each).
QByteArray zlibZeros(qint64 length)
{
    Q_ASSERT(length > 0);
    BitWriter bits;
    bits.field(1, 1); // the last block
    bits.field(2, 2); // dynamic Huffman codes
    bits.field(286 - 257, 5);
    bits.field(2 - 1, 5);
    bits.field(18 - 4, 4);
    // The code-length code: 18 (a run of zeros) one bit "0", lengths 1 and 2 two bits "10", "11",
    // its lengths given in deflate's order (16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2,
    // 14, 1).
    const std::array<int, 18> order{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
    for (int symbol : order)
        bits.field(symbol == 18 ? 1 : (symbol == 1 || symbol == 2) ? 2 : 0, 3);
    const auto length2 = [&] { bits.code(3, 2); };
    const auto length1 = [&] { bits.code(2, 2); };
    const auto zeros = [&](int count) {
        bits.code(0, 1);
        bits.field(quint32(count - 11), 7);
    };
    // Literals and lengths: 0 and 256 (end of block) two bits, 285 (a length of 258) one bit.
    length2();
    zeros(138);
    zeros(117);
    length2();
    zeros(28);
    length1();
    // Distances: codes 0 (distance 1) and 1, one bit each.
    length1();
    length1();
    // The data: a literal zero, then matches of 258 at distance 1, the rest in literals.
    bits.code(2, 2);
    const qint64 rest = length - 1;
    for (qint64 i = 0; i < rest / 258; ++i) {
        bits.code(0, 1);
        bits.code(0, 1);
    }
    for (qint64 i = 0; i < rest % 258; ++i)
        bits.code(2, 2);
    bits.code(3, 2);
    QByteArray out("\x78\x01", 2);
    out += bits.finish();
    // Adler-32 of zeros: the first sum stays 1, the second counts the bytes.
    big32(out, quint32((length % 65521) << 16) | 1U);
    return out;
}

quint32 crc32(const QByteArray &data)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFU;
    for (char byte : data)
        c = table[(c ^ quint8(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

void pngChunk(QByteArray &out, const char *type, const QByteArray &data)
{
    big32(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out += typed;
    big32(out, crc32(typed));
}

QByteArray pngHeader(QSize size, int bitDepth)
{
    QByteArray out("\x89PNG\r\n\x1A\n", 8);
    QByteArray header;
    big32(header, quint32(size.width()));
    big32(header, quint32(size.height()));
    header += char(bitDepth);
    header += char(2); // RGB
    header += QByteArray(3, '\0');
    pngChunk(out, "IHDR", header);
    return out;
}

// Built once per process: the large photos take seconds under the sanitizers.
QByteArray cached(const QString &key, const std::function<QByteArray()> &build)
{
    static QMutex mutex;
    static QHash<QString, QByteArray> built;
    QMutexLocker lock(&mutex);
    auto found = built.constFind(key);
    if (found != built.constEnd())
        return *found;
    const QByteArray bytes = build();
    built.insert(key, bytes);
    return bytes;
}

// A landscape: a sky-to-ground gradient, a sun, fine texture that runs on at a slant from row to
// row (so neighbours agree as in a photo, and the file weighs what a photo does), and the red
// band over the top quarter. Made a row at a time, from columns worked out once: a sanitizer
// build makes tens of millions of pixels in a few seconds.
class Landscape {
public:
    explicit Landscape(QSize size)
        : m_size(size)
    {
        quint32 seed = 12345;
        int smooth = 0;
        m_texture.resize(size_t(size.width() + kSpan));
        for (int &value : m_texture) {
            seed = seed * 1664525U + 1013904223U;
            smooth = (smooth * 3 + int(seed >> 24) - 128) / 4;
            value = smooth * 240;
        }
        m_red.resize(size_t(size.width()));
        m_blue.resize(size_t(size.width()));
        for (int x = 0; x < size.width(); ++x) {
            m_red[size_t(x)] = 15000 + int(qint64(x) * 30000 / size.width());
            m_blue[size_t(x)] = 38000 - int(qint64(x) * 15000 / size.width());
        }
    }

    // Row y: red, green and blue a pixel, each 0..65535.
    void row(int y, int *rgb) const
    {
        const int w = m_size.width();
        const int h = m_size.height();
        if (y < h / 4) {
            for (int x = 0; x < w; ++x) {
                rgb[3 * x] = 56000;
                rgb[3 * x + 1] = 6000;
                rgb[3 * x + 2] = 6000;
            }
            return;
        }
        const int green = 23000 + int(qint64(y) * 25000 / h);
        const int blue = int(qint64(y) * 15000 / h);
        const int *texture = m_texture.data() + (y * 37 + (y / 97) * 1013) % kSpan;
        const qint64 radius = h / 4;
        const qint64 dy = y - h / 2;
        const int half = dy * dy < radius * radius ? int(std::sqrt(double(radius * radius - dy * dy))) : -1;
        for (int x = 0; x < w; ++x) {
            const int t = texture[x];
            const bool sun = half >= 0 && std::abs(x - w / 2) < half;
            rgb[3 * x] = std::clamp(m_red[size_t(x)] + t + (sun ? 18000 : 0), 0, 65535);
            rgb[3 * x + 1] = std::clamp(green + t - (sun ? 8000 : 0), 0, 65535);
            rgb[3 * x + 2] = std::clamp(m_blue[size_t(x)] + blue + t, 0, 65535);
        }
    }

private:
    static constexpr int kSpan = 8192;
    QSize m_size;
    std::vector<int> m_texture;
    std::vector<int> m_red;
    std::vector<int> m_blue;
};

// The EXIF block of an orientation tag alone: "Exif", a little-endian TIFF header and one entry.
QByteArray exifOrientation(int orientation)
{
    QByteArray out("Exif\0\0II*\0", 10);
    little32(out, 8);
    little16(out, 1);
    little16(out, 0x0112);
    little16(out, 3);
    little32(out, 1);
    little16(out, orientation);
    little16(out, 0);
    little32(out, 0);
    return out;
}

QByteArray encodePhoto(const PhotoRecipe &photo)
{
    // Orientations 6 and 8 store the picture on its side: 6 turns it clockwise to stand, 8 the
    // other way. A sideways photo is made upright whole and read by columns.
    Q_ASSERT(photo.orientation == 1 || photo.orientation == 6 || photo.orientation == 8);
    const bool sideways = photo.orientation == 6 || photo.orientation == 8;
    const QSize upright = sideways ? photo.size.transposed() : photo.size;
    const Landscape scene(upright);
    std::vector<int> standing;
    if (sideways) {
        standing.resize(size_t(upright.width()) * size_t(upright.height()) * 3);
        for (int y = 0; y < upright.height(); ++y)
            scene.row(y, standing.data() + size_t(y) * size_t(upright.width()) * 3);
    }
    const auto uprightAt = [&](int x, int y) {
        return standing.data() + (size_t(y) * size_t(upright.width()) + size_t(x)) * 3;
    };

    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(photo.size.width());
    info.image_height = JDIMENSION(photo.size.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, photo.quality, TRUE);
    for (int c = 0; c < 3; ++c) {
        const int factor = (c == 0 && !photo.fullChroma) ? 2 : 1;
        info.comp_info[c].h_samp_factor = factor;
        info.comp_info[c].v_samp_factor = factor;
    }
    if (photo.progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    if (photo.orientation != 1) {
        const QByteArray exif = exifOrientation(photo.orientation);
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    }
    std::vector<int> values(size_t(photo.size.width()) * 3);
    std::vector<JSAMPLE> row(values.size());
    for (int y = 0; y < photo.size.height(); ++y) {
        if (!sideways) {
            scene.row(y, values.data());
        } else {
            // Stored (x, y) stands at (H - 1 - y, x) turned clockwise, at (y, W - 1 - x) the
            // other way.
            for (int x = 0; x < photo.size.width(); ++x) {
                const int *rgb = photo.orientation == 6 ? uprightAt(photo.size.height() - 1 - y, x)
                                                        : uprightAt(y, photo.size.width() - 1 - x);
                std::copy(rgb, rgb + 3, values.begin() + qsizetype(x) * 3);
            }
        }
        for (size_t i = 0; i < values.size(); ++i)
            row[i] = JSAMPLE(values[i] >> 8);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);
    return out;
}

} // namespace

QByteArray craftedJpeg(QSize size, bool progressive, const QList<QPair<int, int>> &sampling)
{
    QByteArray out("\xFF\xD8", 2);
    segment(out, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    QByteArray frame;
    frame += char(8);
    big16(frame, size.height());
    big16(frame, size.width());
    frame += char(sampling.size());
    for (int c = 0; c < sampling.size(); ++c) {
        frame += char(c + 1);
        frame += char((sampling[c].first << 4) | sampling[c].second);
        frame += char(0);
    }
    segment(out, progressive ? 0xC2 : 0xC0, frame);
    segment(out, 0xC4, oneCodeTable(0));
    if (!progressive)
        segment(out, 0xC4, oneCodeTable(1));
    QByteArray scan;
    scan += char(sampling.size());
    for (int c = 0; c < sampling.size(); ++c) {
        scan += char(c + 1);
        scan += char(0);
    }
    // Baseline: all 64 coefficients; progressive: the DC coefficient only, at full precision.
    scan += char(0);
    scan += char(progressive ? 0 : 63);
    scan += char(0);
    segment(out, 0xDA, scan);
    out += QByteArray(16, '\0');
    out += QByteArray("\xFF\xD9", 2);
    return out;
}

QByteArray craftedJpegWithDecoyFrame()
{
    const QByteArray bomb = craftedJpeg(QSize(12247, 12247), true, {{1, 1}, {1, 1}, {1, 1}, {1, 1}});
    // The false segment FF 00 of length 0x14 starts at offset 2 and ends at offset 24, which is
    // 14 bytes into the APP1 payload (the APP1 marker at 6, its length at 8, its payload at 10).
    QByteArray payload("Exif\0\0", 6);
    payload += QByteArray(14 - payload.size(), '\0');
    // A 16x16 grey baseline frame and its scan.
    payload += QByteArray("\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 13);
    payload += QByteArray("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    payload += QByteArray(6, '\0');
    payload += QByteArray("\xFF\xD9", 2);
    QByteArray stray("\xFF\x00\x00\x14", 4);
    segment(stray, 0xE1, payload);
    Q_ASSERT(stray.size() == 53);
    return bomb.left(2) + stray + bomb.mid(2);
}

QByteArray craftedGif(QSize size)
{
    QByteArray out("GIF89a");
    little16(out, size.width());
    little16(out, size.height());
    // A global table of two colours: orange and black.
    out += char(0x80);
    out += char(0);
    out += char(0);
    out += QByteArray("\xFF\xA5\x00\x00\x00\x00", 6);
    // Graphic control: the frame is put back as it was before it (disposal 3) when done.
    out += QByteArray("\x21\xF9\x04", 3);
    out += char(3 << 2);
    out += QByteArray("\0\0\0\0", 4);
    out += char(0x2C);
    little16(out, 0);
    little16(out, 0);
    little16(out, size.width());
    little16(out, size.height());
    out += char(0);
    // LZW with 2-bit codes: a clear code and a first pixel, then the data ends.
    out += char(2);
    out += char(2);
    out += QByteArray("\x04\x00", 2);
    out += char(0);
    out += char(0x3B);
    return out;
}

QByteArray craftedTiff(QSize size, int samplesPerPixel)
{
    const QByteArray strip = zlibZeros(qint64(size.width()) * size.height() * samplesPerPixel);
    constexpr int entries = 10;
    const quint32 stripOffset = 8 + 2 + entries * 12 + 4;
    QByteArray out("II*\0", 4);
    little32(out, 8);
    little16(out, entries);
    // Tags in ascending order: tag, type (1 BYTE, 3 SHORT, 4 LONG), count 1, value left-justified.
    const auto entry = [&](int tag, int type, quint32 value) {
        little16(out, tag);
        little16(out, type);
        little32(out, 1);
        if (type == 4) {
            little32(out, value);
        } else if (type == 3) {
            little16(out, int(value));
            little16(out, 0);
        } else {
            out += char(value);
            out += QByteArray(3, '\0');
        }
    };
    entry(256, 4, quint32(size.width()));
    entry(257, 4, quint32(size.height()));
    entry(258, 3, 8);   // bits per sample
    entry(259, 3, 8);   // deflate
    entry(262, 3, 2);   // RGB
    entry(273, 4, stripOffset);
    entry(277, 1, quint32(samplesPerPixel));
    entry(278, 4, quint32(size.height())); // one strip
    entry(279, 4, quint32(strip.size()));
    entry(284, 3, 1);   // samples interleaved
    little32(out, 0);
    Q_ASSERT(out.size() == int(stripOffset));
    out += strip;
    return out;
}

QByteArray blankPng(QSize size)
{
    return cached(QStringLiteral("blank-png-%1x%2").arg(size.width()).arg(size.height()), [&] {
        QByteArray out = pngHeader(size, 8);
        // Each row: filter 0 and three zero bytes a pixel.
        pngChunk(out, "IDAT", zlibZeros(qint64(size.height()) * (1 + qint64(size.width()) * 3)));
        pngChunk(out, "IEND", {});
        return out;
    });
}

QByteArray craftedSvgWithPictures(int count, QSize pictureSize)
{
    const QByteArray picture = "data:image/png;base64," + blankPng(pictureSize).toBase64();
    QByteArray out = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
                     R"( width="100" height="100" viewBox="0 0 100 100">)"
                     "\n";
    for (int i = 0; i < count; ++i)
        out += R"(<image x="0" y="0" width="100" height="100" xlink:href=")" + picture + "\"/>\n";
    out += "</svg>\n";
    return out;
}

QByteArray craftedSvgNamingFile(const QString &path, int count)
{
    QByteArray out = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
                     R"( width="100" height="100" viewBox="0 0 100 100">)"
                     "\n";
    for (int i = 0; i < count; ++i)
        out += R"(<image x="0" y="0" width="100" height="100" xlink:href=")" + path.toHtmlEscaped().toUtf8()
               + "\"/>\n";
    out += "</svg>\n";
    return out;
}

QByteArray photoJpeg(const PhotoRecipe &photo)
{
    const QString key = QStringLiteral("photo-%1x%2-q%3-%4-%5-o%6")
                            .arg(photo.size.width())
                            .arg(photo.size.height())
                            .arg(photo.quality)
                            .arg(photo.progressive ? "progressive" : "baseline")
                            .arg(photo.fullChroma ? "444" : "420")
                            .arg(photo.orientation);
    return cached(key, [&] { return encodePhoto(photo); });
}

QByteArray editorPhoto24Mp()
{
    return photoJpeg({QSize(6000, 4000), 92, true, true, 1});
}

QByteArray cameraPhoto50Mp()
{
    return photoJpeg({QSize(8688, 5792), 92, false, false, 1});
}

QByteArray phonePhoto12Mp()
{
    return photoJpeg({QSize(4032, 3024), 90, false, false, 1});
}

QByteArray turnedPhoto()
{
    return photoJpeg({QSize(1600, 1200), 92, false, false, 6});
}

QByteArray photoPng16(QSize size)
{
    return cached(QStringLiteral("png16-%1x%2").arg(size.width()).arg(size.height()), [&] {
        const Landscape scene(size);
        const qsizetype stride = 1 + qsizetype(size.width()) * 6;
        QByteArray rows(qsizetype(size.height()) * stride, '\0');
        std::vector<int> values(size_t(size.width()) * 3);
        for (int y = 0; y < size.height(); ++y) {
            scene.row(y, values.data());
            // Filter 0, then each value big-endian.
            char *out = rows.data() + y * stride + 1;
            for (int value : values) {
                *out++ = char(value >> 8);
                *out++ = char(value & 0xFF);
            }
        }
        QByteArray out = pngHeader(size, 16);
        // qCompress writes a zlib stream after four bytes of length.
        pngChunk(out, "IDAT", qCompress(rows, 1).mid(4));
        pngChunk(out, "IEND", {});
        return out;
    });
}

QByteArray withTextFirst(const QByteArray &png, const QByteArray &keyword, const QByteArray &text)
{
    // The signature (8 bytes) and the header chunk (25) come first in every PNG.
    constexpr int kHeaderEnd = 33;
    QByteArray chunk;
    pngChunk(chunk, "tEXt", keyword + '\0' + text);
    return png.left(kHeaderEnd) + chunk + png.mid(kHeaderEnd);
}

} // namespace quillora::test

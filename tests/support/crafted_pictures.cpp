#include "crafted_pictures.h"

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

} // namespace quillora::test

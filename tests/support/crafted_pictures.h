#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSize>

namespace quillora::test {

// Pictures whose header claims far more than their few bytes hold, written byte by byte as a
// hostile or broken file would be: decoders fill what is missing and allocate what the header says.

// A JPEG whose frame is `size`, with one component per (horizontal, vertical) sampling pair (one:
// grey, three: YCbCr, four: CMYK), progressive (a DC scan) or baseline, and a few bytes of scan:
// libjpeg reads the rest as empty blocks, a picture of one grey.
QByteArray craftedJpeg(QSize size, bool progressive, const QList<QPair<int, int>> &sampling);

// A GIF whose screen and one frame are `size`, the frame to be put back when it is done with (so
// the decoder keeps a second canvas), with almost no picture data.
QByteArray craftedGif(QSize size);

} // namespace quillora::test

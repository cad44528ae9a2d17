// Every place that shows or sends a picture from outside reads it through the bounded reader: the
// file picker's thumbnails, the attachment viewer, chat photos, the AI photo compression and the
// document viewers' pick (limited copy, then the cropper). Each kind of picture comes out through
// each of them with its shape (a circle stays a circle, a photo taken on its side stands up) and its
// colours, or not at all. The decoding the reader process does is measured here in a process of its
// own (this executable started again): a picture thousands of times longer than wide is decoded in
// a few MB ("--measure"), and what a decoding holds at its peak, the decoder's own buffers included,
// stays within the budget its header filter is given in every format: pictures at the edge of the
// budget show, those past it (a progressive JPEG whose coefficients alone would take a gigabyte) are
// refused before anything is decoded ("--peak").
#include "components/common/thumbnail_provider.h"
#include "components/diary/attachment_image.h"
#include "pages/ai/ai_document_viewers.h"
#include "pages/ai/chat_cloud_image.h"
#include "pages/ai/image_cropper_page.h"
#include "platform/files/paths.h"
#include "services/ai/image_compression.h"
#include "crafted_pictures.h"
#include "picture_decoding.h"
#include "test_support.h"
#include "utils/ui/bounded_image.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <functional>

using quillora::platform::Paths;

namespace {

// ---- Pictures built here --------------------------------------------------------------------

const QColor kPaper(255, 255, 255);
const QColor kCircle(20, 40, 230);
const QColor kMark(230, 20, 20);
const QColor kThin(255, 165, 0);
// A 16-bit picture's partly transparent circle: washed out when read scaled in its own format.
const QColor kGlass(27, 78, 222, 117);

// The picture as it is shown: 300 x 200, a circle of 150 in the middle and a bar at the top
// middle, which tells where the top ends up.
QImage upright(const QColor &circle, const QColor &mark = kMark)
{
    const QColor paper = kPaper;
    QImage image(300, 200, QImage::Format_RGBA64);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int dx = x - 150;
            const int dy = y - 100;
            QColor colour = paper;
            if (dx * dx + dy * dy <= 75 * 75)
                colour = circle;
            else if (y < 16 && dx >= -20 && dx < 20)
                colour = mark;
            image.setPixelColor(x, y, colour);
        }
    }
    return image;
}

QByteArray encoded(const QImage &image, const char *format)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For a PNG the quality is the inverse of its compression: left at the default there.
    if (qstrcmp(format, "jpeg") == 0)
        writer.setQuality(95);
    writer.write(image);
    return buffer.data();
}

// A JPEG stored as a camera on its side stores it, with an EXIF block naming the orientation that
// turns it upright (3: half a turn, 6: a quarter clockwise, 8: a quarter anticlockwise).
QByteArray turnedJpeg(int orientation)
{
    const int storedTurn = orientation == 3 ? 180 : orientation == 6 ? -90 : 90;
    const QImage stored = upright(kCircle).convertToFormat(QImage::Format_RGB32).transformed(QTransform().rotate(storedTurn));
    QByteArray jpeg = encoded(stored, "jpeg");
    // APP1 "Exif": a big-endian TIFF header and one IFD with the orientation tag (0x0112, SHORT).
    QByteArray exif("Exif\0\0", 6);
    exif += QByteArray("MM\0\x2A\0\0\0\x08", 8);
    exif += QByteArray("\0\x01", 2);
    exif += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8);
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray("\0\0", 2);
    exif += QByteArray("\0\0\0\0", 4);
    const int length = exif.size() + 2;
    QByteArray segment("\xFF\xE1", 2);
    segment += char(length >> 8);
    segment += char(length & 0xFF);
    segment += exif;
    jpeg.insert(2, segment); // right after the start-of-image marker
    return jpeg;
}

QByteArray thinPng(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(kThin);
    return encoded(image, "png");
}

QImage palette(const QImage &image, QImage::Format format)
{
    return image.convertToFormat(format, {kPaper.rgb(), kCircle.rgb(), kMark.rgb()}, Qt::ThresholdDither);
}

// ---- The reading paths -------------------------------------------------------------------------

struct Path {
    const char *name;
    // True where the picture is shown cut to a 96-pixel square; else it keeps its proportions.
    bool square;
    // The picture as that place has it; null when it gives nothing.
    std::function<QImage(const QString &file)> read;
};

QImage fromOptional(const std::optional<QImage> &image)
{
    return image.value_or(QImage());
}

// The app writes a file of its own (a JPEG): read it back plainly.
QImage readOwnFile(const QString &file)
{
    const QImage image(file);
    QFile::remove(file);
    return image;
}

const QList<Path> &paths()
{
    static const QList<Path> all{
        {"thumbnail", true, [](const QString &file) { return ThumbnailProvider::render(file, 96, 0); }},
        {"attachment", false, [](const QString &file) { return fromOptional(AttachmentImage::decode(file)); }},
        {"chat", false,
         [](const QString &file) {
             QFile in(file);
             if (!in.open(QIODevice::ReadOnly))
                 return QImage();
             return fromOptional(ChatCloudImage::decode(in.readAll()));
         }},
        {"compression", false,
         [](const QString &file) {
             const std::optional<QString> out = ImageCompression::compressFileNow(file);
             return out ? readOwnFile(*out) : QImage();
         }},
        {"document pick", false,
         [](const QString &file) {
             QString limited = file;
             try {
                 limited = ai_pages::limitedPhoto(file);
             } catch (const std::exception &) {
             }
             ImageCropperPageState cropper;
             cropper.loadNow(limited);
             if (limited != file)
                 QFile::remove(limited);
             return cropper.image();
         }},
    };
    return all;
}

// ---- What is checked -------------------------------------------------------------------------

int distance(QRgb a, const QColor &b)
{
    return std::max({qAbs(qRed(a) - b.red()), qAbs(qGreen(a) - b.green()), qAbs(qBlue(a) - b.blue()),
        qAbs(qAlpha(a) - b.alpha())});
}

QString name(QRgb c)
{
    return QStringLiteral("%1,%2,%3 alpha %4").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

// The length of the run of circle pixels through the picture's middle, across and down: equal
// for a circle, however large it is shown.
QSize circleThroughTheMiddle(const QImage &image, const QColor &circle)
{
    const auto isCircle = [&](int x, int y) {
        const QRgb pixel = image.pixel(x, y);
        return distance(pixel, circle) < distance(pixel, kPaper);
    };
    const int cx = image.width() / 2;
    const int cy = image.height() / 2;
    if (!isCircle(cx, cy))
        return {};
    int left = cx, right = cx, top = cy, bottom = cy;
    while (left > 0 && isCircle(left - 1, cy))
        --left;
    while (right < image.width() - 1 && isCircle(right + 1, cy))
        ++right;
    while (top > 0 && isCircle(cx, top - 1))
        --top;
    while (bottom < image.height() - 1 && isCircle(cx, bottom + 1))
        ++bottom;
    return QSize(right - left + 1, bottom - top + 1);
}

// Where the bar is found: the middle of the top edge when the picture stands upright.
QString barSide(const QImage &image, const QColor &mark)
{
    // The bar is 16 of the picture's 200 rows: looked for half as far in from each edge.
    const int inY = std::max(0, int(image.height() * 8 / 200));
    const int inX = std::max(0, int(image.width() * 8 / 300));
    const QList<QPair<QString, QPoint>> sides{{QStringLiteral("top"), QPoint(image.width() / 2, inY)},
        {QStringLiteral("bottom"), QPoint(image.width() / 2, image.height() - 1 - inY)},
        {QStringLiteral("left"), QPoint(inX, image.height() / 2)},
        {QStringLiteral("right"), QPoint(image.width() - 1 - inX, image.height() / 2)}};
    QStringList found;
    for (const auto &[side, point] : sides)
        if (distance(image.pixel(point), mark) < 48)
            found << side;
    return found.join(QLatin1Char('+'));
}

enum class Expect { Scene, Thin, Nothing };

// ---- Pictures at the edge of a memory budget -----------------------------------------------------

// The budget most of these reads are given: small enough that a picture at its edge is made
// quickly here, large enough that what the decoder holds stands well above the measuring's noise.
constexpr qint64 kEdgeBudget = 32LL * 1024 * 1024;
// What a read's peak may exceed its budget by: the address sanitizer's shadow of a freed buffer
// (an eighth of it) and the reader's small allocations.
constexpr qint64 kAllowanceKb = 8 * 1024;

QByteArray written(const QImage &image, const char *format, int quality = -1, int compression = -1)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (!writer.write(image))
        qWarning("%s not written: %s", format, qPrintable(writer.errorString()));
    return buffer.data();
}

QImage solid(int side, QImage::Format format, const QColor &colour)
{
    QImage image(side, side, format);
    image.fill(colour);
    return image;
}

struct EdgeCase {
    const char *name;
    // The picture with `side` pixels a side (a JPEG's may be given apart).
    std::function<QByteArray(int side)> make;
    int side;
    // Read as a thumbnail (96, cut to the square) or for the 2048 box of the viewer and the chat.
    bool thumbnail;
    qint64 budget;
    bool shown;
};

const QList<EdgeCase> &edgeCases()
{
    const auto jpeg = [](bool progressive, QList<QPair<int, int>> sampling, double aspect = 1.0) {
        return [=](int side) { return quillora::test::craftedJpeg(QSize(side, int(side * aspect)), progressive, sampling); };
    };
    const QList<QPair<int, int>> cmyk{{1, 1}, {1, 1}, {1, 1}, {1, 1}};
    const QList<QPair<int, int>> full{{1, 1}, {1, 1}, {1, 1}};
    const QList<QPair<int, int>> halved{{2, 2}, {1, 1}, {1, 1}};
    const QColor glass(27, 78, 222, 117);
    const auto png = [=](int side) { return written(solid(side, QImage::Format_ARGB32, glass), "png"); };
    // Lossy with its alpha in a plane of its own, or lossless (decoded into a buffer of its own).
    const auto webp = [=](int side) { return written(solid(side, QImage::Format_ARGB32, glass), "webp", 75); };
    const auto losslessWebp = [=](int side) { return written(solid(side, QImage::Format_RGB32, kThin), "webp", 100); };
    // A budget as large as the reader's fixed one used to be.
    const qint64 app = 128LL * 1024 * 1024;
    static const QList<EdgeCase> all{
        {"progressive CMYK JPEG 12247x12247, thumbnail", jpeg(true, cmyk), 12247, true, app, false},
        {"progressive 4:4:4 JPEG 12000x12000, viewer", jpeg(true, full), 12000, false, app, false},
        {"baseline 4:4:4 JPEG 12247x12247, thumbnail", jpeg(false, full), 12247, true, app, true},
        {"baseline 4:2:0 JPEG of 50 megapixels, viewer", jpeg(false, halved, 0.75), 8160, false, app, true},
        {"progressive 4:2:0 JPEG 2000x1500, viewer", jpeg(true, halved, 0.75), 2000, false, kEdgeBudget, true},
        {"RGBA PNG 2880x2880, thumbnail", png, 2880, true, kEdgeBudget, true},
        {"RGBA PNG 2900x2900, thumbnail", png, 2900, true, kEdgeBudget, false},
        {"WebP with alpha 2500x2500, thumbnail", webp, 2500, true, kEdgeBudget, true},
        {"lossless WebP 2600x2600, viewer", losslessWebp, 2600, false, kEdgeBudget, false},
    };
    return all;
}

// A line of /proc/<pid>/status ("VmRSS:", "VmHWM:") in kB; pid 0 is this process.
qint64 memoryKb(qint64 pid, const char *field)
{
    QFile status(pid ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

class TstBoundedImage : public QObject {
    Q_OBJECT

    std::unique_ptr<quillora::test::TempDataDir> m_data;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_data->file(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

private slots:
    void init()
    {
        m_data = std::make_unique<quillora::test::TempDataDir>();
        Paths::setDataDir(m_data->path());
    }

    void everyPathShowsEveryKindRight_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("expect");
        QTest::addColumn<QColor>("circle");
        QTest::addColumn<QColor>("mark");
        // How far a colour may drift: a JPEG on the way moves colours a little.
        QTest::addColumn<int>("tolerance");

        const QImage scene = upright(kCircle);
        QList<QPair<QByteArray, QByteArray>> pictures;
        for (int orientation : {3, 6, 8})
            pictures.append({"JPEG EXIF " + QByteArray::number(orientation), turnedJpeg(orientation)});

        for (const auto &[label, bytes] : pictures)
            QTest::addRow("%s", label.constData()) << bytes << int(Expect::Scene) << kCircle << kMark << 24;
        QTest::addRow("8-bit RGB PNG") << encoded(scene.convertToFormat(QImage::Format_RGB32), "png") << int(Expect::Scene) << kCircle << kMark << 8;
        QTest::addRow("16-bit RGBA PNG, partly transparent")
            << encoded(upright(kGlass), "png") << int(Expect::Scene) << kGlass << kMark << 8;
        QTest::addRow("8-bit palette PNG") << encoded(palette(scene, QImage::Format_Indexed8), "png") << int(Expect::Scene) << kCircle << kMark << 8;
        const QColor dark(40, 40, 40);
        const QColor light(170, 170, 170);
        const QImage grey = upright(dark, light).convertToFormat(QImage::Format_Grayscale8);
        QTest::addRow("grey PNG") << encoded(grey, "png") << int(Expect::Scene) << dark << light << 8;
        QTest::addRow("1x60000 PNG") << thinPng(QSize(1, 60000)) << int(Expect::Thin) << kThin << kMark << 24;
        QTest::addRow("60000x1 PNG") << thinPng(QSize(60000, 1)) << int(Expect::Thin) << kThin << kMark << 24;
        const QByteArray png = encoded(scene, "png");
        QTest::addRow("truncated PNG") << png.left(png.size() / 2) << int(Expect::Nothing) << kCircle << kMark << 0;
        QTest::addRow("no picture") << QByteArray("%PDF-1.4 not a picture at all") << int(Expect::Nothing) << kCircle << kMark << 0;
    }

    void everyPathShowsEveryKindRight()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, expect);
        QFETCH(QColor, circle);
        QFETCH(QColor, mark);
        QFETCH(int, tolerance);
        const QString file = write(QStringLiteral("picture.img"), bytes);
        const bool translucent = circle.alpha() < 255;

        QStringList faults;
        for (const Path &path : paths()) {
            const QImage shown = path.read(file);
            const QString where = QString::fromLatin1(path.name) + QStringLiteral(": ");
            if (Expect(expect) == Expect::Nothing) {
                if (!shown.isNull())
                    faults << where + QStringLiteral("shows something (%1x%2)").arg(shown.width()).arg(shown.height());
                continue;
            }
            if (shown.isNull()) {
                faults << where + QStringLiteral("shows nothing");
                continue;
            }
            if (path.square && shown.size() != QSize(96, 96))
                faults << where + QStringLiteral("is %1x%2, not the square").arg(shown.width()).arg(shown.height());
            // The compressed photo is a JPEG: no alpha left to compare.
            const bool opaqueOut = QByteArray(path.name) == "compression";
            if (Expect(expect) == Expect::Thin) {
                if (std::max(shown.width(), shown.height()) > 2048)
                    faults << where + QStringLiteral("is %1x%2").arg(shown.width()).arg(shown.height());
                const QRgb middle = shown.pixel(shown.width() / 2, shown.height() / 2);
                if (distance(middle, circle) > tolerance)
                    faults << where + QStringLiteral("the middle is %1").arg(name(middle));
                continue;
            }
            // A 300 x 200 picture keeps 3:2 where it is not cut to the square.
            if (!path.square && qAbs(double(shown.width()) / shown.height() - 1.5) > 0.02)
                faults << where + QStringLiteral("is %1x%2, not 3:2").arg(shown.width()).arg(shown.height());
            if (translucent && opaqueOut)
                continue;
            const QImage image = shown.convertToFormat(QImage::Format_ARGB32);
            const QSize extent = circleThroughTheMiddle(image, circle);
            const double round = extent.isEmpty() ? 0 : double(extent.width()) / extent.height();
            if (extent.width() < 20 || round < 0.95 || round > 1.05)
                faults << where + QStringLiteral("the circle is %1x%2").arg(extent.width()).arg(extent.height());
            const QRgb middle = image.pixel(image.width() / 2, image.height() / 2);
            if (distance(middle, circle) > tolerance)
                faults << where + QStringLiteral("the middle is %1, not %2").arg(name(middle), name(circle.rgba()));
            const QString bar = barSide(image, mark);
            if (bar != QLatin1String("top"))
                faults << where + QStringLiteral("the top bar is at: ") + (bar.isEmpty() ? QStringLiteral("nowhere") : bar);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    // The thin pictures decoded as every place asks, in a process of its own: what its peak memory
    // grows by over the same decodings of a small picture.
    void thinPicturesAreReadInAFewMegabytes_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1x60000") << QSize(1, 60000);
        QTest::newRow("60000x1") << QSize(60000, 1);
    }

    void thinPicturesAreReadInAFewMegabytes()
    {
        QFETCH(QSize, size);
        const QString small = write(QStringLiteral("small.png"), encoded(upright(kCircle), "png"));
        const QString thin = write(QStringLiteral("thin.png"), thinPng(size));
        QVERIFY(QFile(thin).size() < 2000);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--measure"), m_data->path(), small, thin});
        QVERIFY(child.waitForStarted());
        // A runaway read is stopped long before it takes the machine's memory.
        constexpr qint64 kStopAtKb = 1024 * 1024;
        qint64 startKb = 0;
        bool stopped = false;
        while (!child.waitForFinished(50)) {
            const qint64 rss = memoryKb(child.processId(), "VmRSS:");
            if (startKb == 0)
                startKb = rss;
            if (startKb > 0 && rss - startKb > kStopAtKb) {
                child.kill();
                child.waitForFinished();
                stopped = true;
                break;
            }
        }
        QVERIFY2(!stopped, "the reads took more than 1 GB");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        const QByteArray output = child.readAllStandardOutput().trimmed();
        QCOMPARE(child.exitCode(), 0);
        bool ok = false;
        const qint64 growthKb = output.toLongLong(&ok);
        QVERIFY2(ok, output.constData());
        qInfo("peak resident memory grew by %lld kB", growthKb);
        QVERIFY2(growthKb < 24 * 1024, qPrintable(QStringLiteral("the peak grew by %1 MB").arg(growthKb / 1024.0)));
    }

    void theBudgetCountsWhatTheDecoderHolds_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < edgeCases().size(); ++i)
            QTest::addRow("%s", edgeCases().at(i).name) << i;
    }

    // Each picture decoded in a process of its own, after a small one of its kind: shown or refused
    // as its decoding fits the budget or not, and the process's peak grows by no more than the
    // budget (by next to nothing when the picture is refused: nothing is decoded).
    void theBudgetCountsWhatTheDecoderHolds()
    {
        QFETCH(int, index);
        const EdgeCase &edge = edgeCases().at(index);
        const QString big = write(QStringLiteral("big.img"), edge.make(edge.side));
        const QString small = write(QStringLiteral("small.img"), edge.make(64));

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The sanitizer keeps freed memory back (its quarantine), which a process without it would
        // have given back or used again: the child runs without.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
            environment.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--peak"), m_data->path(), small, big, edge.thumbnail ? QStringLiteral("96") : QStringLiteral("2048"),
                QString::number(edge.budget)});
        QVERIFY(child.waitForStarted());
        // A runaway read is stopped once it is clearly past its budget, long before it takes the
        // machine's memory.
        const qint64 stopAtKb = edge.budget / 1024 + 256 * 1024;
        qint64 startKb = 0;
        bool stopped = false;
        while (!child.waitForFinished(50)) {
            const qint64 rss = memoryKb(child.processId(), "VmRSS:");
            if (startKb == 0)
                startKb = rss;
            if (startKb > 0 && rss - startKb > stopAtKb) {
                child.kill();
                child.waitForFinished();
                stopped = true;
                break;
            }
        }
        QVERIFY2(!stopped, qPrintable(QStringLiteral("the read went past %1 MB").arg(stopAtKb / 1024)));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QList<QByteArray> output = child.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(output.size(), 2);
        const bool shown = output.at(0) == "shown";
        const qint64 growthKb = output.at(1).toLongLong();
        qInfo("%s, its peak grew by %.1f MB (budget %.0f MB)", shown ? "shown" : "refused", growthKb / 1024.0, edge.budget / 1048576.0);
        QCOMPARE(shown, edge.shown);
        const qint64 limitKb = (edge.shown ? edge.budget / 1024 : 0) + kAllowanceKb;
        QVERIFY2(growthKb <= limitKb, qPrintable(QStringLiteral("the peak grew by %1 MB, over %2 MB").arg(growthKb / 1024.0).arg(limitKb / 1024.0)));
    }
};

namespace {

// The decoding, in this process, for a thumbnail (96, cut to the square) and for the 2048 box of
// the viewer and the chat.
std::optional<QImage> decodeHere(const QString &file, const BoundedImageRequest &request, qint64 budget)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    return picture_decoding::decode(&in, request, budget);
}

const QList<BoundedImageRequest> kShownRequests{{.box = QSize(96, 96), .fit = ImageFit::Cover},
    {.box = QSize(2048, 2048), .fit = ImageFit::Inside}};

// The child: decodes the small picture as every place asks (code and plug-ins loaded, buffers
// warmed), then the thin one; prints how much the peak resident memory grew by then, in kB.
int measure(const QStringList &args)
{
    const QString small = args.value(3);
    const QString thin = args.value(4);
    constexpr qint64 kBudget = 128LL * 1024 * 1024;
    for (int round = 0; round < 2; ++round)
        for (const BoundedImageRequest &request : kShownRequests)
            decodeHere(small, request, kBudget);
    const qint64 before = memoryKb(0, "VmHWM:");
    for (const BoundedImageRequest &request : kShownRequests) {
        if (!decodeHere(thin, request, kBudget)) {
            std::fprintf(stderr, "the thin picture shows nothing in %dx%d\n", request.box.width(), request.box.height());
            return 2;
        }
    }
    const qint64 after = memoryKb(0, "VmHWM:");
    std::printf("%lld\n", static_cast<long long>(after - before));
    return 0;
}

// The child: decodes the small picture twice (code, plug-in and buffers warmed), sets its peak back
// to what it holds now, then decodes the big one as a thumbnail (96, cut to the square) or for a box
// of 2048 with the given budget; prints "shown" or "refused" and how much the peak grew by, in kB.
int peak(const QStringList &args)
{
    const QString small = args.value(3);
    const QString big = args.value(4);
    const int side = args.value(5).toInt();
    const BoundedImageRequest request{.box = QSize(side, side), .fit = side < 2048 ? ImageFit::Cover : ImageFit::Inside};
    const qint64 budget = args.value(6).toLongLong();
    for (int round = 0; round < 2; ++round) {
        if (!decodeHere(small, request, budget)) {
            std::fprintf(stderr, "the small picture shows nothing\n");
            return 2;
        }
    }
    // Writing 5 there sets the peak back to the resident size.
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1) {
        std::fprintf(stderr, "the peak cannot be reset\n");
        return 2;
    }
    reset.close();
    const qint64 before = memoryKb(0, "VmRSS:");
    const std::optional<QImage> image = decodeHere(big, request, budget);
    const qint64 after = memoryKb(0, "VmHWM:");
    std::printf("%s %lld\n", image ? "shown" : "refused", static_cast<long long>(after - before));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--measure"))
        return measure(args);
    if (args.value(1) == QLatin1String("--peak"))
        return peak(args);
    TstBoundedImage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_bounded_image.moc"

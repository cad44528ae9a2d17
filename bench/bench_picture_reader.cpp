// Thumbnails through the picture reader processes: 30 photos of 12 megapixels read as the picker's
// 96-pixel squares by readBoundedImageFile (decoded in a reader process, the pixels handed back),
// against the same decodings in this process ("time_baseline"). Goal: within 1.5 times.
//   first_batch   the batch starts with no reader running: it pays the reader's start;
//   warm_readers  the readers of an earlier batch are still there.
#include "picture_decoding.h"
#include "utils/ui/bounded_image.h"
#include "utils/ui/picture_readers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPhotos = 30;

// A photo-like picture (soft gradients, edges and grain, so it compresses as a photo does).
QImage photo(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    quint32 noise = 2463534242u + quint32(seed);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            const int grain = int(noise & 15) - 8;
            const int r = int(128 + 100 * std::sin((x + seed * 300) / 700.0)) + grain;
            const int g = int(128 + 90 * std::cos((y + seed * 170) / 500.0)) + grain;
            const int b = ((x / 250 + y / 250 + seed) % 2 ? 200 : 60) + grain;
            line[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

struct Photos {
    QTemporaryDir dir;
    QStringList files;

    Photos()
    {
        // Six different photos, each saved five times under its own name.
        for (int i = 0; i < kPhotos; ++i) {
            const QString file = dir.filePath(QStringLiteral("IMG_%1.jpg").arg(i));
            if (i < 6) {
                QImageWriter writer(file, "jpeg");
                writer.setQuality(90);
                writer.write(photo(i));
            } else {
                QFile::copy(files.at(i % 6), file);
            }
            files << file;
        }
    }
};

const Photos &photos()
{
    static const Photos all;
    return all;
}

const BoundedImageRequest kThumbnail{.box = QSize(96, 96), .fit = ImageFit::Cover};

double readAll(bool here)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &file : photos().files) {
        std::optional<QImage> thumbnail;
        if (here) {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            thumbnail = picture_decoding::decode(&in, kThumbnail, PictureReaders::instance().limits().totalResidentBytes);
        } else {
            thumbnail = readBoundedImageFile(file, kThumbnail);
        }
        if (!thumbnail || thumbnail->size() != QSize(96, 96))
            return -1;
        benchmark::DoNotOptimize(thumbnail->constBits());
    }
    return timer.nsecsElapsed() / 1e9;
}

void thirtyThumbnails(benchmark::State &state, bool fresh)
{
    // Photos made, code and plug-ins loaded on both sides.
    if (readAll(true) < 0 || readAll(false) < 0) {
        state.SkipWithError("a photo was not read");
        return;
    }
    double baselineSeconds = 0;
    for (auto _ : state) {
        if (fresh)
            PictureReaders::instance().setProgram({}); // ends the idle readers
        const double seconds = readAll(false);
        const double baseline = readAll(true);
        if (seconds < 0 || baseline < 0) {
            state.SkipWithError("a photo was not read");
            return;
        }
        state.SetIterationTime(seconds);
        baselineSeconds += baseline;
    }
    state.counters["time_baseline"] = baselineSeconds / double(state.iterations()) * 1e3; // in ms, the time unit
    state.counters["time_goal_ratio"] = 1.5;
}

} // namespace

BENCHMARK_CAPTURE(thirtyThumbnails, first_batch, true)
    ->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(thirtyThumbnails, warm_readers, false)
    ->UseManualTime()->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The picture reader processes behind readBoundedImage / readBoundedImageFile: a reader that crashes,
// hangs or takes ever more memory gives the placeholder and a log line, this process goes on, and
// the next picture is shown by a fresh reader; readers running at once are held to one memory total
// together and each is the first process the system ends under memory pressure; a reader is kept
// for the pictures that follow and ended after idling.
#include "crafted_pictures.h"
#include "test_support.h"
#include "utils/ui/bounded_image.h"
#include "utils/ui/picture_readers.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr qint64 kMb = 1024 * 1024;

QByteArray png(const QColor &colour, QSize size = QSize(120, 80))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// The processes this one started (the readers), by their /proc folders.
QStringList childProcesses()
{
    QStringList found;
    const QByteArray parent = QByteArray::number(qint64(getpid()));
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString dir = it.next();
        QFile stat(dir + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.value(1) == parent)
            found << dir;
    }
    return found;
}

// The first number in a file of a process's /proc folder; -1 when it cannot be read.
qint64 procNumber(const QString &dir, const char *file)
{
    QFile in(dir + QLatin1Char('/') + QLatin1String(file));
    if (!in.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qint64 value = in.readAll().trimmed().split(' ').value(0).toLongLong(&ok);
    return ok ? value : -1;
}

// The resident memory of this process's children (the readers), together.
qint64 childrenResidentBytes()
{
    qint64 total = 0;
    for (const QString &dir : childProcesses()) {
        QFile statm(dir + QStringLiteral("/statm"));
        if (statm.open(QIODevice::ReadOnly))
            total += statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
    }
    return total;
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
qint64 ownMemory(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

bool reddish(const QColor &c)
{
    return c.red() > 150 && c.green() < 110 && c.blue() < 110;
}

QByteArray encoded(const char *format, const QColor &colour = QColor(20, 40, 230))
{
    QImage image(QSize(24, 16), QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

// What this process and the readers it starts from now on (they inherit it) write to the standard
// error, kept in a file until take().
class CaughtErrors {
public:
    explicit CaughtErrors(const QString &file) : m_file(file)
    {
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~CaughtErrors() { restore(); }
    QByteArray take()
    {
        restore();
        QFile in(m_file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_file;
    int m_saved = -1;
};

// Every opening and read of one file, by any process, from now on.
class FileWatch {
public:
    explicit FileWatch(const QString &path) : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        m_ok = m_fd >= 0 && ::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN | IN_ACCESS) >= 0;
    }
    ~FileWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watching() const { return m_ok; }
    bool touched() const
    {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0 || errno != EAGAIN;
    }

private:
    int m_fd;
    bool m_ok = false;
};

} // namespace

class TestPictureReaders : public QObject {
    Q_OBJECT

    std::unique_ptr<quillora::test::TempDataDir> m_dir;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir->file(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    }

    static BoundedImageRequest thumbnail() { return {.box = QSize(96, 96), .fit = ImageFit::Cover}; }

private slots:
    void init()
    {
        m_dir = std::make_unique<quillora::test::TempDataDir>();
        PictureReaders::instance().setProgram(QStringLiteral(QUILLORA_MISBEHAVING_READER));
        PictureReaders::instance().setLimits({});
    }

    void cleanup()
    {
        PictureReaders::instance().setProgram({});
        PictureReaders::instance().setLimits({});
    }

    // Each file read as the app reads it, with the app's own reader: this process grows by the
    // pixels shown only (by far less than 100 MB, whatever the file takes to decode), the genuine
    // photos are drawn upright and the bombs give none.
    void aPictureCostsThisProcessOnlyThePixelsShown_data()
    {
        using namespace quillora::test;
        QTest::addColumn<QByteArray>("bytes");
        // An SVG whose ten pictures name a large PNG on the device (written by the test).
        QTest::addColumn<bool>("namesAFile");
        QTest::addColumn<bool>("thumbnail");
        // The size shown; empty: nothing (the placeholder).
        QTest::addColumn<QSize>("shown");
        const QSize square(96, 96);
        QTest::newRow("JPEG behind a decoy frame") << craftedJpegWithDecoyFrame() << false << true << QSize();
        QTest::newRow("TIFF of 64 samples stored as a BYTE") << craftedTiff(QSize(4900, 4900), 64) << false << true << QSize();
        QTest::newRow("SVG of ten embedded 5790x5790 PNGs") << craftedSvgWithPictures(10, QSize(5790, 5790)) << false << false << QSize();
        QTest::newRow("SVG naming a large file ten times") << QByteArray() << true << false << QSize();
        QTest::newRow("progressive CMYK JPEG of 12247x12247")
            << craftedJpeg(QSize(12247, 12247), true, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}) << false << true << QSize();
        QTest::newRow("24 MP progressive 4:4:4 photo, thumbnail") << editorPhoto24Mp() << false << true << square;
        QTest::newRow("24 MP progressive 4:4:4 photo, viewer") << editorPhoto24Mp() << false << false << QSize(2048, 1365);
        QTest::newRow("50 MP photo, viewer") << cameraPhoto50Mp() << false << false << QSize(2048, 1365);
        QTest::newRow("photo on its side, EXIF 6") << turnedPhoto() << false << false << QSize(1200, 1600);
        QTest::newRow("16-bit PNG scan") << photoPng16(QSize(3000, 4000)) << false << false << QSize(1536, 2048);
    }

    void aPictureCostsThisProcessOnlyThePixelsShown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, namesAFile);
        QFETCH(bool, thumbnail);
        QFETCH(QSize, shown);
        // The app's own reader program, with its own limits.
        PictureReaders::instance().setProgram({});
        if (namesAFile) {
            const QString big = write(QStringLiteral("big.png"), quillora::test::blankPng(QSize(5790, 5790)));
            bytes = quillora::test::craftedSvgNamingFile(big, 10);
        }
        const QString file = write(QStringLiteral("picture.img"), bytes);
        bytes.clear();
        const BoundedImageRequest request = thumbnail ? BoundedImageRequest{.box = QSize(96, 96), .fit = ImageFit::Cover}
                                                      : BoundedImageRequest{.box = QSize(2048, 2048), .fit = ImageFit::Inside};
        // A small picture first: the reader's code and the socket's buffers are warm.
        QVERIFY(readBoundedImageFile(write(QStringLiteral("small.png"), png(Qt::gray)), request));

        // Writing 5 sets the peak back to what is resident now.
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(reset.open(QIODevice::WriteOnly));
        QCOMPARE(reset.write("5"), 1);
        reset.close();
        const qint64 before = ownMemory("VmRSS:");
        std::optional<QImage> picture = readBoundedImageFile(file, request);
        const qint64 growth = ownMemory("VmHWM:") - before;
        qInfo("%s; this process grew by %.1f MB", picture ? "shown" : "none", growth / double(kMb));
        QVERIFY2(growth < 100 * kMb, qPrintable(QStringLiteral("grew by %1 MB").arg(growth / kMb)));
        if (shown.isEmpty()) {
            QCOMPARE(picture, std::nullopt);
            return;
        }
        QVERIFY(picture);
        QCOMPARE(picture->size(), shown);
        // Drawn, and upright: the red band over the top quarter, the landscape below it.
        const int x = picture->width() / 2;
        QVERIFY2(reddish(picture->pixelColor(x, picture->height() / 16)), qPrintable(picture->pixelColor(x, picture->height() / 16).name()));
        QVERIFY2(!reddish(picture->pixelColor(x, picture->height() * 3 / 4)), qPrintable(picture->pixelColor(x, picture->height() * 3 / 4).name()));
        QVERIFY(!reddish(picture->pixelColor(x, picture->height() - 2)));
    }

    void aReaderThatFailsGivesThePlaceholderAndTheNextPictureShows_data()
    {
        QTest::addColumn<QByteArray>("word");
        QTest::addColumn<bool>("fromBytes");
        QTest::addColumn<QString>("line");
        QTest::newRow("crashes, a file") << QByteArray("ABORT") << false << QStringLiteral("ended without an answer: signal 6");
        QTest::newRow("crashes, the chat's bytes") << QByteArray("ABORT") << true << QStringLiteral("ended without an answer: signal 6");
        QTest::newRow("hangs") << QByteArray("HANG") << false << QStringLiteral("no answer within 1500 ms");
        QTest::newRow("takes ever more memory") << QByteArray("BALLOON") << false << QStringLiteral("over its memory");
        QTest::newRow("takes ever more memory, the chat's bytes") << QByteArray("BALLOON") << true << QStringLiteral("over its memory");
    }

    void aReaderThatFailsGivesThePlaceholderAndTheNextPictureShows()
    {
        QFETCH(QByteArray, word);
        QFETCH(bool, fromBytes);
        QFETCH(QString, line);
        PictureReaders::Limits limits;
        limits.totalResidentBytes = 256 * kMb;
        // Only the hanging reader waits for the time limit: the genuine pictures are read with the
        // default one, so a slow machine fails none of them.
        if (word == "HANG")
            limits.timeLimit = std::chrono::milliseconds(1500);
        PictureReaders::instance().setLimits(limits);
        // The same reader first shows a picture, so the failure comes from a reader already at work.
        const QString before = write(QStringLiteral("before.png"), png(Qt::green));
        QVERIFY(readBoundedImageFile(before, thumbnail()));

        const QByteArray hostile = word + QByteArray(4096, 'x');
        const QString file = write(QStringLiteral("hostile.png"), hostile);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(line)));
        std::optional<QImage> shown;
        if (fromBytes) {
            QBuffer buffer;
            buffer.setData(hostile);
            buffer.open(QIODevice::ReadOnly);
            shown = readBoundedImage(&buffer, thumbnail());
        } else {
            shown = readBoundedImageFile(file, thumbnail());
        }
        QCOMPARE(shown, std::nullopt);
        // The failed reader is gone: none of this process's children holds the balloon's memory.
        QVERIFY(childrenResidentBytes() < 200 * kMb);

        PictureReaders::instance().setLimits({});
        const QString next = write(QStringLiteral("next.png"), png(QColor(20, 40, 230)));
        const std::optional<QImage> picture = readBoundedImageFile(next, thumbnail());
        QVERIFY(picture);
        QCOMPARE(picture->size(), QSize(96, 96));
        QCOMPARE(picture->pixelColor(48, 48), QColor(20, 40, 230));
    }

    // A reader that a crowded machine keeps waiting for a processor is not cut off by the time
    // limit: it is bound to one processor beside four threads of this process that keep that
    // processor busy, so its 500 ms of work take seconds, well past a 1.5 s limit.
    void aReaderKeptFromTheProcessorIsNotCutOff()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        QCOMPARE(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int cpu = 0;
        while (!CPU_ISSET(cpu, &allowed))
            ++cpu;
        std::atomic<bool> busy = true;
        std::vector<std::thread> crowd;
        for (int i = 0; i < 4; ++i) {
            crowd.emplace_back([&busy, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof one, &one);
                while (busy.load(std::memory_order_relaxed)) {
                }
            });
        }
        qputenv("QUILLORA_TEST_READER_CROWDED_CPU", QByteArray::number(cpu));
        PictureReaders::Limits limits;
        limits.timeLimit = std::chrono::milliseconds(1500);
        PictureReaders::instance().setLimits(limits);

        const QString file = write(QStringLiteral("crowded.png"), png(QColor(200, 30, 30)));
        const auto from = std::chrono::steady_clock::now();
        const std::optional<QImage> picture = readBoundedImageFile(file, thumbnail());
        const auto took = std::chrono::steady_clock::now() - from;
        busy = false;
        for (std::thread &thread : crowd)
            thread.join();
        qunsetenv("QUILLORA_TEST_READER_CROWDED_CPU");

        const qint64 tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
        qInfo("read in %lld ms", tookMs);
        QVERIFY(picture);
        QCOMPARE(picture->pixelColor(48, 48), QColor(200, 30, 30));
        // The reader really was kept waiting past its limit.
        QVERIFY2(took > limits.timeLimit,
            qPrintable(QStringLiteral("read in %1 ms").arg(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())));
    }

    // Two readers taking ever more memory at once: together they never hold much more than the one
    // total (each alone would be let grow to it), and both give the placeholder.
    void readersAtWorkShareOneMemoryTotal()
    {
        PictureReaders::Limits limits;
        limits.totalResidentBytes = 256 * kMb;
        PictureReaders::instance().setLimits(limits);
        const QString first = write(QStringLiteral("one.png"), QByteArray("BALLOON") + QByteArray(4096, 'x'));
        const QString second = write(QStringLiteral("two.png"), QByteArray("BALLOON") + QByteArray(4096, 'y'));
        QFuture<bool> one = QtConcurrent::run([&] { return readBoundedImageFile(first, thumbnail()).has_value(); });
        QFuture<bool> two = QtConcurrent::run([&] { return readBoundedImageFile(second, thumbnail()).has_value(); });
        qint64 peak = 0;
        while (!one.isFinished() || !two.isFinished()) {
            peak = std::max(peak, childrenResidentBytes());
            QTest::qWait(5);
        }
        QVERIFY(!one.result());
        QVERIFY(!two.result());
        qInfo("the readers held %lld MB together at most", peak / kMb);
        // Each grown to the total alone would make twice the total.
        QVERIFY2(peak < 256 * kMb * 3 / 2, qPrintable(QStringLiteral("%1 MB").arg(peak / kMb)));
    }

    // Under memory pressure the system ends the process it scores highest: a reader at work is
    // marked with the most a process may add to its score and scores above this process, whose
    // own mark it leaves as it was; ended there, as the system would, it costs only its picture.
    void aReaderAtWorkIsTheFirstToGoUnderMemoryPressure()
    {
        const qint64 ownMark = procNumber(QStringLiteral("/proc/self"), "oom_score_adj");
        PictureReaders::Limits limits;
        limits.timeLimit = std::chrono::minutes(10); // ended by the test, not by its time
        PictureReaders::instance().setLimits(limits);
        const QString file = write(QStringLiteral("slow.png"), QByteArray("HANG") + QByteArray(4096, 'x'));
        QFuture<bool> read = QtConcurrent::run([&] { return readBoundedImageFile(file, thumbnail()).has_value(); });
        // Whatever the checks find, the held reader is ended before the test goes on.
        const auto end = qScopeGuard([&] {
            if (!read.isFinished())
                for (const QString &dir : childProcesses())
                    ::kill(pid_t(QFileInfo(dir).fileName().toLongLong()), SIGKILL);
            read.waitForFinished();
        });
        // The reader marks itself as it starts (a look through /proc is slow under the sanitizers:
        // the wait is counted on the clock, not in looks).
        QString reader;
        bool marked = false;
        for (QDeadlineTimer deadline(20000); !marked && !deadline.hasExpired(); QTest::qWait(20)) {
            reader = childProcesses().value(0);
            marked = procNumber(reader, "oom_score_adj") == 1000;
        }
        QVERIFY2(marked, qPrintable(QStringLiteral("the reader's mark: %1").arg(procNumber(reader, "oom_score_adj"))));
        QVERIFY(!read.isFinished());
        QCOMPARE(procNumber(QStringLiteral("/proc/self"), "oom_score_adj"), ownMark);
        const qint64 readerScore = procNumber(reader, "oom_score");
        const qint64 ownScore = procNumber(QStringLiteral("/proc/self"), "oom_score");
        QVERIFY2(readerScore > ownScore, qPrintable(QStringLiteral("the reader scores %1, this process %2").arg(readerScore).arg(ownScore)));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("ended without an answer: signal 9")));
        QCOMPARE(::kill(pid_t(QFileInfo(reader).fileName().toLongLong()), SIGKILL), 0);
        QVERIFY(!read.result());
        const std::optional<QImage> next = readBoundedImageFile(write(QStringLiteral("next.png"), png(Qt::blue)), thumbnail());
        QVERIFY(next);
        QCOMPARE(next->pixelColor(48, 48), QColor(Qt::blue));
    }

    void aReaderServesTheNextPicturesAndEndsAfterIdling()
    {
        PictureReaders::Limits limits;
        limits.idleTime = std::chrono::milliseconds(300);
        PictureReaders::instance().setLimits(limits);
        QCOMPARE(PictureReaders::instance().running(), 0);
        for (int i = 0; i < 5; ++i) {
            const QString file = write(QStringLiteral("p%1.png").arg(i), png(QColor(i * 40, 100, 100)));
            const std::optional<QImage> picture = readBoundedImageFile(file, thumbnail());
            QVERIFY(picture);
            QCOMPARE(picture->pixelColor(10, 10), QColor(i * 40, 100, 100));
        }
        QCOMPARE(PictureReaders::instance().running(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(PictureReaders::instance().running(), 0, 60000);
    }

    // A reader that keeps what its picture took (a decoder that never gives its memory back) is not
    // kept for the next picture, which would be charged for it: two such pictures in one reader are
    // over the total, each in its own is not.
    void memoryALastPictureLeftIsNotChargedToTheNext()
    {
        PictureReaders::Limits limits;
        limits.totalResidentBytes = 256 * kMb;
        PictureReaders::instance().setLimits(limits);
        for (int i = 0; i < 2; ++i) {
            const QColor colour(i * 100, 80, 160);
            const QString file = write(QStringLiteral("held%1.png").arg(i), quillora::test::withTextFirst(png(colour), "HOLD", "kept"));
            const std::optional<QImage> picture = readBoundedImageFile(file, thumbnail());
            QVERIFY2(picture, qPrintable(QStringLiteral("picture %1 was not read").arg(i)));
            QCOMPARE(picture->pixelColor(48, 48), colour);
        }
        QCOMPARE(PictureReaders::instance().running(), 0);
    }

    // A reader at work when the program or the limits change is not kept after its answer: the
    // next picture is read by a reader of the program and limits asked for.
    void aReaderAtWorkThroughAChangeIsNotKept()
    {
        const QString gate = m_dir->file(QStringLiteral("gate"));
        qputenv("QUILLORA_READER_GATE", QFile::encodeName(gate));
        const QString file = write(QStringLiteral("held.png"), quillora::test::withTextFirst(png(Qt::green), "WAIT", "held"));
        QFuture<bool> read = QtConcurrent::run([file] { return readBoundedImageFile(file, thumbnail()).has_value(); });
        const auto release = qScopeGuard([&] {
            QFile(gate).open(QIODevice::WriteOnly);
            read.waitForFinished();
            qunsetenv("QUILLORA_READER_GATE");
        });
        QTRY_COMPARE(PictureReaders::instance().running(), 1);
        PictureReaders::instance().setLimits(PictureReaders::instance().limits());
        QVERIFY(!read.isFinished());
        QVERIFY(QFile(gate).open(QIODevice::WriteOnly));
        QVERIFY(read.result());
        QCOMPARE(PictureReaders::instance().running(), 0);
    }

    // Files named as a photo the app offers (jpg, jpeg, png, webp): the reader decodes what their
    // bytes hold only when that is one of these formats. Any other is the placeholder and a line in
    // the reader's log, asked for as a file, as bytes or for its size, and the reader opens no other
    // file on its behalf (a marker file that the picture names is watched for any opening).
    void onlyTheOfferedFormatsAreDecoded_data()
    {
        QTest::addColumn<QString>("name");
        // "@MARKER@" stands for the marker file's path.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        const QByteArray svgHead = R"(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink")"
                                   R"( width="40" height="40" viewBox="0 0 40 40">)";
        QTest::newRow("SVG") << "drawing.jpg" << svgHead + R"(<circle cx="20" cy="20" r="16" fill="#1428e6"/></svg>)" << false;
        QTest::newRow("SVG naming a file by its path")
            << "poster.png" << svgHead + R"(<image width="40" height="40" xlink:href="@MARKER@"/></svg>)" << false;
        QTest::newRow("SVG naming a file by its URL")
            << "poster.webp" << svgHead + R"(<image width="40" height="40" href="file://@MARKER@"/></svg>)" << false;
        QTest::newRow("GIF") << "anim.jpg" << quillora::test::craftedGif(QSize(24, 16)) << false;
        QTest::newRow("TIFF") << "scan.png" << encoded("tiff") << false;
        QTest::newRow("BMP") << "shot.jpeg" << encoded("bmp") << false;
        QTest::newRow("ICO") << "icon.webp" << encoded("ico") << false;
        QTest::newRow("XPM") << "sketch.jpg" << encoded("xpm") << false;
        QTest::newRow("XBM") << "mask.png" << encoded("xbm") << false;
        QTest::newRow("PPM") << "frame.jpg" << encoded("ppm") << false;
        // Offered formats under each other's names are read by what they hold.
        QTest::newRow("PNG named .jpg") << "photo.jpg" << encoded("png") << true;
        QTest::newRow("JPEG named .png") << "photo.png" << encoded("jpg") << true;
        QTest::newRow("WebP named .jpeg") << "photo.jpeg" << encoded("webp") << true;
    }

    void onlyTheOfferedFormatsAreDecoded()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        QVERIFY2(!bytes.isEmpty(), "the picture could not be made here");
        const QString marker = write(QStringLiteral("marker.png"), png(Qt::red, QSize(40, 40)));
        bytes.replace("@MARKER@", QFile::encodeName(marker));
        const QString file = write(name, bytes);
        QBuffer asBytes(&bytes);
        QVERIFY(asBytes.open(QIODevice::ReadOnly));
        FileWatch watch(marker);
        QVERIFY(watch.watching());

        CaughtErrors errors(m_dir->file(QStringLiteral("errors.txt")));
        // The app's own reader, started afresh: it writes its lines where they are caught.
        PictureReaders::instance().setProgram({});
        const std::optional<QImage> fromFile = readBoundedImageFile(file, thumbnail());
        const std::optional<QImage> fromBytes = readBoundedImage(&asBytes, thumbnail());
        const std::optional<QSize> size = boundedImageSize(file);
        PictureReaders::instance().setProgram({});
        const QByteArray said = errors.take();

        QVERIFY2(!watch.touched(), "the marker file was opened");
        if (shown) {
            QVERIFY(fromFile && fromBytes);
            // The colour it was written in (a JPEG's a little off).
            const QColor middle = fromFile->pixelColor(48, 48);
            QVERIFY2(qAbs(middle.red() - 20) + qAbs(middle.green() - 40) + qAbs(middle.blue() - 230) < 24, qPrintable(middle.name()));
            QCOMPARE(size, QSize(24, 16));
            return;
        }
        QCOMPARE(fromFile, std::nullopt);
        QCOMPARE(fromBytes, std::nullopt);
        QCOMPARE(size, std::nullopt);
        QVERIFY2(said.count("Picture refused: its content is no JPEG, PNG or WebP") == 3, said.constData());
    }

    // What a reader hands back is only what was asked for, and nothing readable gives none.
    void sizesAndRefusals()
    {
        const QString wide = write(QStringLiteral("wide.png"), png(Qt::red, QSize(400, 100)));
        QCOMPARE(boundedImageSize(wide), QSize(400, 100));
        const std::optional<QImage> inside = readBoundedImageFile(wide, {.box = QSize(200, 200), .fit = ImageFit::Inside});
        QVERIFY(inside);
        QCOMPARE(inside->size(), QSize(200, 50));
        // Handed back at 200 x 50 x 4 bytes: a bound one byte short refuses it.
        QCOMPARE(readBoundedImageFile(wide, {.box = QSize(200, 200), .fit = ImageFit::Inside, .maxBytes = 200 * 50 * 4 - 1}),
            std::nullopt);
        const QString text = write(QStringLiteral("text.png"), QByteArray("not a picture"));
        QCOMPARE(boundedImageSize(text), std::nullopt);
        QCOMPARE(readBoundedImageFile(text, thumbnail()), std::nullopt);
        QCOMPARE(readBoundedImageFile(m_dir->file(QStringLiteral("missing.png")), thumbnail()), std::nullopt);
        // A program that is not there: none, and a line.
        PictureReaders::instance().setProgram(m_dir->file(QStringLiteral("no-reader")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Picture reader not started")));
        QCOMPARE(readBoundedImageFile(wide, thumbnail()), std::nullopt);
    }
};

QTEST_MAIN(TestPictureReaders)
#include "tst_picture_readers.moc"

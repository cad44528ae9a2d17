#include "reader_service.h"

#include "picture_decoding.h"
#include "utils/ui/picture_reader_protocol.h"

#include <QBuffer>
#include <QFile>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace picture_reader {

namespace {

bool readExactly(int socket, char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t got = ::recv(socket, data, size_t(size), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= got;
    }
    return true;
}

bool writeExactly(int socket, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t sent = ::send(socket, data, size_t(size), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        data += sent;
        size -= sent;
    }
    return true;
}

bool answer(int socket, const Reply &reply, const QImage *image = nullptr)
{
    if (!writeExactly(socket, reinterpret_cast<const char *>(&reply), sizeof reply))
        return false;
    return !image || writeExactly(socket, reinterpret_cast<const char *>(image->constBits()), image->sizeInBytes());
}

qint64 addressSpaceBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

// The file a request names, opened only when it is a regular file.
bool openRegular(QFile &file)
{
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    return file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
}

} // namespace

void limitThisProcess(qint64 capBytes)
{
    // Under memory pressure the system ends the task it scores highest; the most a process may
    // add to its own score (raising it needs no privilege) puts every reader before the app, so
    // a reader, at work or idle, goes first, and the app and the student's open form stay.
    QFile score(QStringLiteral("/proc/self/oom_score_adj"));
    if (!score.open(QIODevice::WriteOnly) || score.write("1000") != 4 || !score.flush())
        qWarning("Picture reader: cannot mark itself first to go under memory pressure");
    score.close();
    mallopt(M_ARENA_MAX, 1);
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    const qint64 now = addressSpaceBytes();
    if (now > 0 && capBytes > 0) {
        // Counted from here: the pictures, and the stack of the one worker thread when it starts.
        // The app's watch on the resident memory ends a reader that grows page by page past the
        // cap; this limit, a little above it, refuses at once an allocation no shown picture
        // needs. The room between them lets the watch be the one that ends a reader that grows:
        // a decoder refused an allocation midway may hand back a half-drawn picture (an SVG
        // without its embedded pictures) that looks genuine.
        constexpr qint64 kRoom = 256LL * 1024 * 1024;
        const rlim_t limit = rlim_t(now + capBytes + kRoom);
        const rlimit both{limit, limit};
        setrlimit(RLIMIT_AS, &both);
    }
}

int serve(int socket, qint64 budget, const std::function<void(const QByteArray &head)> &beforeDecoding)
{
    for (;;) {
        Request request;
        if (!readExactly(socket, reinterpret_cast<char *>(&request), sizeof request))
            return 0; // the app closed its end: nothing more to read
        if (request.magic != kMagic || request.payloadBytes < 0 || request.payloadBytes > budget
            || (request.ask != Ask::ReadBytes && request.payloadBytes > kMaxPathBytes))
            return 1;
        QByteArray payload(request.payloadBytes, Qt::Uninitialized);
        if (!readExactly(socket, payload.data(), payload.size()))
            return 0;

        QBuffer buffer;
        QFile file;
        QIODevice *device = &buffer;
        if (request.ask == Ask::ReadBytes) {
            buffer.setData(payload);
            buffer.open(QIODevice::ReadOnly);
        } else {
            file.setFileName(QFile::decodeName(payload));
            if (!openRegular(file)) {
                if (!answer(socket, Reply{.answer = Answer::None}))
                    return 0;
                continue;
            }
            device = &file;
        }
        if (beforeDecoding) {
            beforeDecoding(device->peek(64));
        }

        Reply reply;
        std::optional<QImage> image;
        if (request.ask == Ask::SizeOfFile) {
            if (const std::optional<QSize> size = picture_decoding::shownSize(device)) {
                reply.answer = Answer::Size;
                reply.width = size->width();
                reply.height = size->height();
            }
        } else {
            const BoundedImageRequest asked{.box = QSize(request.boxWidth, request.boxHeight),
                .fit = request.cover ? ImageFit::Cover : ImageFit::Inside,
                .maxBytes = request.maxBytes};
            image = picture_decoding::decode(device, asked, budget);
            if (image) {
                reply.answer = Answer::Picture;
                reply.width = image->width();
                reply.height = image->height();
                reply.format = quint32(image->format());
            }
        }
        payload = QByteArray();
        buffer.close();
        file.close();
        // What the decoding took goes back to the system before the answer (only the pixels shown
        // are left): the app gives this reader its next picture as soon as the answer is in, and
        // watches its memory from then on.
        malloc_trim(0);
        if (!answer(socket, reply, image ? &*image : nullptr))
            return 0;
        image.reset();
        malloc_trim(0);
    }
}

} // namespace picture_reader

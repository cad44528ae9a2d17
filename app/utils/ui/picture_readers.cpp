#include "utils/ui/picture_readers.h"

#include "utils/ui/picture_reader_protocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QLoggingCategory>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

Q_LOGGING_CATEGORY(lcPictureReaders, "quillora.images")

using Clock = std::chrono::steady_clock;

namespace {
namespace picture_readers {

// How often a reader at work is looked at (its memory, its time) while the app waits for it.
constexpr std::chrono::milliseconds kWatchEvery(20);

QString defaultProgram()
{
    // Beside the running executable, as the app's other helper programs; without an application
    // object (a benchmark), beside the executable the system names.
    QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                               : QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath();
    return QDir(dir).filePath(QStringLiteral("quillora-image-reader"));
}

qint64 residentBytes(pid_t pid)
{
    // The second number of statm: resident pages.
    QFile statm(QStringLiteral("/proc/%1/statm").arg(pid));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

// How long the reader's main thread, where it decodes, has waited for a processor while it could
// run (the second number of its schedstat, in nanoseconds); 0 where the system does not count it.
std::chrono::nanoseconds waitedToRun(pid_t pid)
{
    QFile schedstat(QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!schedstat.open(QIODevice::ReadOnly))
        return std::chrono::nanoseconds(0);
    const QList<QByteArray> fields = schedstat.readAll().trimmed().split(' ');
    return std::chrono::nanoseconds(fields.value(1).toLongLong());
}

QString howItEnded(int status)
{
    if (WIFSIGNALED(status))
        return QStringLiteral("signal %1").arg(WTERMSIG(status));
    if (WIFEXITED(status))
        return QStringLiteral("exit code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("status %1").arg(status);
}

} // namespace picture_readers
} // namespace

struct PictureReaders::Reader {
    pid_t pid = -1;
    int socket = -1;
    bool busy = false;
    qint64 resident = 0;
    int generation = 0;
    Clock::time_point lastUsed;
};

// What a request sends after its header: a path, or the bytes of a device.
struct PictureReaders::Payload {
    picture_reader::Ask ask = picture_reader::Ask::ReadFile;
    QByteArray path;
    QIODevice *device = nullptr;
    qint64 deviceBytes = 0;
};

// One exchange with a leased reader: every wait on its socket is cut into short slices, between
// which the reader's memory and time are looked at. A reader found over either is killed there.
//
// The reader's time is the time since the exchange began less the time the reader waited for a
// processor: on a crowded machine (or a phone busy elsewhere) a photo takes longer to decode
// without its reader being at fault, while a reader that spins or sleeps without answering uses
// up its time as before.
class PictureReaders::Session {
public:
    Session(PictureReaders &owner, std::shared_ptr<Reader> reader, const Limits &limits)
        : m_owner(owner), m_reader(std::move(reader)), m_limits(limits), m_started(Clock::now()),
          m_waitedBefore(picture_readers::waitedToRun(m_reader->pid))
    {
    }

    ~Session() { m_owner.giveBack(m_reader, m_healthy); }

    bool send(const char *data, qint64 size)
    {
        while (size > 0) {
            if (!wait(POLLOUT))
                return false;
            const ssize_t sent = ::send(m_reader->socket, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (sent <= 0)
                return ended();
            data += sent;
            size -= sent;
        }
        return true;
    }

    bool receive(char *data, qint64 size)
    {
        while (size > 0) {
            if (!wait(POLLIN))
                return false;
            const ssize_t got = ::recv(m_reader->socket, data, size_t(size), MSG_DONTWAIT);
            if (got < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (got <= 0)
                return ended();
            data += got;
            size -= got;
        }
        return true;
    }

    // The reader answered what it cannot have been asked: it is not used again.
    void distrust(const char *why)
    {
        qCWarning(lcPictureReaders) << "Picture reader answered nonsense:" << why;
        stop();
    }

private:
    // Waits until the socket is ready for `events`, watching the reader meanwhile.
    bool wait(short events)
    {
        for (;;) {
            if (m_owner.overMemory(*m_reader, m_limits)) {
                qCWarning(lcPictureReaders).noquote() << QStringLiteral("Picture reader stopped: over its memory (%1 MB resident)")
                                                             .arg(m_reader->resident / (1024 * 1024));
                stop();
                return false;
            }
            const auto waited = picture_readers::waitedToRun(m_reader->pid) - m_waitedBefore;
            const auto used = Clock::now() - m_started - std::max(waited, std::chrono::nanoseconds(0));
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_limits.timeLimit - used);
            if (left.count() <= 0) {
                qCWarning(lcPictureReaders).noquote()
                    << QStringLiteral("Picture reader stopped: no answer within %1 ms").arg(m_limits.timeLimit.count());
                stop();
                return false;
            }
            pollfd watched{m_reader->socket, events, 0};
            const int ready = ::poll(&watched, 1, int(std::min(left, picture_readers::kWatchEvery).count()));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return ended();
        }
    }

    // The socket closed or failed: the reader is gone, or going.
    bool ended()
    {
        if (!m_healthy)
            return false;
        m_healthy = false;
        // Whatever it is doing, it is no longer of use; reaped so that it leaves no zombie.
        ::kill(m_reader->pid, SIGKILL);
        int status = 0;
        while (::waitpid(m_reader->pid, &status, 0) < 0 && errno == EINTR) {
        }
        qCWarning(lcPictureReaders).noquote() << "Picture reader ended without an answer:" << picture_readers::howItEnded(status);
        m_reader->pid = -1;
        return false;
    }

    void stop()
    {
        m_healthy = false;
        ::kill(m_reader->pid, SIGKILL);
        while (::waitpid(m_reader->pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_reader->pid = -1;
    }

    PictureReaders &m_owner;
    std::shared_ptr<Reader> m_reader;
    const Limits m_limits;
    const Clock::time_point m_started;
    const std::chrono::nanoseconds m_waitedBefore;
    bool m_healthy = true;
};

PictureReaders &PictureReaders::instance()
{
    // Never destroyed: a worker thread may still be reading a picture while the process ends. The
    // readers end with it, as their socket closes.
    static PictureReaders *readers = new PictureReaders;
    return *readers;
}

PictureReaders::PictureReaders() : m_housekeeper([this] { keepHouse(); }) {}

void PictureReaders::setProgram(const QString &program)
{
    {
        std::lock_guard lock(m_mutex);
        m_program = program;
        ++m_generation;
    }
    endIdle(true);
}

void PictureReaders::setLimits(const Limits &limits)
{
    {
        std::lock_guard lock(m_mutex);
        m_limits = limits;
        ++m_generation;
    }
    endIdle(true);
    m_changed.notify_all();
}

PictureReaders::Limits PictureReaders::limits() const
{
    std::lock_guard lock(m_mutex);
    return m_limits;
}

int PictureReaders::running() const
{
    std::lock_guard lock(m_mutex);
    return int(m_readers.size());
}

std::shared_ptr<PictureReaders::Reader> PictureReaders::start(const Limits &limits)
{
    const QByteArray program = QFile::encodeName(m_program.isEmpty() ? picture_readers::defaultProgram() : m_program);
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        qCWarning(lcPictureReaders) << "Picture reader not started: no socket," << std::strerror(errno);
        return nullptr;
    }
    // The reader's end becomes its standard input (dup2 drops close-on-exec there).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    const QByteArray cap = QByteArray::number(limits.totalResidentBytes);
    const QByteArray capOption = "--memory-bytes";
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>(capOption.constData()),
        const_cast<char *>(cap.constData()), nullptr};
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, program.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        qCWarning(lcPictureReaders).noquote() << "Picture reader not started:" << QString::fromLocal8Bit(program) << std::strerror(failed);
        return nullptr;
    }
    auto reader = std::make_shared<Reader>();
    reader->pid = pid;
    reader->socket = ends[0];
    reader->generation = m_generation;
    reader->lastUsed = Clock::now();
    return reader;
}

std::shared_ptr<PictureReaders::Reader> PictureReaders::lease(Limits &limits)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        limits = m_limits;
        for (const std::shared_ptr<Reader> &reader : m_readers) {
            if (!reader->busy) {
                reader->busy = true;
                return reader;
            }
        }
        if (int(m_readers.size()) < m_limits.maxReaders) {
            std::shared_ptr<Reader> reader = start(m_limits);
            if (!reader)
                return nullptr;
            reader->busy = true;
            m_readers.push_back(reader);
            return reader;
        }
        m_changed.wait(lock);
    }
}

void PictureReaders::giveBack(const std::shared_ptr<Reader> &reader, bool healthy)
{
    // What the reader holds once it has answered would be charged to its next picture, which its
    // watch could then end for memory it never took: a reader that did not give back what its last
    // picture took is ended, and the next picture gets a fresh one.
    const qint64 left = healthy ? picture_readers::residentBytes(reader->pid) : 0;
    {
        std::lock_guard lock(m_mutex);
        if (healthy && (left > m_limits.keptResidentBytes || reader->generation != m_generation))
            healthy = false;
        if (healthy) {
            reader->busy = false;
            reader->resident = 0;
            reader->lastUsed = Clock::now();
        } else {
            if (reader->pid > 0) {
                ::kill(reader->pid, SIGKILL);
                ::waitpid(reader->pid, nullptr, 0);
            }
            ::close(reader->socket);
            std::erase(m_readers, reader);
        }
    }
    m_changed.notify_all();
}

bool PictureReaders::overMemory(Reader &reader, const Limits &limits)
{
    const qint64 resident = picture_readers::residentBytes(reader.pid);
    std::lock_guard lock(m_mutex);
    reader.resident = resident;
    if (resident > limits.totalResidentBytes)
        return true;
    qint64 total = 0;
    qint64 largest = 0;
    for (const std::shared_ptr<Reader> &other : m_readers) {
        total += other->resident;
        if (other->busy)
            largest = std::max(largest, other->resident);
    }
    // Together over the cap: the largest one gives way (each reader's own watch asks this).
    return total > limits.totalResidentBytes && resident >= largest;
}

void PictureReaders::endIdle(bool all)
{
    std::vector<std::shared_ptr<Reader>> ending;
    {
        std::lock_guard lock(m_mutex);
        const Clock::time_point now = Clock::now();
        for (auto it = m_readers.begin(); it != m_readers.end();) {
            if (!(*it)->busy && (all || now - (*it)->lastUsed >= m_limits.idleTime)) {
                ending.push_back(*it);
                it = m_readers.erase(it);
            } else {
                ++it;
            }
        }
    }
    // An idle reader waits for its next request: killing it loses nothing.
    for (const std::shared_ptr<Reader> &reader : ending) {
        ::kill(reader->pid, SIGKILL);
        ::waitpid(reader->pid, nullptr, 0);
        ::close(reader->socket);
    }
    if (!ending.empty())
        m_changed.notify_all();
}

void PictureReaders::keepHouse()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait_for(lock, m_limits.idleTime / 2 + std::chrono::milliseconds(1));
        lock.unlock();
        endIdle(false);
        lock.lock();
    }
}

std::optional<QImage> PictureReaders::readPicture(const Payload &payload, const BoundedImageRequest &request, std::optional<QSize> *shownSize)
{
    Limits limits;
    std::shared_ptr<Reader> reader = lease(limits);
    if (!reader)
        return std::nullopt;
    Session session(*this, reader, limits);

    picture_reader::Request ask;
    ask.ask = payload.ask;
    ask.boxWidth = request.box.width();
    ask.boxHeight = request.box.height();
    ask.cover = request.fit == ImageFit::Cover ? 1 : 0;
    ask.maxBytes = request.maxBytes;
    ask.payloadBytes = payload.device ? payload.deviceBytes : payload.path.size();
    if (!session.send(reinterpret_cast<const char *>(&ask), sizeof ask))
        return std::nullopt;
    if (payload.device) {
        QByteArray chunk;
        for (qint64 left = payload.deviceBytes; left > 0;) {
            chunk = payload.device->read(std::min<qint64>(left, 64 * 1024));
            if (chunk.isEmpty()) {
                // The device gave less than it said: the reader still waits for the rest.
                session.distrust("the picture's bytes ran out");
                return std::nullopt;
            }
            if (!session.send(chunk.constData(), chunk.size()))
                return std::nullopt;
            left -= chunk.size();
        }
    } else if (!session.send(payload.path.constData(), payload.path.size())) {
        return std::nullopt;
    }

    picture_reader::Reply reply;
    if (!session.receive(reinterpret_cast<char *>(&reply), sizeof reply))
        return std::nullopt;
    if (reply.magic != picture_reader::kMagic) {
        session.distrust("no reply");
        return std::nullopt;
    }
    if (payload.ask == picture_reader::Ask::SizeOfFile) {
        if (shownSize && reply.answer == picture_reader::Answer::Size && reply.width > 0 && reply.height > 0)
            *shownSize = QSize(reply.width, reply.height);
        return std::nullopt;
    }
    if (reply.answer != picture_reader::Answer::Picture)
        return std::nullopt;
    // Only the pixels that were asked for are allocated here, whatever the reader says.
    const QSize size(reply.width, reply.height);
    const QSize box = request.box;
    const bool fits = box.isEmpty() ? true
                      : request.fit == ImageFit::Cover ? size == box
                                                       : size.width() <= box.width() && size.height() <= box.height();
    const auto format = QImage::Format(reply.format);
    if (size.isEmpty() || !fits || qint64(size.width()) * size.height() * 4 > request.maxBytes
        || (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)) {
        session.distrust("a picture that was not asked for");
        return std::nullopt;
    }
    QImage image(size, format);
    if (image.isNull() || image.bytesPerLine() != size.width() * 4) {
        session.distrust("a picture that cannot be held");
        return std::nullopt;
    }
    if (!session.receive(reinterpret_cast<char *>(image.bits()), image.sizeInBytes()))
        return std::nullopt;
    return image;
}

std::optional<QImage> PictureReaders::readFile(const QString &path, const BoundedImageRequest &request)
{
    Payload payload;
    payload.ask = picture_reader::Ask::ReadFile;
    payload.path = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (payload.path.size() > picture_reader::kMaxPathBytes)
        return std::nullopt;
    return readPicture(payload, request);
}

std::optional<QImage> PictureReaders::readDevice(QIODevice *device, const BoundedImageRequest &request)
{
    if (!device || !device->isOpen() || device->isSequential())
        return std::nullopt;
    Payload payload;
    payload.ask = picture_reader::Ask::ReadBytes;
    payload.device = device;
    const qint64 start = device->pos();
    payload.deviceBytes = device->size() - start;
    if (payload.deviceBytes <= 0)
        return std::nullopt;
    std::optional<QImage> image = readPicture(payload, request);
    device->seek(start);
    return image;
}

std::optional<QSize> PictureReaders::sizeOfFile(const QString &path)
{
    Payload payload;
    payload.ask = picture_reader::Ask::SizeOfFile;
    payload.path = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    if (payload.path.size() > picture_reader::kMaxPathBytes)
        return std::nullopt;
    std::optional<QSize> size;
    readPicture(payload, BoundedImageRequest{}, &size);
    return size;
}

#include "components/common/file_picker.h"

#include "components/kit/sheet_host.h"
#include "services/attachments/attachment_rules.h"
#include "utils/isolated_text.h"
#include "utils/localized_date_time_format.h"
#include "utils/ui/ui_texts.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMutex>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#include <algorithm>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace {

struct Candidate {
    QString name;
    bool isFolder = false;
    QCollatorSortKey key;
};

// The entry's kind with its link followed: a folder, a regular file, or something else (a pipe,
// a device, a dangling link), which the picker leaves out.
enum class EntryKind { Folder, File, Other };

EntryKind kindOf(const QByteArray &path, unsigned char direntType)
{
    if (direntType == DT_DIR)
        return EntryKind::Folder;
    if (direntType == DT_REG)
        return EntryKind::File;
    if (direntType != DT_LNK && direntType != DT_UNKNOWN)
        return EntryKind::Other;
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return EntryKind::Other;
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : S_ISREG(info.st_mode) ? EntryKind::File : EntryKind::Other;
}

bool hasExtension(const QString &name, const QStringList &extensions)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && extensions.contains(name.mid(dot + 1).toLower());
}

// The pictures the app can read and show (no reader for HEIC/HEIF is installed: such a file is
// offered only as a file, never as a picture).
const QStringList &readablePictures()
{
    static const QStringList pictures{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
    return pictures;
}

} // namespace

// Where a worker hands its rows: to the picker while it still wants them. The picker drops the
// receiver (under the lock) when it lists another folder or goes away, so no row is posted to a
// picker that is gone.
struct FilePickerState::Channel {
    QMutex mutex;
    FilePickerState *receiver = nullptr;
    quint64 generation = 0;

    bool post(const QList<FilePickerEntry> &rows, bool last)
    {
        QMutexLocker lock(&mutex);
        if (!receiver)
            return false;
        FilePickerState *picker = receiver;
        const quint64 gen = generation;
        // Queued to the picker: if it is deleted first, its pending calls go with it.
        QMetaObject::invokeMethod(picker, [picker, gen, rows, last] {
            if (!rows.isEmpty())
                picker->append(gen, rows);
            if (last)
                picker->finish(gen);
        }, Qt::QueuedConnection);
        return true;
    }
};

FilePickerState::FilePickerState(QObject *parent)
    : QAbstractListModel(parent)
    , m_dateLocale(ui_texts::texts().localeCode())
{
}

FilePickerState::~FilePickerState()
{
    cancelListing();
}

QCoro::Task<std::optional<QString>> FilePickerState::pick(QString source, QString title)
{
    // Every argument a named local: GCC 12 destroys a temporary inside a co_await twice.
    const QUrl page(kPageUrl);
    const QVariantMap properties{{QStringLiteral("source"), source}, {QStringLiteral("title"), title}};
    SheetOptions options;
    options.fullHeight = true;
    const QVariant picked = co_await SheetHost::instance()->open(page, properties, options);
    const QString path = picked.toUrl().isLocalFile() ? picked.toUrl().toLocalFile() : picked.toString();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

QString FilePickerState::startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QDir::cleanPath(pictures);
    return QDir::homePath();
}

QStringList FilePickerState::extensionsFor(const QString &source)
{
    if (source == QLatin1String("files"))
        return attachment_rules::allowedExtensions();
    if (source == QLatin1String("gallery")) {
        // The pictures an event can hold that can be shown.
        QStringList pictures = attachment_rules::allowedExtensions();
        pictures.removeIf([](const QString &extension) { return !readablePictures().contains(extension); });
        return pictures;
    }
    return readablePictures();
}

bool FilePickerState::isPictureName(const QString &fileName)
{
    return hasExtension(fileName, readablePictures());
}

void FilePickerState::listInParts(const QString &folder, const QStringList &extensions,
    const std::function<bool(QList<FilePickerEntry>)> &deliver)
{
    const QByteArray encoded = QFile::encodeName(QDir::cleanPath(folder));
    std::vector<Candidate> folders;
    std::vector<Candidate> files;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    if (DIR *dir = ::opendir(encoded.constData())) {
        while (const dirent *item = ::readdir(dir)) {
            if (item->d_name[0] == '.')
                continue; // hidden entries, "." and ".."
            const QString name = QFile::decodeName(item->d_name);
            // A file of another type is left out before anything is asked of it.
            const bool wanted = hasExtension(name, extensions);
            if (!wanted && item->d_type != DT_DIR && item->d_type != DT_LNK && item->d_type != DT_UNKNOWN)
                continue;
            const EntryKind kind = kindOf(encoded + '/' + item->d_name, item->d_type);
            if (kind == EntryKind::Folder)
                folders.push_back({name, true, collator.sortKey(name)});
            else if (kind == EntryKind::File && wanted)
                files.push_back({name, false, collator.sortKey(name)});
        }
        ::closedir(dir);
    }
    const auto byName = [](const Candidate &a, const Candidate &b) { return a.key.compare(b.key) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);

    const QDir base(QFile::decodeName(encoded));
    QList<FilePickerEntry> part;
    int partSize = kFirstRows;
    const auto flush = [&]() {
        const bool more = deliver(part);
        part.clear();
        partSize = kMoreRows;
        return more;
    };
    for (const Candidate &candidate : std::as_const(folders)) {
        part.append({candidate.name, base.filePath(candidate.name), true, 0, {}});
        if (part.size() >= partSize && !flush())
            return;
    }
    for (const Candidate &candidate : std::as_const(files)) {
        const QString path = base.filePath(candidate.name);
        struct stat info {};
        // Measured now, with its link followed; one that is no longer a regular file is left out.
        if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        const qint64 ms = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
        part.append({candidate.name, path, false, qint64(info.st_size), QDateTime::fromMSecsSinceEpoch(ms)});
        if (part.size() >= partSize && !flush())
            return;
    }
    deliver(part);
}

QList<FilePickerEntry> FilePickerState::list(const QString &folder, const QStringList &extensions)
{
    QList<FilePickerEntry> all;
    listInParts(folder, extensions, [&all](QList<FilePickerEntry> part) {
        all.append(part);
        return true;
    });
    return all;
}

void FilePickerState::setSource(const QString &source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
    if (!m_folder.isEmpty())
        load(m_folder);
}

bool FilePickerState::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

int FilePickerState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QString FilePickerState::detailOf(const FilePickerEntry &entry) const
{
    if (entry.isFolder)
        return {};
    // The line reads in the page's direction (its first mark), and the size and the date are each
    // isolated, so neither reorders the other: beside a Latin size an Arabic date would otherwise
    // break up, its day after its time.
    const QChar pageDirection = QLocale(m_dateLocale).textDirection() == Qt::RightToLeft ? QChar(0x200F) : QChar(0x200E);
    return pageDirection + isolatedText(formatAttachmentSize(entry.bytes)) + QStringLiteral(" · ")
        + isolatedText(LocalizedDateTimeFormat::formatDateTime(m_dateLocale, entry.modified));
}

QVariant FilePickerState::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const FilePickerEntry &entry = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return entry.name;
    case PathRole:
        return entry.path;
    case UrlRole:
        return QUrl::fromLocalFile(entry.path).toString();
    case IsFolderRole:
        return entry.isFolder;
    case IsPictureRole:
        return !entry.isFolder && isPictureName(entry.name);
    case DetailRole:
        return detailOf(entry);
    default:
        return {};
    }
}

QHash<int, QByteArray> FilePickerState::roleNames() const
{
    return {{NameRole, "name"}, {PathRole, "path"}, {UrlRole, "url"}, {IsFolderRole, "isFolder"},
        {IsPictureRole, "isPicture"}, {DetailRole, "detail"}};
}

void FilePickerState::start()
{
    load(startFolder());
}

void FilePickerState::openFolder(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return;
    const QString absolute = QDir::cleanPath(QDir(m_folder.isEmpty() ? QDir::homePath() : m_folder).absoluteFilePath(trimmed));
    if (!QFileInfo(absolute).isDir())
        return;
    load(absolute);
}

void FilePickerState::goUp()
{
    if (!canGoUp())
        return;
    QDir up(m_folder);
    up.cdUp();
    load(up.absolutePath());
}

void FilePickerState::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

void FilePickerState::cancelListing()
{
    if (!m_channel)
        return;
    QMutexLocker lock(&m_channel->mutex);
    m_channel->receiver = nullptr;
}

void FilePickerState::load(const QString &folder)
{
    cancelListing();
    const quint64 generation = ++m_generation;
    m_folder = folder;
    emit folderChanged();
    if (!m_rows.isEmpty()) {
        beginResetModel();
        m_rows.clear();
        endResetModel();
        emit countChanged();
    }
    setLoading(true);
    auto channel = std::make_shared<Channel>();
    channel->receiver = this;
    channel->generation = generation;
    m_channel = channel;
    const QStringList extensions = extensionsFor(m_source);
    QThreadPool::globalInstance()->start([channel, folder, extensions] {
        bool wanted = true;
        listInParts(folder, extensions, [&](QList<FilePickerEntry> part) {
            wanted = channel->post(part, false);
            return wanted;
        });
        if (wanted)
            channel->post({}, true);
    });
}

void FilePickerState::append(quint64 generation, const QList<FilePickerEntry> &rows)
{
    if (generation != m_generation)
        return;
    const int first = int(m_rows.size());
    beginInsertRows(QModelIndex(), first, first + int(rows.size()) - 1);
    m_rows.append(rows);
    endInsertRows();
    emit countChanged();
}

void FilePickerState::finish(quint64 generation)
{
    if (generation != m_generation)
        return;
    setLoading(false);
    emit listed();
}

/*
 * Feeds a picture picker with the sub-folders and pictures of one folder at a time. start,
 * openFolder and goUp each settle on a folder and hand it to load, which announces it at once,
 * scans it on a worker thread and then swaps in the finished rows. m_folder doubles as the token
 * for the newest request, so a scan that ends after the user has moved on is dropped.
 */
#include "pages/ai/gallery_picker.h"

#include "services/attachments/attachment_rules.h"
#include "utils/localized_date_time_format.h"
#include "utils/ui/ui_texts.h"

#include <QCoro/QCoroFuture>
#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

GalleryPickerState::GalleryPickerState(QObject *parent)
    : QObject(parent)
{
}

QString GalleryPickerState::startFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return QDir::cleanPath(pictures);
    return QDir::homePath();
}

bool GalleryPickerState::isPicture(const QString &fileName)
{
    // Only the last suffix counts and the content is not read: "IMG.JPG" gives "jpg" and is taken,
    // "photo.jpg.txt" gives "txt" and is not.
    static const QStringList extensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
        QStringLiteral("heic"), QStringLiteral("webp"), QStringLiteral("bmp"), QStringLiteral("gif")};
    return extensions.contains(QFileInfo(fileName).suffix().toLower());
}

QList<GalleryEntry> GalleryPickerState::list(const QString &folder)
{
    QList<GalleryEntry> folders;
    QList<GalleryEntry> pictures;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | QDir::Readable);
    for (const QFileInfo &info : infos) {
        if (info.isHidden())
            continue;
        GalleryEntry entry{info.fileName(), info.absoluteFilePath(), info.isDir(), info.isDir() ? 0 : info.size(), info.lastModified()};
        if (entry.isFolder)
            folders << entry;
        else if (isPicture(entry.name))
            pictures << entry;
    }
    // Numeric mode sorts "img2" before "img10". The collator is local because list runs on worker
    // threads, where two scans can overlap.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const auto byName = [&collator](const GalleryEntry &a, const GalleryEntry &b) { return collator.compare(a.name, b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(pictures.begin(), pictures.end(), byName);
    return folders + pictures;
}

bool GalleryPickerState::canGoUp() const
{
    return !m_folder.isEmpty() && !QDir(m_folder).isRoot();
}

void GalleryPickerState::start()
{
    // The coroutine runs on after its Task is dropped; load guards itself against the picker's
    // end.
    auto loading = load(startFolder());
}

void GalleryPickerState::openFolder(const QString &path)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return;
    // A relative path is resolved against the shown folder, an absolute one is kept: with
    // "/home/a/Pictures" shown, "../Docs" becomes "/home/a/Docs".
    const QString absolute = QDir::cleanPath(QDir(m_folder.isEmpty() ? QDir::homePath() : m_folder).absoluteFilePath(trimmed));
    if (!QFileInfo(absolute).isDir())
        return;
    auto loading = load(absolute);
}

void GalleryPickerState::goUp()
{
    if (!canGoUp())
        return;
    QDir up(m_folder);
    up.cdUp();
    auto loading = load(up.absolutePath());
}

void GalleryPickerState::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QCoro::Task<void> GalleryPickerState::load(QString folder)
{
    QPointer<GalleryPickerState> self(this);
    // Set before the first suspension, since the check after the scan compares against it.
    m_folder = folder;
    emit folderChanged();
    setLoading(true);
    // The future is named: GCC 12 destroys a lambda temporary twice when it sits in a co_await.
    QFuture<QList<GalleryEntry>> work = QtConcurrent::run([folder] { return list(folder); });
    const QList<GalleryEntry> found = co_await work;
    // If B is opened while A is still scanned, A's result stops here and loading stays true until
    // B's own load ends it. self is tested first because m_folder is gone with the picker.
    if (!self || folder != m_folder)
        co_return;
    const AppLocalizations &catalog = ui_texts::texts();
    QVariantList rows;
    rows.reserve(found.size());
    for (const GalleryEntry &entry : found) {
        QString detail;
        if (!entry.isFolder) {
            detail = formatAttachmentSize(entry.bytes) + QStringLiteral(" · ")
                + LocalizedDateTimeFormat::formatDateTime(catalog, entry.modified);
        }
        rows << QVariantMap{{QStringLiteral("name"), entry.name}, {QStringLiteral("path"), entry.path},
            {QStringLiteral("url"), QUrl::fromLocalFile(entry.path).toString()}, {QStringLiteral("isFolder"), entry.isFolder},
            {QStringLiteral("detail"), detail}};
    }
    m_entries = rows;
    // Rows go out before loading ends, so a listener on loadingChanged already finds the new ones.
    emit entriesChanged();
    setLoading(false);
}

#include "services/database/database_files.h"

#include "platform/clock/clock.h"
#include "services/database/sql.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

using quillora::platform::Clock;

namespace database_files {

namespace {

const QStringList &journalSuffixes()
{
    static const QStringList suffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};
    return suffixes;
}

// SQLite's primary result codes for "database disk image is malformed" and "file is not a
// database" (extended codes carry them in their low byte).
bool isDamage(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == 11 || code == 26);
}

[[noreturn]] void raise(const QSqlError &error, const QString &path)
{
    const std::string text = (QFileInfo(path).fileName() + QStringLiteral(": ") + error.text()).toStdString();
    if (isDamage(error))
        throw DatabaseDamagedError(text);
    throw DatabaseError(text);
}

[[noreturn]] void tooNew(const QString &path, int version)
{
    throw DatabaseTooNewError(
        QStringLiteral("%1: schema version %2 is newer than this app").arg(QFileInfo(path).fileName()).arg(version).toStdString());
}

// The files this process has opened with SQLite. Closing a descriptor of our own on such a file
// drops every POSIX lock the process holds on it, SQLite's own included; another program that
// then closes its connection to the file takes itself for the last one and deletes the write-ahead
// log under this process's open connections, with the writes in it. So a file's header is read
// with a descriptor of our own only before SQLite has opened it; later opens leave the checks to
// SQLite (the version check below reads it through the connection).
QString openedKey(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

QSet<QString> &openedFiles()
{
    static QSet<QString> files;
    return files;
}

QMutex &openedFilesMutex()
{
    static QMutex mutex;
    return mutex;
}

bool openedBefore(const QString &path)
{
    QMutexLocker lock(&openedFilesMutex());
    return openedFiles().contains(openedKey(path));
}

void markOpened(const QString &path)
{
    QMutexLocker lock(&openedFilesMutex());
    openedFiles().insert(openedKey(path));
}

} // namespace

Header readHeader(const QString &path)
{
    Header header;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return header;
    const QByteArray head = file.read(100);
    header.exists = !head.isEmpty();
    header.isSqlite = head.size() == 100 && head.startsWith(QByteArray("SQLite format 3\0", 16));
    if (header.isSqlite) {
        // Bytes 60-63: the user version, big-endian.
        const auto byte = [&head](int i) { return quint32(quint8(head.at(i))); };
        header.userVersion = int(byte(60) << 24 | byte(61) << 16 | byte(62) << 8 | byte(63));
    }
    return header;
}

QSqlDatabase open(const QString &path, const QString &name, int supportedVersion, bool verify)
{
    // SQLite cannot open a folder (or anything else that is no plain file) standing where the
    // file belongs, and nothing would ever make it one: it counts as a damaged file.
    if (const QFileInfo found(path); found.exists() && !found.isFile())
        throw DatabaseDamagedError((found.fileName() + QStringLiteral(": not a file")).toStdString());
    // The header is read before SQLite first touches the file, so a newer file gains not even a
    // journal.
    if (!openedBefore(path)) {
        const Header header = readHeader(path);
        if (header.exists && !header.isSqlite)
            throw DatabaseDamagedError((QFileInfo(path).fileName() + QStringLiteral(": not a database")).toStdString());
        if (header.userVersion > supportedVersion)
            tooNew(path, header.userVersion);
    }
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            const QSqlError error = db.lastError();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            raise(error, path);
        }
    }
    markOpened(path);
    QSqlDatabase db = QSqlDatabase::database(name, false);
    // Before any journal exists: SQLite gives its journal files the mode of the database file.
    restrictToOwner(path);
    try {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
            raise(query.lastError(), path);
        // A journal left by a newer version may hold a newer version than the header.
        const int version = query.value(0).toInt();
        query.finish();
        if (version > supportedVersion)
            tooNew(path, version);
        if (verify) {
            if (!query.exec(QStringLiteral("PRAGMA quick_check(1)")) || !query.next())
                raise(query.lastError(), path);
            const QString verdict = query.value(0).toString();
            query.finish();
            if (verdict != QLatin1String("ok"))
                throw DatabaseDamagedError((QFileInfo(path).fileName() + QStringLiteral(": ") + verdict.left(200)).toStdString());
        }
    } catch (...) {
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        throw;
    }
    return db;
}

std::optional<QString> moveAside(const QString &path, const QString &label)
{
    const QString base = path + QLatin1Char('.') + label + QLatin1Char('-')
        + Clock::instance().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // A folder in the file's place moves whole, with what it holds.
    const bool moved = QFileInfo(path).isDir() ? QDir().rename(path, target) : QFile::rename(path, target);
    if (!moved)
        return std::nullopt;
    // The journals go with it: left behind, SQLite would try to replay them into the new file.
    for (const QString &suffix : journalSuffixes()) {
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, target + suffix);
    }
    return QFileInfo(target).fileName();
}

void restrictToOwner(const QString &path)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QString &suffix : QStringList{QString()} + journalSuffixes()) {
        QFile file(path + suffix);
        if (file.exists())
            file.setPermissions(ownerOnly);
    }
}

} // namespace database_files

#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <optional>

namespace quillora::platform {

// The app's folders. Every file the app writes lives under one data folder, chosen with
// --data-dir (default: the platform's application data folder). The folders are made readable
// by their owner only (0700).
class Paths {
public:
    static void setDataDir(const QString &dir);
    static QString dataDir();

    static QString documentsDir();
    static QString databasesDir();
    static QString temporaryDir();
    // The shared store of an app group ("group.com.tolvane.quillora.diary").
    static QString appGroupDir(const QString &groupId);

    // Joins a single plain name (no separators, not "." or "..", no NUL) to root and returns the
    // path only when it stays inside root. Names that come from outside data go through here.
    static std::optional<QString> childPath(const QString &root, const QString &name);

    // Makes the folder and every missing folder above it readable by their owner only (0700);
    // true when the folder is there.
    static bool makeOwnerOnlyPath(const QString &path);
    // Opens the file for writing with mode: a file it creates is readable and writable by its
    // owner only (0600), and a file that was there is made so.
    static bool openOwnerOnly(QFile &file, QIODevice::OpenMode mode);
    // The same for a file written whole and then put in place (the mode is kept by the commit).
    static bool openOwnerOnly(QSaveFile &file);
    // True when the path (its link followed) is a regular file: a pipe, a device or a folder is
    // not, so a reader never opens something that blocks or never ends.
    static bool isRegularFile(const QString &path);

private:
    static QString ensured(const QString &path);
};

} // namespace quillora::platform

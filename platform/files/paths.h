#pragma once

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

private:
    static QString ensured(const QString &path);
};

} // namespace quillora::platform

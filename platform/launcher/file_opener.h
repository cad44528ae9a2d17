#pragma once

#include <QString>
#include <QStringList>
#include <memory>

namespace quillora::platform {

// Hands a local file to the system's viewer for its type.
class FileOpener {
public:
    struct Result {
        bool done = false;
        QString type;    // "done", "noAppToOpen", "fileNotFound", "error"
        QString message;
    };

    virtual ~FileOpener() = default;
    virtual Result open(const QString &path, const QString &mimeType) = 0;

    static FileOpener &instance();
    // Replaces the process-wide opener (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<FileOpener> opener);
};

// The desktop opener: the desktop's default application for the file (QDesktopServices).
class DesktopFileOpener final : public FileOpener {
public:
    Result open(const QString &path, const QString &mimeType) override;
};

// The fake for tests: records every file and answers `answer`.
class FakeFileOpener final : public FileOpener {
public:
    Result open(const QString &path, const QString &) override
    {
        opened << path;
        return answer;
    }
    Result answer{true, QStringLiteral("done"), QString()};
    QStringList opened;
};

} // namespace quillora::platform

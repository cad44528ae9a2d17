#pragma once

#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <string>

// Why a picked file could not be staged.
enum class AttachmentError { unsupportedType, tooLarge, limitReached, ioFailure };

// Why an attachment could not be opened: none, no local file and no cloud copy to fetch, or the
// cloud copy could not be fetched.
enum class AttachmentOpenFailure { none, noCopyAvailable, downloadFailed };

QString attachmentErrorName(AttachmentError error);

class AttachmentException : public std::exception {
public:
    explicit AttachmentException(AttachmentError error);
    AttachmentError error() const { return m_error; }
    // "AttachmentException(tooLarge)".
    QString toString() const;
    const char *what() const noexcept override { return m_text.c_str(); }

private:
    AttachmentError m_error;
    std::string m_text;
};

// A picked file copied into the staging folder, waiting for its event to be saved.
struct StagedAttachment {
    QString file;     // the staged copy
    QString fileName; // the name the student sees
    QString mimeType;
    qint64 sizeBytes = 0;

    friend bool operator==(const StagedAttachment &, const StagedAttachment &) = default;
};

struct AttachmentCommitResult {
    QStringList failed; // names of the files whose commit failed
};

struct AttachmentFileResult {
    std::optional<QString> file; // a local file ready to open
    AttachmentOpenFailure failure = AttachmentOpenFailure::none;
};

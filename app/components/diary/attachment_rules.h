#pragma once

#include <QString>
#include <QStringList>

// Which files may be attached to a diary event, what type a stored attachment gets and how its
// size is written. The attachments section and the attachment service both use them, so the same
// rules hold wherever a file enters the app.
namespace attachment_rules {

inline constexpr int kMaxAttachmentsPerEvent = 10;
inline constexpr qint64 kMaxAttachmentBytes = 10 * 1024 * 1024; // files must be smaller than this

// The accepted extensions, lower case, in the picker's filter order.
const QStringList &allowedExtensions();

} // namespace attachment_rules

// The text after the last "." of a name, lower-cased; empty when there is no dot or it ends the name.
QString attachmentExtensionOf(const QString &name);
// Whether the name's extension is one of the accepted ones.
bool isAllowedAttachment(const QString &name);
// Whether a stored attachment's relative path is a file of its own event's folder:
// "{eventRemoteId}/{file}", both plain names, the file with an accepted extension. Records from
// the cloud name only such files; no other file is fetched, opened or deleted for them.
bool isOwnAttachmentPath(const QString &eventRemoteId, const QString &relativePath);
// Whether a MIME type names an image ("image/" prefix, case-sensitive).
bool isImageAttachment(const QString &mimeType);
// The MIME type stored for a name's extension; "application/octet-stream" for any other.
QString attachmentMimeTypeFor(const QString &name);
// "512 B", "2 KB", "1.3 MB": bytes below 1024, whole kilobytes below 1,048,576, else megabytes with
// one decimal; halves round up.
QString formatAttachmentSize(qint64 bytes);

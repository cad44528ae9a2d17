/*
 * Judges attachments by their names alone and never looks at file contents. The extension helper
 * is the base: the acceptance check, the path check and the MIME lookup all go through it, so
 * upper and lower case count alike in each. No call depends on an earlier one. An extension added
 * to the accepted list also needs a branch in the MIME lookup, or its files are stored as a
 * generic byte stream.
 */
#include "components/diary/attachment_rules.h"

namespace attachment_rules {

const QStringList &allowedExtensions()
{
    static const QStringList list = {QStringLiteral("pdf"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
        QStringLiteral("png"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("webp")};
    return list;
}

} // namespace attachment_rules

QString attachmentExtensionOf(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // At least one character must follow the last dot: "scan.PDF" gives "pdf", "a.tar.gz" gives
    // "gz", and "notes." gives an empty string, which the accepted list does not contain.
    if (dot < 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toLower();
}

bool isAllowedAttachment(const QString &name)
{
    return attachment_rules::allowedExtensions().contains(attachmentExtensionOf(name));
}

bool isOwnAttachmentPath(const QString &eventRemoteId, const QString &relativePath)
{
    const auto plain = [](const QString &name) {
        return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
            && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
    };
    const QString prefix = eventRemoteId + QLatin1Char('/');
    // The folder of picked files waiting for their event ("_staging") is no event's folder.
    if (!plain(eventRemoteId) || eventRemoteId == QLatin1String("_staging") || !relativePath.startsWith(prefix))
        return false;
    // With the id "e1", "e1/a.pdf" leaves "a.pdf" and passes, while "e1/../a.pdf" leaves
    // "../a.pdf" and fails on the slash.
    const QString file = relativePath.mid(prefix.size());
    return plain(file) && isAllowedAttachment(file);
}

bool isImageAttachment(const QString &mimeType)
{
    return mimeType.startsWith(QLatin1String("image/"));
}

QString attachmentMimeTypeFor(const QString &name)
{
    const QString extension = attachmentExtensionOf(name);
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("heic") || extension == QLatin1String("heif"))
        return QStringLiteral("image/heic");
    if (extension == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("application/octet-stream");
}

QString formatAttachmentSize(qint64 bytes)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = 1024 * 1024;
    if (bytes < kKb)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < kMb) {
        // Whole kilobytes, a half rounding up: 1,048,575 bytes stay "1024 KB", below the megabyte.
        const qint64 kilobytes = (bytes + kKb / 2) / kKb;
        return QStringLiteral("%1 KB").arg(kilobytes);
    }
    // Tenths of a megabyte in integers, so that an exact half rounds up without float surprises.
    const qint64 tenths = (bytes * 10 + kMb / 2) / kMb;
    // 1,572,864 bytes give 15 tenths, printed as "1.5 MB"; exactly 10 MB gives 100 tenths, printed
    // as "10.0 MB".
    return QStringLiteral("%1.%2 MB").arg(tenths / 10).arg(tenths % 10);
}

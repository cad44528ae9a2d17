/*
 * Builds a small folder of sample files on disk and returns its path. Every call deletes the
 * previous folder first, then writes each file with real image data where its extension asks for
 * it, pads it to its listed size and sets a fixed modification time. The listing therefore comes
 * out the same on each run.
 */
#include "components/common/review/file_picker_review_fixture.h"

#include "platform/files/paths.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QDir>
#include <QFile>

using namespace quillora::platform;

FilePickerReviewFixture *FilePickerReviewFixture::create(QQmlEngine *, QJSEngine *)
{
    return new FilePickerReviewFixture();
}

QString FilePickerReviewFixture::folder() const
{
    struct File {
        QString name;
        qint64 bytes;
    };
    // The size is a minimum, counted in bytes: 2 * 1024 * 1024 + 300 * 1024 is 2,404,352. With 0
    // the PNG keeps just its encoded length.
    const QList<File> files = {
        {QStringLiteral("Appunti di storia.pdf"), 480},
        {QStringLiteral("ملاحظات الرياضيات.pdf"), 2 * 1024 * 1024 + 300 * 1024},
        {QStringLiteral("数学ノート.pdf"), 36 * 1024},
        {QStringLiteral("Verifica di fisica.jpg"), 820 * 1024},
        {QStringLiteral("Poster.png"), 0},
    };
    QDir root(Paths::temporaryDir());
    const QString name = QStringLiteral("file_picker_review");
    QDir(root.filePath(name)).removeRecursively();
    root.mkpath(name);
    const QDir dir(root.filePath(name));
    dir.mkpath(QStringLiteral("Scuola"));
    const QDateTime changed(QDate(2026, 12, 15), QTime(15, 29));
    for (const File &file : files) {
        QFile out(dir.filePath(file.name));
        if (!out.open(QIODevice::WriteOnly))
            continue;
        // A picture is a real one (its thumbnail decodes), padded to its size after its end.
        QByteArray bytes;
        if (file.name.endsWith(QLatin1String(".jpg"))) {
            QImage picture(96, 72, QImage::Format_RGB32);
            picture.fill(QColor(0x9C, 0xC3, 0xE6));
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "JPEG");
        }
        // A one-colour picture as image tools write it: a 1-bit palette PNG.
        if (file.name.endsWith(QLatin1String(".png"))) {
            QImage picture(200, 200, QImage::Format_Mono);
            picture.setColorTable({qRgb(0xFF, 0xA5, 0x00), qRgb(0, 0, 0)});
            // Fills with palette index 0, the orange entry, not with black.
            picture.fill(0);
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            picture.save(&buffer, "PNG");
        }
        // qMax turns a negative difference into 0, so content already longer than the listed size
        // is left whole.
        bytes.append(QByteArray(qMax<qint64>(0, file.bytes - bytes.size()), '\0'));
        out.write(bytes);
        // Buffered bytes must reach the file before its time is set, as a later write would change
        // the modification time again.
        out.flush();
        out.setFileTime(changed, QFileDevice::FileModificationTime);
    }
    return dir.path();
}

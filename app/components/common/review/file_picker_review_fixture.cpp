#include "components/common/review/file_picker_review_fixture.h"

#include "platform/files/paths.h"

#include <QDateTime>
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
    const QList<File> files = {
        {QStringLiteral("Appunti di storia.pdf"), 480},
        {QStringLiteral("ملاحظات الرياضيات.pdf"), 2 * 1024 * 1024 + 300 * 1024},
        {QStringLiteral("数学ノート.pdf"), 36 * 1024},
        {QStringLiteral("Verifica di fisica.jpg"), 820 * 1024},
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
        out.write(QByteArray(file.bytes, '\0'));
        out.flush();
        out.setFileTime(changed, QFileDevice::FileModificationTime);
    }
    return dir.path();
}

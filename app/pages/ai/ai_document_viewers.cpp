#include "pages/ai/ai_document_viewers.h"

#include "components/common/file_picker.h"
#include "components/kit/sheet_host.h"
#include "pages/ai/camera_capture_page.h"
#include "pages/ai/image_cropper_page.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/ai/ai_chat_service.h"
#include "utils/ui/bounded_image.h"
#include "utils/ui/ui_texts.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <stdexcept>

using quillora::platform::Clock;
using quillora::platform::Paths;

namespace ai_pages {

namespace {

constexpr int kPickedImageLimit = 1920;

// The document pages take the document's data map as "documentData". They are opened by address:
// their header declares record types that clash with the app's own records in a unity build.
const QString kLearningPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/LearningPage.qml");
const QString kExercisePageUrl = QStringLiteral("qrc:/Quillora/pages/ai/ExercisePage.qml");
const QString kSummaryPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/SummaryPage.qml");

QCoro::Task<void> pushDocument(QString url, QVariantMap data)
{
    const QVariantMap properties{{QString::fromLatin1("documentData"), data}};
    co_await SheetHost::instance()->open(QUrl(url), properties, SheetOptions::fullScreenPage());
}

} // namespace

QString limitedPhoto(const QString &path)
{
    // Only a regular file is opened: a pipe behind the name would block the reader for good.
    if (!Paths::isRegularFile(path))
        return path;
    // The size as shown (a photo taken on its side is taller than it is stored).
    const std::optional<QSize> size = boundedImageSize(path);
    if (!size || (size->width() <= kPickedImageLimit && size->height() <= kPickedImageLimit))
        return path;
    const BoundedImageRequest request{.box = QSize(kPickedImageLimit, kPickedImageLimit), .fit = ImageFit::Inside};
    const std::optional<QImage> image = readBoundedImageFile(path, request);
    if (!image)
        throw std::runtime_error("the picture cannot be read within its memory budget");
    const QString target = QDir(Paths::temporaryDir()).filePath(QString::fromLatin1("%1_picked_%2.jpg")
        .arg(QFileInfo(path).completeBaseName()).arg(Clock::instance().nowMs()));
    QFile file(target);
    QImageWriter writer(&file, "jpg");
    writer.setQuality(90);
    if (!Paths::openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate) || !writer.write(*image) || !file.flush()) {
        const QString error = writer.errorString();
        file.close();
        QFile::remove(target);
        throw std::runtime_error(error.toStdString());
    }
    return target;
}

QCoro::Task<QVariantMap> documentData(QString uid, QVariantMap metadata, bool textIdOnly)
{
    const QString key = QStringLiteral("relatedResultId");
    if (!metadata.contains(key))
        co_return metadata;
    const QVariant related = metadata.value(key);
    if (textIdOnly && related.typeId() != QMetaType::QString)
        throw std::invalid_argument("relatedResultId is not a text");
    const std::optional<QVariantMap> result = co_await AiChatService::instance().getAiResult(uid, related.toString());
    co_return result ? *result : metadata;
}

QCoro::Task<void> openDocumentViewer(QPointer<QObject> context, DocumentViewer viewer, QVariantMap data, QString title,
    QString content)
{
    if (!context)
        co_return;
    switch (viewer) {
    case DocumentViewer::Learning:
        co_await pushDocument(kLearningPageUrl, data);
        co_return;
    case DocumentViewer::Exercise:
        co_await pushDocument(kExercisePageUrl, data);
        co_return;
    case DocumentViewer::Summary:
        co_await pushDocument(kSummaryPageUrl, data);
        co_return;
    case DocumentViewer::Plain:
        break;
    }
    const QVariantMap properties{{QString::fromLatin1("title"), title}, {QString::fromLatin1("text"), content}};
    co_await SheetHost::instance()->open(QUrl(kPlainDocumentPageUrl), properties, SheetOptions::fullScreenPage());
}

QCoro::Task<std::optional<QString>> pickPhoto(QPointer<QObject> context, bool camera)
{
    if (!context)
        co_return std::nullopt;
    if (camera)
        co_return co_await CameraCapturePageState::show(context);
    // Every argument a named local: GCC 12 destroys a temporary inside a co_await twice.
    const QString source = QStringLiteral("photos");
    const QString title = ui_texts::texts().aiGallery();
    const std::optional<QString> picked = co_await FilePickerState::pick(source, title);
    if (!context || !picked)
        co_return std::nullopt;
    const QString path = *picked;
    // A picture the cropper cannot read is reported there (it leaves the file as it is).
    QFuture<QString> scaling = QtConcurrent::run([path] {
        try {
            return limitedPhoto(path);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Immagine non ridimensionabile:" << e.what();
            return path;
        }
    });
    const QString limited = co_await scaling;
    if (!context) {
        if (limited != path)
            QFile::remove(limited);
        co_return std::nullopt;
    }
    std::optional<QString> cropped;
    try {
        cropped = co_await ImageCropperPageState::show(limited);
    } catch (...) {
        if (limited != path)
            QFile::remove(limited);
        throw;
    }
    // The scaled copy was only the cropper's picture: what is sent is the crop, a file of its own.
    if (limited != path)
        QFile::remove(limited);
    co_return cropped;
}

} // namespace ai_pages

#include "pages/ai/ai_document_viewers.h"

#include "components/kit/sheet_host.h"
#include "pages/ai/camera_capture_page.h"
#include "pages/ai/image_cropper_page.h"
#include "services/ai/ai_chat_service.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QUrl>

#include <stdexcept>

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

// A picked photo larger than 1920 x 1920 is scaled down into that box (aspect kept) as a JPEG in
// the temporary folder; a smaller one is used as it is.
QString limitedPhoto(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (!size.isValid() || (size.width() <= kPickedImageLimit && size.height() <= kPickedImageLimit))
        return path;
    reader.setScaledSize(size.scaled(kPickedImageLimit, kPickedImageLimit, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(reader.errorString().toStdString());
    const QString target = QDir(QDir::tempPath()).filePath(QString::fromLatin1("%1_picked_%2.jpg")
        .arg(QFileInfo(path).completeBaseName()).arg(QDateTime::currentMSecsSinceEpoch()));
    QImageWriter writer(target, "jpg");
    writer.setQuality(90);
    if (!writer.write(image))
        throw std::runtime_error(writer.errorString().toStdString());
    return target;
}

} // namespace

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
    // The picker lists folders over the whole window's height: rows of a phone's width read
    // whole, name above, size and date below.
    // Every argument a named local: GCC 12 destroys a temporary inside a co_await twice.
    const QUrl pickerPage(QString::fromLatin1("qrc:/Quillora/pages/ai/GalleryPicker.qml"));
    const QVariantMap noProperties;
    SheetOptions options;
    options.fullHeight = true;
    const QVariant picked = co_await SheetHost::instance()->open(pickerPage, noProperties, options);
    const QString path = picked.toUrl().isLocalFile() ? picked.toUrl().toLocalFile() : picked.toString();
    if (!context || path.isEmpty())
        co_return std::nullopt;
    co_return co_await ImageCropperPageState::show(limitedPhoto(path));
}

} // namespace ai_pages

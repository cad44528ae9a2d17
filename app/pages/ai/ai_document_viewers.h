#pragma once

#include "pages/ai/ai_page_support.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

// The pages the AI screens open: a generated document's viewer and the photo capture.
namespace ai_pages {

inline const QString kPlainDocumentPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/PlainDocumentPage.qml");

// Opens the viewer with the document's data; the plain page shows the title and the message text.
// Completes when the viewer is closed.
QCoro::Task<void> openDocumentViewer(QPointer<QObject> context, DocumentViewer viewer, QVariantMap data, QString title,
    QString content);

// The data a document message opens with: the ai_results document its metadata names under
// "relatedResultId" when that exists, else the metadata itself. With `textIdOnly`, a related id that
// is no text fails (std::invalid_argument); otherwise it is read as text.
QCoro::Task<QVariantMap> documentData(QString uid, QVariantMap metadata, bool textIdOnly);

// A photo from the camera, or from the gallery (at most 1920 x 1920) through the cropper; none when
// the student gave up. Failures reach the caller.
QCoro::Task<std::optional<QString>> pickPhoto(QPointer<QObject> context, bool camera);

// A picked photo larger than 1920 x 1920 (as shown, after its EXIF turn) scaled down into that box
// (aspect kept) as a JPEG in the app's own temporary folder, readable by the owner only; a smaller
// one, or anything that is no regular file, is given back as it is. Throws std::runtime_error when
// the picture cannot be read within its memory budget or the copy cannot be written. Blocking:
// a big picture takes seconds to scale.
QString limitedPhoto(const QString &path);

} // namespace ai_pages

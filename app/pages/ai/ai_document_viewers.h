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

} // namespace ai_pages

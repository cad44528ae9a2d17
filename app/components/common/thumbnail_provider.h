#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>

class QQmlEngine;

// Square thumbnails of picture files for lists, with rounded corners that let the row's
// background show through: "image://thumbnail/<percent-encoded path>", sized by the Image's
// sourceSize. Read off the UI thread.
class ThumbnailProvider : public QQuickImageProvider {
public:
    static inline const QString kProviderId = QStringLiteral("thumbnail");

    ThumbnailProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;

    // The picture at `path` filling a square of `side` pixels (cropped to its middle, as
    // PreserveAspectCrop does), its corners rounded with `radius` and transparent outside them.
    // Null when the file is no picture that can be read within its memory budget.
    static QImage render(const QString &path, int side, qreal radius);

    // Makes the provider known to an engine (which owns it).
    static void install(QQmlEngine &engine);
};

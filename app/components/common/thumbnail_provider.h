#pragma once

#include <QImage>
#include <QQuickAsyncImageProvider>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <functional>

class QQmlEngine;

// Square thumbnails of picture files for lists, with rounded corners that let the row's
// background show through: "image://thumbnail/<percent-encoded path>", sized by the Image's
// sourceSize. Read off the UI thread, several at once: a picture that is slow to read, or
// refused, holds back no other row's.
class ThumbnailProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString kProviderId = QStringLiteral("thumbnail");
    // Pictures read at once. Each read may take up to its memory budget, so a few, not one a row.
    static constexpr int kReadsAtOnce = 3;

    // How a thumbnail is made: `render` unless a test hands in another.
    using Renderer = std::function<QImage(const QString &path, int side, qreal radius)>;

    explicit ThumbnailProvider(Renderer renderer = &ThumbnailProvider::render);
    ~ThumbnailProvider() override;
    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The picture at `path` filling a square of `side` pixels (cropped to its middle, as
    // PreserveAspectCrop does), its corners rounded with `radius` and transparent outside them.
    // Null when the file is no picture that can be read within its memory budget.
    static QImage render(const QString &path, int side, qreal radius);

    // Makes the provider known to an engine (which owns it).
    static void install(QQmlEngine &engine);

private:
    Renderer m_renderer;
    QThreadPool m_pool;
};

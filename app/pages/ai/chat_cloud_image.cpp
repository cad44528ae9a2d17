/*
 * Loads one chat photo by its storage path and paints it scaled to the item. setPath() clears the
 * old picture, raises m_request and starts a coroutine that reads the bytes; a pool thread decodes
 * them and a queued call hands the image back. A result whose request number no longer matches is
 * dropped, so a slow earlier photo cannot replace a later one.
 */
#include "pages/ai/chat_cloud_image.h"

#include "services/ai/ai_chat_service.h"
#include "utils/ui/bounded_image.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

Q_LOGGING_CATEGORY(lcChatImage, "quillora.ai.image")

ChatCloudImage::ChatCloudImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

std::optional<QImage> ChatCloudImage::decode(const QByteArray &data, qint64 maxBytes)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    // A full 2048 by 2048 picture at 4 bytes per pixel takes 16 MiB, well within the default limit
    // of 64 MiB.
    const BoundedImageRequest request{.box = QSize(kShownSide, kShownSide), .fit = ImageFit::Inside, .maxBytes = maxBytes};
    return readBoundedImage(&buffer, request);
}

void ChatCloudImage::setPath(const QString &path)
{
    // m_path starts empty, so an empty path set first changes nothing and the status stays
    // Loading; clearing a path that was set ends in Error.
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    m_image = QImage();
    setStatus(Loading);
    update();
    // The number rises for an empty path as well, which drops a load still running for the
    // previous one.
    load(path, ++m_request);
}

void ChatCloudImage::load(const QString &path, int request)
{
    if (path.isEmpty()) {
        setStatus(Error);
        return;
    }
    const QPointer<ChatCloudImage> item(this);
    const QString objectPath = path;
    // The lambda captures nothing: its closure dies at the end of this statement, while parameters
    // are copied into the coroutine frame and outlive the co_await.
    auto loading = [](QPointer<ChatCloudImage> self, QString objectPath, int request) -> QCoro::Task<> {
        QByteArray data;
        try {
            data = co_await AiChatService::instance().readChatImage(objectPath);
        } catch (...) {
            qCWarning(lcChatImage).noquote() << "Immagine della chat non letta: " + quillora::platform::CloudException::describe(std::current_exception());
            if (self && request == self->m_request)
                self->setStatus(Error);
            co_return;
        }
        if (!self || request != self->m_request)
            co_return;
        // The worker only carries self along. The item belongs to the UI thread and may go at any
        // moment, so it is tested and used in the queued call.
        QThreadPool::globalInstance()->start([self, request, data = std::move(data)] {
            std::optional<QImage> decoded = decode(data);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, request, decoded = std::move(decoded)] {
                    if (!self || request != self->m_request)
                        return;
                    self->m_image = decoded.value_or(QImage());
                    self->setStatus(decoded ? Ready : Error);
                    self->update();
                },
                Qt::QueuedConnection);
        });
    }(item, objectPath, request);
}

void ChatCloudImage::setCover(bool cover)
{
    if (cover == m_cover)
        return;
    m_cover = cover;
    emit coverChanged();
    update();
}

void ChatCloudImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void ChatCloudImage::paint(QPainter *painter)
{
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF area = size();
    if (m_cover) {
        // For a 200 by 100 item and a 400 by 400 image the scale is max(0.5, 0.25) = 0.5, so the
        // 400 by 200 part starting at y 100 is drawn.
        const qreal scale = std::max(area.width() / m_image.width(), area.height() / m_image.height());
        const QSizeF source(area.width() / scale, area.height() / scale);
        const QRectF sourceRect(QPointF((m_image.width() - source.width()) / 2, (m_image.height() - source.height()) / 2), source);
        painter->drawImage(QRectF(QPointF(0, 0), area), m_image, sourceRect);
        return;
    }
    const QSizeF fitted = QSizeF(m_image.size()).scaled(area, Qt::KeepAspectRatio);
    painter->drawImage(QRectF(QPointF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted), m_image);
}

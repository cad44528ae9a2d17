/*
 * Loads a picture file on a pool thread and paints it centred in the item. setPath() clears the
 * old picture, starts a decode and posts the result back to the UI thread, where the request
 * number decides whether it is still wanted. The image, status and request number are touched on
 * the UI thread alone, so they need no lock.
 */
#include "components/diary/attachment_image.h"

#include "components/kit/sheet_host.h"
#include "utils/ui/bounded_image.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

AttachmentImage::AttachmentImage(QQuickItem *parent) : QQuickPaintedItem(parent) {}

std::optional<QImage> AttachmentImage::decode(const QString &path, qint64 maxBytes)
{
    const BoundedImageRequest request{.box = QSize(kShownSide, kShownSide), .fit = ImageFit::Inside, .maxBytes = maxBytes};
    return readBoundedImageFile(path, request);
}

void AttachmentImage::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    emit pathChanged();
    // The old picture goes at once, so it is never painted under the new path while that one
    // loads.
    m_image = QImage();
    setStatus(Loading);
    update();
    // Numbers each load: if request 1 finishes after request 2 has started, 1 no longer equals
    // m_request and its picture is dropped.
    const int request = ++m_request;
    QPointer<AttachmentImage> self(this);
    QThreadPool::globalInstance()->start([self, path, request] {
        // decode() is static and gets a copy of the path, so the worker never touches the item.
        std::optional<QImage> decoded = decode(path);
        // Back on the UI thread, where the item is checked (the item may be gone by then).
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, request, decoded = std::move(decoded)] {
                // A newer file was set meanwhile: this picture is not wanted any more.
                if (!self || request != self->m_request)
                    return;
                // Stored before the status changes, so that a handler of statusChanged finds the
                // picture in place.
                self->m_image = decoded.value_or(QImage());
                self->setStatus(decoded ? Ready : Error);
                self->update();
            },
            Qt::QueuedConnection);
    });
}

void AttachmentImage::setStatus(Status status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged();
}

void AttachmentImage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    const QSizeF area = size();
    // A 2048 x 1024 picture in a 400 x 800 item becomes 400 x 200, drawn from y = 300.
    QSizeF fitted = QSizeF(m_image.size()).scaled(area, Qt::KeepAspectRatio);
    const QRectF target(QPointF((area.width() - fitted.width()) / 2, (area.height() - fitted.height()) / 2), fitted);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

// The strings are taken by value so that the coroutine owns them however long the viewer stays
// open.
QCoro::Task<void> AttachmentImageViewerPage::push(QString file, QString title)
{
    // A black page of its own: no sheet's handle or paper over the picture.
    const SheetOptions options = SheetOptions::plainPage();
    QVariantMap properties;
    properties.insert(QStringLiteral("file"), file);
    properties.insert(QStringLiteral("title"), title);
    co_await SheetHost::instance()->open(QUrl(kPageUrl), properties, options);
}

#include "components/common/thumbnail_provider.h"

#include "utils/ui/bounded_image.h"

#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QUrl>

#include <atomic>
#include <memory>

namespace {

constexpr int kDefaultSide = 96;

class ThumbnailResponse;

// Where a read hands its thumbnail: the response while it lives. The engine may drop a response
// (its Image gone) while its picture is still being read.
struct Delivery {
    QMutex mutex;
    ThumbnailResponse *response = nullptr;
    std::atomic_bool cancelled = false;
};

class ThumbnailResponse final : public QQuickImageResponse {
public:
    ThumbnailResponse() : m_delivery(std::make_shared<Delivery>()) { m_delivery->response = this; }
    ~ThumbnailResponse() override
    {
        const QMutexLocker lock(&m_delivery->mutex);
        m_delivery->response = nullptr;
    }

    std::shared_ptr<Delivery> delivery() const { return m_delivery; }

    // On the response's own thread.
    void finish(const QImage &image)
    {
        m_image = image;
        if (image.isNull())
            m_error = QStringLiteral("The picture cannot be shown");
        emit finished();
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return m_image.isNull() ? nullptr : QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }
    void cancel() override { m_delivery->cancelled = true; }

private:
    std::shared_ptr<Delivery> m_delivery;
    QImage m_image;
    QString m_error;
};

} // namespace

ThumbnailProvider::ThumbnailProvider(Renderer renderer) : m_renderer(std::move(renderer))
{
    m_pool.setMaxThreadCount(kReadsAtOnce);
}

ThumbnailProvider::~ThumbnailProvider()
{
    // Reads not begun are dropped; those under way end on their own (each is bounded).
    m_pool.clear();
    m_pool.waitForDone();
}

QImage ThumbnailProvider::render(const QString &path, int side, qreal radius)
{
    if (side <= 0)
        return QImage();
    // Read cut to the square's proportions before scaling: a thin picture is never enlarged whole.
    const BoundedImageRequest request{.box = QSize(side, side), .fit = ImageFit::Cover};
    const std::optional<QImage> picture = readBoundedImageFile(path, request);
    if (!picture)
        return QImage();

    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, side, side), radius, radius);
    painter.setClipPath(corners);
    painter.drawImage(QPointF(0, 0), *picture);
    painter.end();
    return out;
}

QQuickImageResponse *ThumbnailProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    const QString path = QUrl::fromPercentEncoding(id.toUtf8());
    int side = std::max(requestedSize.width(), requestedSize.height());
    if (side <= 0)
        side = kDefaultSide;
    auto *response = new ThumbnailResponse();
    m_pool.start([delivery = response->delivery(), renderer = m_renderer, path, side] {
        QImage image;
        // The rounding of the row's 48-pixel box (radius 8), at the size asked for.
        if (!delivery->cancelled)
            image = renderer(path, side, side / 6.0);
        const QMutexLocker lock(&delivery->mutex);
        if (ThumbnailResponse *response = delivery->response)
            QMetaObject::invokeMethod(response, [response, image] { response->finish(image); }, Qt::QueuedConnection);
    });
    return response;
}

void ThumbnailProvider::install(QQmlEngine &engine)
{
    if (!engine.imageProvider(kProviderId))
        engine.addImageProvider(kProviderId, new ThumbnailProvider());
}

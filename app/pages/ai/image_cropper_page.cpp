/*
 * Lets the user frame part of a photo and writes that part as a JPEG. A new path is decoded on a
 * worker thread and reaches setImage, while the page reports its size through setViewSize; both
 * end in layout, which needs the image and the size but takes them in either order. The display
 * and crop rectangles are in view points, and cropPixels turns them into image pixels only when
 * the crop is written.
 */
#include "pages/ai/image_cropper_page.h"

#include "components/kit/sheet_host.h"
#include "platform/clock/clock.h"
#include "platform/files/paths.h"
#include "services/ai/image_compression.h"
#include "utils/ui/ui_texts.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLoggingCategory>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

Q_LOGGING_CATEGORY(lcCropper, "quillora.ai.cropper")

using quillora::platform::Clock;
using quillora::platform::Paths;

ImageCropperPageState::ImageCropperPageState(QObject *parent) : QObject(parent) {}

QCoro::Task<std::optional<QString>> ImageCropperPageState::show(QString imagePath)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("imagePath"), imagePath);
    const QVariant result =
        co_await SheetHost::instance()->open(QUrl(kPageUrl), properties, SheetOptions::fullScreenPage());
    // A result without text converts to an empty string, which is how a page closed without a crop
    // becomes nullopt.
    const QString path = result.toString();
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

void ImageCropperPageState::setImagePath(const QString &path)
{
    // Setting the same path again does not decode again, even after a failure.
    if (path == m_imagePath)
        return;
    m_imagePath = path;
    emit imagePathChanged();
    load(path);
}

QCoro::Task<> ImageCropperPageState::load(QString path)
{
    QPointer<ImageCropperPageState> self(this);
    // The future is named: GCC 12 destroys a lambda temporary twice when it sits in a co_await.
    QFuture<QImage> work = QtConcurrent::run([path] { return ImageDecoding::decodeFile(path); });
    const QImage image = co_await work;
    // The page may be gone, or a newer path may have been set while this one was decoded; either
    // way the image is dropped so that it cannot replace the newer photo.
    if (!self || path != m_imagePath)
        co_return;
    setImage(image);
}

void ImageCropperPageState::loadNow(const QString &path)
{
    // Set before setImage, which takes the file name for the error text from it.
    m_imagePath = path;
    setImage(ImageDecoding::decodeFile(path));
}

void ImageCropperPageState::setImage(const QImage &image)
{
    m_image = image;
    m_failed = image.isNull();
    // The file's own name tells the student which picture could not be read.
    m_errorText = m_failed ? ui_texts::texts().aiImageLoadError(QFileInfo(m_imagePath).fileName()) : QString();
    // Cleared before layout runs, so that a new photo gets a fresh frame instead of the last
    // photo's.
    m_cropPlaced = false;
    emit imageChanged();
    layout();
}

void ImageCropperPageState::setViewSize(qreal width, qreal height)
{
    const QSizeF size(width, height);
    if (size == m_viewSize)
        return;
    m_viewSize = size;
    layout();
}

QRectF ImageCropperPageState::fitRect(const QSizeF &view, const QSize &image)
{
    if (image.isEmpty() || view.isEmpty())
        return {};
    // The side that runs out first sets the scale. A 4000x3000 image in a 400x800 view has ratio
    // 1.33 against 0.5, so it takes the full width and is shown 400x300 at (0, 250).
    const qreal imageRatio = qreal(image.width()) / image.height();
    const qreal viewRatio = view.width() / view.height();
    QSizeF shown;
    if (viewRatio > imageRatio)
        shown = QSizeF(view.height() * imageRatio, view.height());
    else
        shown = QSizeF(view.width(), view.width() / imageRatio);
    return QRectF(QPointF((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2), shown);
}

QRectF ImageCropperPageState::displayRectFor(const QSizeF &view, const QSize &image)
{
    const QRectF area = QRectF(QPointF(0, 0), view).adjusted(kImageInset, kImageInset, -kImageInset, -kImageInset);
    // A view of 48 points or less on a side has no room inside the margins, so the photo is fitted
    // to the whole view instead. Otherwise, a 400x800 view leaves 352x752, and a 4000x3000 image
    // lands at (24, 268) with 352x264.
    if (area.isEmpty())
        return fitRect(view, image);
    return fitRect(area.size(), image).translated(area.topLeft());
}

QRectF ImageCropperPageState::initialCrop(const QRectF &display)
{
    if (display.isEmpty())
        return {};
    // The height follows from the width alone: a picture shown 352x264 gets a frame of
    // 281.6x211.2.
    const qreal width = display.width() * 0.8;
    const qreal height = width * 3 / 4;
    return QRectF(display.center().x() - width / 2, display.center().y() - height / 2, width, height);
}

void ImageCropperPageState::layout()
{
    // Either the photo or the page size can come first; the call that brings the second one does
    // the work.
    if (m_image.isNull() || m_viewSize.isEmpty())
        return;
    m_displayRect = displayRectFor(m_viewSize, m_image.size());
    // The frame is placed once; a later resize (a rotation) keeps what the student framed.
    if (!m_cropPlaced) {
        m_cropRect = initialCrop(m_displayRect);
        m_cropPlaced = true;
    }
    emit rectsChanged();
}

void ImageCropperPageState::moveHandle(int handle, qreal dx, qreal dy)
{
    if (m_displayRect.isEmpty())
        return;
    // The deltas are added to the current frame, which is stored again below, so a caller passes
    // the movement since its last call, not since the drag began.
    qreal left = m_cropRect.left();
    qreal top = m_cropRect.top();
    qreal right = m_cropRect.right();
    qreal bottom = m_cropRect.bottom();
    // Two flags cover the four corners: an edge that is not moved on the left or top is moved on
    // the right or bottom, and the opposite corner stays put.
    const bool movesLeft = handle == TopLeft || handle == BottomLeft;
    const bool movesTop = handle == TopLeft || handle == TopRight;
    // Each moved edge stays inside the displayed image and 30 points from the opposite edge.
    if (movesLeft)
        left = std::clamp(left + dx, m_displayRect.left(), std::max(m_displayRect.left(), right - kMinCropSide));
    else
        right = std::clamp(right + dx, std::min(m_displayRect.right(), left + kMinCropSide), m_displayRect.right());
    // The max and min keep the lower bound from passing the upper one, which std::clamp requires,
    // when fewer than 30 points are left. With the picture's top at 268 and the frame from 350 to
    // 400, a dy of 40 asks for 390 and stops at 370.
    if (movesTop)
        top = std::clamp(top + dy, m_displayRect.top(), std::max(m_displayRect.top(), bottom - kMinCropSide));
    else
        bottom = std::clamp(bottom + dy, std::min(m_displayRect.bottom(), top + kMinCropSide), m_displayRect.bottom());
    m_cropRect = QRectF(QPointF(left, top), QPointF(right, bottom));
    emit rectsChanged();
}

QRect ImageCropperPageState::cropPixels(const QRectF &display, const QRectF &crop, const QSize &image)
{
    if (display.isEmpty() || image.isEmpty())
        return {};
    // A 4000x3000 image shown 352 points wide has about 11.36 pixels per point, so its first frame
    // of 281.6x211.2 becomes 3200x2400 pixels at (400, 300).
    const qreal sx = image.width() / display.width();
    const qreal sy = image.height() / display.height();
    const QRect pixels(int(std::lround((crop.left() - display.left()) * sx)),
                       int(std::lround((crop.top() - display.top()) * sy)),
                       int(std::lround(crop.width() * sx)), int(std::lround(crop.height() * sy)));
    // A frame that reaches past the image (a very wide photo's first frame) takes only the
    // image's pixels.
    return pixels.intersected(QRect(QPoint(0, 0), image));
}

std::optional<QString> ImageCropperPageState::writeCrop(const QImage &image, const QRect &pixels)
{
    if (image.isNull() || pixels.isEmpty())
        return std::nullopt;
    const QString path = QDir(Paths::temporaryDir())
                             .filePath(QStringLiteral("cropped_%1.jpg").arg(Clock::instance().nowMs()));
    QFile file(path);
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kJpegQuality);
    // The order matters: the file is opened through Paths first, as QImageWriter would otherwise
    // open the device itself, and the flush brings out write errors still hidden in the buffer.
    // The first step that fails skips the rest.
    if (!Paths::openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate) || !writer.write(image.copy(pixels))
        || !file.flush()) {
        qCWarning(lcCropper).noquote() << "Error cropping image: " + writer.errorString();
        // Closed before removal, since some systems refuse to delete an open file; no half-written
        // JPEG stays behind.
        file.close();
        QFile::remove(path);
        return std::nullopt;
    }
    return path;
}

std::optional<QString> ImageCropperPageState::cropNow()
{
    if (m_image.isNull()) {
        qCWarning(lcCropper) << "Failed to decode image";
        return std::nullopt;
    }
    return writeCrop(m_image, cropPixels(m_displayRect, m_cropRect, m_image.size()));
}

void ImageCropperPageState::crop()
{
    // A second "Done" during a running crop is ignored. This holds because runCrop sets the flag
    // before it first suspends.
    if (m_processing)
        return;
    runCrop();
}

QCoro::Task<> ImageCropperPageState::runCrop()
{
    QPointer<ImageCropperPageState> self(this);
    m_processing = true;
    emit processingChanged();
    if (m_image.isNull()) {
        qCWarning(lcCropper) << "Failed to decode image";
    } else {
        // The worker gets its own image handle and rectangle, so it does not touch the page, which
        // may close or be given another photo meanwhile.
        const QImage image = m_image;
        const QRect pixels = cropPixels(m_displayRect, m_cropRect, m_image.size());
        QFuture<std::optional<QString>> work = QtConcurrent::run([image, pixels] { return writeCrop(image, pixels); });
        const std::optional<QString> path = co_await work;
        if (!self) {
            // The page closed meanwhile: nobody takes the file.
            if (path)
                QFile::remove(*path);
            co_return;
        }
        if (path)
            emit cropFinished(*path);
    }
    // Reached after a failed crop too: no cropFinished is sent then, and the user can try again.
    m_processing = false;
    emit processingChanged();
}

#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The manual crop screen: the picked photo fitted into the page, a 4:3 crop frame with four corner
// handles, and "Done", which writes the framed area as a JPEG (quality 90) into the temporary
// folder. ImageCropperPage.qml lays it out; the rectangles and every decision live here.
class ImageCropperPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString imagePath READ imagePath WRITE setImagePath NOTIFY imagePathChanged)
    Q_PROPERTY(QImage image READ image NOTIFY imageChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY imageChanged)
    // The photo could not be read or decoded: the page shows errorText and a way back.
    Q_PROPERTY(bool failed READ failed NOTIFY imageChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY imageChanged)
    Q_PROPERTY(QRectF displayRect READ displayRect NOTIFY rectsChanged)
    Q_PROPERTY(QRectF cropRect READ cropRect NOTIFY rectsChanged)
    Q_PROPERTY(bool processing READ processing NOTIFY processingChanged)

public:
    enum HandlePosition { TopLeft, TopRight, BottomLeft, BottomRight };
    Q_ENUM(HandlePosition)

    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/ImageCropperPage.qml");
    // The smallest crop, in points.
    static constexpr qreal kMinCropSide = 30;
    static constexpr qreal kImageInset = 24;
    static constexpr int kJpegQuality = 90;

    explicit ImageCropperPageState(QObject *parent = nullptr);

    // Shows the cropper over the whole window for the photo at imagePath; completes with the
    // cropped JPEG's path, or none when the page was closed.
    static QCoro::Task<std::optional<QString>> show(QString imagePath);

    QString imagePath() const { return m_imagePath; }
    // Setting the path decodes the photo (upright) off the UI thread.
    void setImagePath(const QString &path);
    QImage image() const { return m_image; }
    bool loaded() const { return !m_image.isNull(); }
    bool failed() const { return m_failed; }
    QString errorText() const { return m_errorText; }
    QRectF displayRect() const { return m_displayRect; }
    QRectF cropRect() const { return m_cropRect; }
    bool processing() const { return m_processing; }

    // The page's size: fits the image into it and, the first time, places the crop frame.
    Q_INVOKABLE void setViewSize(qreal width, qreal height);
    // A drag of one corner handle by (dx, dy) points.
    Q_INVOKABLE void moveHandle(int handle, qreal dx, qreal dy);
    // "Done": writes the crop and asks the page to close with its path (cropFinished).
    Q_INVOKABLE void crop();

    // The image fitted into a view of this size, centred.
    static QRectF fitRect(const QSizeF &view, const QSize &image);
    // Where the photo is shown in a view of this size: fitted inside a margin of kImageInset, so
    // the handles on its corners stay on the screen.
    static QRectF displayRectFor(const QSizeF &view, const QSize &image);
    // The starting frame: 80 % of the shown width, 4:3 landscape, centred on the shown picture
    // (on a very wide picture it may reach above and below it; the first drag clamps it).
    static QRectF initialCrop(const QRectF &display);
    // The pixels of the image under the frame, rounded and kept inside the image.
    static QRect cropPixels(const QRectF &display, const QRectF &crop, const QSize &image);
    // Writes the pixels as a JPEG "cropped_<ms>.jpg" in the temporary folder; none on failure.
    static std::optional<QString> writeCrop(const QImage &image, const QRect &pixels);

    // Loads the photo synchronously (tests).
    void loadNow(const QString &path);
    // Crops synchronously and answers the file (tests).
    std::optional<QString> cropNow();

signals:
    void imagePathChanged();
    void imageChanged();
    void rectsChanged();
    void processingChanged();
    // The page closes with this result: the cropped file's path.
    void cropFinished(const QString &path);

private:
    // Shows the decoded photo, or the error when it is null.
    void setImage(const QImage &image);
    void layout();
    QCoro::Task<> load(QString path);
    QCoro::Task<> runCrop();

    QString m_imagePath;
    QImage m_image;
    QSizeF m_viewSize;
    QRectF m_displayRect;
    QRectF m_cropRect;
    bool m_cropPlaced = false;
    bool m_processing = false;
    bool m_failed = false;
    QString m_errorText;
};

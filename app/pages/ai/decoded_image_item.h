#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// Draws an image a view-model already decoded (the cropper's photo, a camera frame), so that what
// is shown is exactly what is cropped. "stretch" fills the item; "cover" fills it keeping the
// aspect ratio and cuts the overflow.
class DecodedImageItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE setImage NOTIFY imageChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)

public:
    explicit DecodedImageItem(QQuickItem *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    bool cover() const { return m_cover; }
    void setCover(bool cover);

    void paint(QPainter *painter) override;

signals:
    void imageChanged();
    void coverChanged();

private:
    QImage m_image;
    bool m_cover = false;
};

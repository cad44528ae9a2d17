#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A picture multiplied by a tint colour (colour blend "modulate"), fitted inside the item while
// keeping its aspect ratio. Used for the sad mascot's fallback picture.
class TintedImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(QColor tint MEMBER m_tint NOTIFY tintChanged)
public:
    explicit TintedImage(QQuickItem *parent = nullptr);
    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    void paint(QPainter *painter) override;

    // The tinted picture: every channel multiplied by the tint's, alpha kept.
    static QImage tinted(const QImage &image, const QColor &tint);

signals:
    void sourceChanged();
    void tintChanged();

private:
    QUrl m_source;
    QColor m_tint = QColor::fromRgba(0xFF90A4AE);
    QImage m_image;
};

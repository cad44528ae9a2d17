#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// An attachment picture, decoded off the UI thread at most kShownSide pixels on a side and drawn
// scaled to fit (aspect ratio kept). A file that cannot be read or decoded, or whose decoding would
// need more memory than the limit, gives the error state instead of an image.
class AttachmentImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum Status { Loading, Ready, Error };
    Q_ENUM(Status)

    // The most memory the picture handed back by its reader may take here.
    static constexpr qint64 kMaxDecodedBytes = 128LL * 1024 * 1024;
    // The longest side a picture is decoded at: the item is the screen, zoomed by scaling.
    static constexpr int kShownSide = 2048;

    explicit AttachmentImage(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    Status status() const { return m_status; }

    // Decodes the file to fit kShownSide, in a picture reader process; a picture
    // that would come back larger than `maxBytes` gives none.
    static std::optional<QImage> decode(const QString &path, qint64 maxBytes = kMaxDecodedBytes);

    void paint(QPainter *painter) override;

signals:
    void pathChanged();
    void statusChanged();

private:
    void setStatus(Status status);

    QString m_path;
    QImage m_image;
    Status m_status = Loading;
    int m_request = 0;
};

// The full-screen viewer of an image attachment: black, the file's title in the bar, zoom 1x-5x.
class AttachmentImageViewerPage {
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/components/diary/AttachmentImageViewerPage.qml");
    // Completes when the viewer is closed.
    static QCoro::Task<void> push(QString file, QString title);
};

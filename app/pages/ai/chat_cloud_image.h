#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// A photo of a chat message, read from the chat's own cloud storage (a path the page took from
// AiChatService::chatImagePath) with the student's own access, decoded off the UI thread and drawn
// to fill the item ("cover", cut to fit) or inside it (aspect ratio kept). Nothing else is loaded:
// no address from a message reaches the network or the file system.
class ChatCloudImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)

public:
    enum Status { Loading, Ready, Error };
    Q_ENUM(Status)

    // The most memory the photo handed back by its reader may take here.
    static constexpr qint64 kMaxDecodedBytes = 64LL * 1024 * 1024;
    // The longest side a photo is decoded at: enough for the full-screen viewer, zoomed by scaling.
    static constexpr int kShownSide = 2048;

    explicit ChatCloudImage(QQuickItem *parent = nullptr);

    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool cover() const { return m_cover; }
    void setCover(bool cover);
    Status status() const { return m_status; }

    // Decodes image bytes to fit kShownSide, in a picture reader process; a picture
    // that would come back larger than `maxBytes` gives none.
    static std::optional<QImage> decode(const QByteArray &data, qint64 maxBytes = kMaxDecodedBytes);

    void paint(QPainter *painter) override;

signals:
    void pathChanged();
    void coverChanged();
    void statusChanged();

private:
    void setStatus(Status status);
    void load(const QString &path, int request);

    QString m_path;
    QImage m_image;
    bool m_cover = true;
    Status m_status = Loading;
    int m_request = 0;
};

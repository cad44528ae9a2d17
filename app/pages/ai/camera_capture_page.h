#pragma once

#include "platform/camera/camera.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The in-app camera: a full-screen live preview and a shutter; the photo goes to the cropper and
// the page closes with the cropper's result. Without a camera, or when the camera fails, an error
// toast shows and the page closes 2 seconds later. CameraCapturePage.qml lays it out.
class CameraCapturePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool initialized READ initialized NOTIFY initializedChanged)
    Q_PROPERTY(bool capturing READ capturing NOTIFY capturingChanged)
    Q_PROPERTY(QImage previewFrame READ previewFrame NOTIFY previewFrameChanged)
    // The failure being shown while the page waits to close (empty while all is well): the page
    // then stops its spinner and takes its shutter away.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/CameraCapturePage.qml");
    static constexpr std::chrono::milliseconds kCloseDelay{2000};

    using Cropper = std::function<QCoro::Task<std::optional<QString>>(QString photoPath)>;

    explicit CameraCapturePageState(QObject *parent = nullptr);
    ~CameraCapturePageState() override;

    // Shows the camera over the whole window; completes with the cropped photo's path (a JPEG in
    // the temporary folder that the caller owns), or none when the page was closed or the crop
    // was abandoned.
    static QCoro::Task<std::optional<QString>> show(QPointer<QObject> context = nullptr);

    bool initialized() const { return m_initialized; }
    bool capturing() const { return m_capturing; }
    QString errorText() const { return m_errorText; }
    QImage previewFrame() const { return m_camera ? m_camera->previewFrame() : QImage(); }

    // Lists the cameras and opens the first one facing back (else the first).
    Q_INVOKABLE void start();
    // The shutter.
    Q_INVOKABLE void capture();

    QCoro::Task<> startCamera();
    QCoro::Task<> takePhoto();

    // What opens the cropper for a taken photo (tests replace it).
    void setCropper(Cropper cropper) { m_cropper = std::move(cropper); }

signals:
    void initializedChanged();
    void capturingChanged();
    void previewFrameChanged();
    void errorTextChanged();
    // The page closes with this result (a path, or an invalid QVariant for nothing).
    void closeRequested(const QVariant &result);

private:
    void fail(const QString &message);

    std::unique_ptr<quillora::platform::CameraSession> m_camera;
    Cropper m_cropper;
    bool m_initialized = false;
    bool m_capturing = false;
    QString m_errorText;
};

#pragma once

#include "platform/camera/camera.h"

#include <QPointer>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

namespace quillora::platform {

// Settles once: the result of a camera step that reports success and failure by different signals.
class CameraOutcome : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    void settle(bool ok, const QString &detail)
    {
        if (m_settled)
            return;
        m_settled = true;
        emit settled(ok, detail);
    }

signals:
    void settled(bool ok, const QString &detail);

private:
    bool m_settled = false;
};

// The device's cameras through Qt Multimedia: a capture session with a video sink for the preview
// and an image capture writing JPEG files.
class DesktopCameraSession : public CameraSession {
    Q_OBJECT

public:
    DesktopCameraSession();
    ~DesktopCameraSession() override;

    QList<CameraDescription> availableCameras() override;
    QCoro::Task<> open(QString cameraId) override;
    QCoro::Task<QString> takePicture() override;
    QImage previewFrame() const override { return m_frame; }

private:
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QVideoSink> m_sink;
    QImage m_frame;
};

} // namespace quillora::platform

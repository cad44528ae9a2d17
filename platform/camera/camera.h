#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace quillora::platform {

struct CameraDescription {
    QString id;
    QString name;
    bool facingBack = false;
};

// One camera session: the device's cameras, a live preview of the opened one and taking a photo.
// Failures throw std::runtime_error with a short text. Destroying it releases the camera.
class CameraSession : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QList<CameraDescription> availableCameras() = 0;
    // Opens the camera at its high resolution with JPEG photos and starts the preview.
    virtual QCoro::Task<> open(QString cameraId) = 0;
    // Takes one photo and answers the path of the JPEG written into the temporary folder.
    virtual QCoro::Task<QString> takePicture() = 0;
    // The latest preview frame (null before the first).
    virtual QImage previewFrame() const = 0;

    // A session on the device's cameras, or the one the installed factory makes (tests, reviews).
    static std::unique_ptr<CameraSession> create();
    // nullptr restores the device's cameras.
    static void setFactory(std::function<std::unique_ptr<CameraSession>()> factory);

signals:
    void previewFrameChanged();
};

// A camera for tests and review pages: the cameras it is given, a painted preview, photos painted
// into JPEG files; opening or taking a photo fails on demand.
class FakeCameraSession : public CameraSession {
    Q_OBJECT

public:
    explicit FakeCameraSession(QList<CameraDescription> cameras = {});

    QList<CameraDescription> availableCameras() override { return m_cameras; }
    QCoro::Task<> open(QString cameraId) override;
    QCoro::Task<QString> takePicture() override;
    QImage previewFrame() const override { return m_frame; }

    QString openedCamera() const { return m_opened; }
    bool failOpen = false;
    bool failCapture = false;
    QSize photoSize{1200, 900};

private:
    QList<CameraDescription> m_cameras;
    QString m_opened;
    QImage m_frame;
};

} // namespace quillora::platform

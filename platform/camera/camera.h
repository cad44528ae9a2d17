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

// Whether this program may use the cameras, as the system decides it. `Denied` is "not decided yet
// or refused once" (asking again shows the system's question); `PermanentlyDenied` means only the
// system settings can change it.
enum class CameraPermissionStatus { Granted, Denied, PermanentlyDenied, Restricted };

class CameraPermission {
public:
    virtual ~CameraPermission() = default;
    virtual CameraPermissionStatus status() = 0;
    // Asks the student (the system's question) and answers the status after it.
    virtual QCoro::Task<CameraPermissionStatus> request() = 0;
    // Opens this program's page in the system settings.
    virtual void openAppSettings() = 0;

    static CameraPermission &instance();
    // Replaces the process-wide permission (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<CameraPermission> permission);
};

// The desktop grants a program its cameras (a missing camera shows on the capture page).
class DesktopCameraPermission final : public CameraPermission {
public:
    CameraPermissionStatus status() override { return CameraPermissionStatus::Granted; }
    QCoro::Task<CameraPermissionStatus> request() override;
    void openAppSettings() override;
};

// A permission for tests: the status it is given, and the answer a request turns it into.
class FakeCameraPermission final : public CameraPermission {
public:
    explicit FakeCameraPermission(CameraPermissionStatus status = CameraPermissionStatus::Granted,
                                  CameraPermissionStatus answer = CameraPermissionStatus::Granted)
        : current(status), answer(answer) {}
    CameraPermissionStatus status() override { return current; }
    QCoro::Task<CameraPermissionStatus> request() override;
    void openAppSettings() override { ++settingsOpened; }

    CameraPermissionStatus current;
    CameraPermissionStatus answer;
    int requests = 0;
    int settingsOpened = 0;
};

} // namespace quillora::platform

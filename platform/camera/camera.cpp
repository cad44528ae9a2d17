/*
 * Hands out camera sessions and the camera permission, each through a process-wide slot that can
 * be replaced. Session creation asks the installed factory first and otherwise calls a function
 * resolved from a separately loaded module; the permission slot is filled with the desktop one on
 * first use. The fake session needs a successful open before it takes a picture, and its failures
 * are thrown inside coroutines, so they surface when the task is awaited.
 */
#include "platform/camera/camera.h"

#include "platform/clock/clock.h"
#include "platform/files/paths.h"

#include <QDir>
#include <QLoggingCategory>
#include <QFileInfo>
#include <QLibrary>
#include <QPainter>
#include <QTimer>

#include <dlfcn.h>

#include <stdexcept>

namespace quillora::platform {

namespace {

std::function<std::unique_ptr<CameraSession>()> &cameraFactory()
{
    static std::function<std::unique_ptr<CameraSession>()> factory;
    return factory;
}

} // namespace

namespace {

// The device's cameras come from the camera module beside this library (it brings Qt Multimedia
// and the sound system), loaded the first time a camera is wanted and kept for the process.
std::unique_ptr<CameraSession> desktopCameraSession()
{
    using Create = CameraSession *(*)();
    static Create create = nullptr;
    // Only a successful lookup is kept: a failure throws with the pointer still null, so the next
    // call tries again.
    if (!create) {
        // The address of this very function tells which binary holds it, so the module is sought
        // in that binary's folder and not in the working directory.
        Dl_info self{};
        if (!dladdr(reinterpret_cast<void *>(&desktopCameraSession), &self) || !self.dli_fname)
            throw std::runtime_error("camera module not found");
        // QLibrary's destructor does not unload the module, so the resolved pointer outlives this
        // local object.
        QLibrary module(QFileInfo(QString::fromLocal8Bit(self.dli_fname)).absolutePath()
            + QStringLiteral("/libquillora_camera"));
        create = reinterpret_cast<Create>(module.resolve("quilloraCreateDesktopCameraSession"));
        if (!create)
            throw std::runtime_error(("camera module not loaded: " + module.errorString()).toStdString());
    }
    return std::unique_ptr<CameraSession>(create());
}

} // namespace

std::unique_ptr<CameraSession> CameraSession::create()
{
    if (cameraFactory())
        return cameraFactory()();
    return desktopCameraSession();
}

void CameraSession::setFactory(std::function<std::unique_ptr<CameraSession>()> factory)
{
    cameraFactory() = std::move(factory);
}

FakeCameraSession::FakeCameraSession(QList<CameraDescription> cameras) : m_cameras(std::move(cameras)) {}

QCoro::Task<> FakeCameraSession::open(QString cameraId)
{
    // Throwing before any member changes leaves an earlier opened camera and its frame in place.
    if (failOpen)
        throw std::runtime_error("camera busy");
    m_opened = cameraId;
    m_frame = QImage(photoSize, QImage::Format_RGB32);
    m_frame.fill(QColor(0x3a, 0x4a, 0x5a));
    emit previewFrameChanged();
    co_return;
}

QCoro::Task<QString> FakeCameraSession::takePicture()
{
    if (failCapture || m_opened.isEmpty())
        throw std::runtime_error("capture failed");
    QImage photo(photoSize, QImage::Format_RGB32);
    photo.fill(Qt::white);
    QPainter painter(&photo);
    painter.setPen(QPen(Qt::black, 6));
    painter.drawLine(photo.rect().topLeft(), photo.rect().bottomRight());
    painter.end();
    const QString path = QDir(Paths::temporaryDir())
                             .filePath(QStringLiteral("camera_%1.jpg").arg(Clock::instance().nowMs()));
    QFile file(path);
    if (!Paths::openOwnerOnly(file, QIODevice::WriteOnly | QIODevice::Truncate) || !photo.save(&file, "JPEG"))
        throw std::runtime_error("cannot write the photo");
    co_return path;
}

namespace {

std::unique_ptr<CameraPermission> &permissionSlot()
{
    static std::unique_ptr<CameraPermission> permission;
    return permission;
}

Q_LOGGING_CATEGORY(lcCameraPermission, "quillora.camera.permission")

} // namespace

CameraPermission &CameraPermission::instance()
{
    if (!permissionSlot())
        permissionSlot() = std::make_unique<DesktopCameraPermission>();
    return *permissionSlot();
}

void CameraPermission::setInstance(std::unique_ptr<CameraPermission> permission)
{
    // The previous permission is destroyed here, so references taken earlier from instance() must
    // not be used afterwards.
    permissionSlot() = std::move(permission);
}

QCoro::Task<CameraPermissionStatus> DesktopCameraPermission::request()
{
    co_return CameraPermissionStatus::Granted;
}

void DesktopCameraPermission::openAppSettings()
{
    qCInfo(lcCameraPermission) << "Nessuna pagina di impostazioni per la fotocamera su questo sistema";
}

QCoro::Task<CameraPermissionStatus> FakeCameraPermission::request()
{
    ++requests;
    // Stored as well as returned, so that a later status() agrees with the answer: Denied turns
    // into Granted after one request answered Granted.
    current = answer;
    co_return answer;
}

} // namespace quillora::platform

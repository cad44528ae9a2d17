/*
 * Opens a camera through Qt Multimedia, keeps its latest preview frame and saves photos as JPEG
 * files in the temporary folder. open() builds the capture objects that takePicture() then relies
 * on, so it has to come first. Both are coroutines that hook Qt's separate success and error
 * signals to a local CameraOutcome and wait on it through one shared helper, which turns a failure
 * into an exception. The preview runs beside this: each frame from the video sink replaces the
 * stored image and is then announced.
 */
#include "platform/camera/desktop_camera.h"

#include "platform/clock/clock.h"
#include "platform/files/paths.h"

#include <QCamera>
#include <QCameraDevice>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <stdexcept>

namespace quillora::platform {

namespace {

// Applies to each wait separately, so opening the camera and taking a picture get ten seconds
// each.
constexpr std::chrono::seconds kCameraStepLimit{10};

// Waits for the outcome, failing after the limit.
QCoro::Task<> cameraSettledOrThrow(CameraOutcome &outcome, const char *what)
{
    QTimer limit;
    limit.setSingleShot(true);
    // CameraOutcome passes on just the first result, so a timeout after a real answer changes
    // nothing. A timeout during opening reads "camera start: no answer".
    QObject::connect(&limit, &QTimer::timeout, &outcome, [&outcome, what] {
        outcome.settle(false, QString::fromLatin1(what) + QStringLiteral(": no answer"));
    });
    limit.start(kCameraStepLimit);
    const auto [ok, detail] = co_await qCoro(&outcome, &CameraOutcome::settled);
    if (!ok)
        throw std::runtime_error(detail.toStdString());
}

} // namespace

DesktopCameraSession::DesktopCameraSession() = default;

DesktopCameraSession::~DesktopCameraSession()
{
    // Null when open() was never called or did not find its camera.
    if (m_camera)
        m_camera->stop();
}

QList<CameraDescription> DesktopCameraSession::availableCameras()
{
    QList<CameraDescription> cameras;
    // open() compares ids after this same UTF-8 conversion, so an id from this list can be passed
    // back unchanged. The last value is false for front cameras and for those with no known
    // position.
    for (const QCameraDevice &device : QMediaDevices::videoInputs())
        cameras.append({QString::fromUtf8(device.id()), device.description(),
                        device.position() == QCameraDevice::BackFace});
    return cameras;
}

QCoro::Task<> DesktopCameraSession::open(QString cameraId)
{
    // Stays null unless an id matches. The throw below comes before any member is replaced, so an
    // unknown id leaves an already open camera as it was.
    QCameraDevice chosen;
    for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
        if (QString::fromUtf8(device.id()) == cameraId)
            chosen = device;
    }
    if (chosen.isNull())
        throw std::runtime_error("camera not found");

    m_session = std::make_unique<QMediaCaptureSession>();
    m_camera = std::make_unique<QCamera>(chosen);
    m_capture = std::make_unique<QImageCapture>();
    m_sink = std::make_unique<QVideoSink>();
    m_capture->setFileFormat(QImageCapture::JPEG);
    m_capture->setQuality(QImageCapture::HighQuality);
    // The session takes plain pointers; the unique_ptr members own the objects and must keep them
    // alive while the session uses them.
    m_session->setCamera(m_camera.get());
    m_session->setImageCapture(m_capture.get());
    m_session->setVideoSink(m_sink.get());
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        // Stored before the signal, so a listener that calls previewFrame() gets the new image.
        m_frame = frame.toImage();
        emit previewFrameChanged();
    });

    CameraOutcome outcome;
    // With outcome as the context object, Qt drops these connections when the coroutine's local
    // goes away, so the captured reference is not used after that.
    connect(m_camera.get(), &QCamera::activeChanged, &outcome, [&outcome](bool active) {
        if (active)
            outcome.settle(true, QString());
    });
    connect(m_camera.get(), &QCamera::errorOccurred, &outcome,
            [&outcome](QCamera::Error, const QString &text) { outcome.settle(false, text); });
    m_camera->start();
    if (m_camera->isActive())
        outcome.settle(true, QString());
    co_await cameraSettledOrThrow(outcome, "camera start");
}

QCoro::Task<QString> DesktopCameraSession::takePicture()
{
    // m_capture is null until open() has built it.
    if (!m_capture || !m_capture->isReadyForCapture())
        throw std::runtime_error("camera not ready");
    const QString path = QDir(Paths::temporaryDir())
                             .filePath(QStringLiteral("camera_%1.jpg").arg(Clock::instance().nowMs()));
    CameraOutcome outcome;
    // imageSaved comes once the file is written, whereas imageCaptured would be too early to hand
    // out the path.
    connect(m_capture.get(), &QImageCapture::imageSaved, &outcome,
            [&outcome](int, const QString &) { outcome.settle(true, QString()); });
    connect(m_capture.get(), &QImageCapture::errorOccurred, &outcome,
            [&outcome](int, QImageCapture::Error, const QString &text) { outcome.settle(false, text); });
    m_capture->captureToFile(path);
    co_await cameraSettledOrThrow(outcome, "capture");
    // The capture writes with the default mode; the photo is the owner's alone.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    co_return path;
}

} // namespace quillora::platform

// The entry point the app library looks up when it loads this module.
extern "C" Q_DECL_EXPORT quillora::platform::CameraSession *quilloraCreateDesktopCameraSession()
{
    // The caller takes ownership; no pointer is kept here.
    return new quillora::platform::DesktopCameraSession();
}

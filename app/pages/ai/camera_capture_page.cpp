/*
 * Takes one photo from live preview to a cropped file. start() opens a camera and forwards its
 * frames; capture() then takes a picture, hands its path to the cropper and emits closeRequested
 * with the cropped path or an invalid QVariant. The page can be destroyed while either coroutine
 * waits, so each holds a QPointer and tests it after a co_await before touching members.
 */
#include "pages/ai/camera_capture_page.h"

#include "components/common/app_toast.h"
#include "components/kit/sheet_host.h"
#include "pages/ai/image_cropper_page.h"
#include "utils/ui/ui_texts.h"

#include <QFile>
#include <QLoggingCategory>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCameraPage, "quillora.ai.camera")

using namespace quillora::platform;
using ui_texts::texts;

namespace {

// Rethrowing is the way to read an exception_ptr; the pointer must not be null.
QString cameraErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace

CameraCapturePageState::CameraCapturePageState(QObject *parent)
    : QObject(parent)
    , m_cropper([](QString path) { return ImageCropperPageState::show(std::move(path)); })
{
}

CameraCapturePageState::~CameraCapturePageState() = default;

QCoro::Task<std::optional<QString>> CameraCapturePageState::show(QPointer<QObject>)
{
    const QVariant result =
        co_await SheetHost::instance()->open(QUrl(kPageUrl), QVariantMap(), SheetOptions::fullScreenPage());
    const QString path = result.toString();
    // An invalid QVariant converts to an empty string, so a close without a photo becomes nullopt.
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

void CameraCapturePageState::start()
{
    startCamera();
}

void CameraCapturePageState::capture()
{
    takePhoto();
}

void CameraCapturePageState::fail(const QString &message)
{
    m_errorText = message;
    emit errorTextChanged();
    AppToast::error(this, message);
    // The delay leaves time to read the toast. With this as the context, destroying the page first
    // cancels the close.
    QTimer::singleShot(kCloseDelay, this, [this] { emit closeRequested(QVariant()); });
}

QCoro::Task<> CameraCapturePageState::startCamera()
{
    QPointer<CameraCapturePageState> self(this);
    try {
        m_camera = CameraSession::create();
        connect(m_camera.get(), &CameraSession::previewFrameChanged, this, &CameraCapturePageState::previewFrameChanged);
        const QList<CameraDescription> cameras = m_camera->availableCameras();
        if (cameras.isEmpty()) {
            fail(texts().aiNoCameraAvailable());
            co_return;
        }
        // The first camera is the fallback: of front, back, back the second is opened, of front
        // ones alone the first.
        CameraDescription chosen = cameras.first();
        for (const CameraDescription &camera : cameras) {
            if (camera.facingBack) {
                chosen = camera;
                break;
            }
        }
        co_await m_camera->open(chosen.id);
        if (!self)
            co_return;
        // Set once open() has completed, because takePhoto() refuses to run before that.
        m_initialized = true;
        emit initializedChanged();
    } catch (...) {
        const QString error = cameraErrorText(std::current_exception());
        if (!self)
            co_return;
        qCWarning(lcCameraPage).noquote() << "Errore inizializzazione fotocamera: " + error;
        fail(texts().aiCameraAccessError());
    }
}

QCoro::Task<> CameraCapturePageState::takePhoto()
{
    // m_capturing stays true until the cropper returns, so further presses during cropping are
    // ignored too.
    if (!m_initialized || m_capturing || !m_camera)
        co_return;
    QPointer<CameraCapturePageState> self(this);
    m_capturing = true;
    emit capturingChanged();
    QString photo;
    try {
        photo = co_await m_camera->takePicture();
    } catch (...) {
        const QString error = cameraErrorText(std::current_exception());
        if (!self)
            co_return;
        qCWarning(lcCameraPage).noquote() << "Errore durante la cattura: " + error;
        fail(texts().aiPhotoCaptureError());
        m_capturing = false;
        emit capturingChanged();
        co_return;
    }
    if (!self) {
        // takePicture() left a file that nobody will crop now.
        QFile::remove(photo);
        co_return;
    }
    const std::optional<QString> cropped = co_await m_cropper(photo);
    // The raw photo was only needed for cropping.
    QFile::remove(photo);
    // The cropped file would pass to whoever receives closeRequested; without the page there is no
    // receiver, so it is deleted here.
    if (!self) {
        if (cropped)
            QFile::remove(*cropped);
        co_return;
    }
    m_capturing = false;
    emit capturingChanged();
    emit closeRequested(cropped ? QVariant(*cropped) : QVariant());
}

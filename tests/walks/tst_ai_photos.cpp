// Photos for the AI tutor as a student takes them: the in-app camera, the cropper, the photo sent
// with a question (a send that fails keeps the photo, and trying again succeeds), and a device
// without a camera.
#include "ai_steps.h"

#include "platform/camera/camera.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using quillora::platform::CameraDescription;
using quillora::platform::CameraSession;
using quillora::platform::CloudFaults;
using quillora::platform::CloudService;
using quillora::platform::FakeCameraSession;
using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

namespace {

// The device's cameras for one walk.
class Cameras {
public:
    explicit Cameras(QList<CameraDescription> cameras)
    {
        CameraSession::setFactory([cameras] { return std::make_unique<FakeCameraSession>(cameras); });
    }
    ~Cameras() { CameraSession::setFactory(nullptr); }
};

bool insideWindow(const WalkApp &app, QQuickItem *item)
{
    const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRectF(QPointF(0, 0), QSizeF(app.window()->size())).contains(rect);
}

} // namespace

class AiPhotosWalk : public QObject {
    Q_OBJECT

private slots:
    void aFailedSendKeepsThePhotoAndTryingAgainSucceeds()
    {
        Cameras cameras({{QStringLiteral("back"), QStringLiteral("Back camera"), true}});
        WalkApp::Options options;
        options.relay = true;
        WalkApp app(options);
        openChat(app);
        ask(app, QStringLiteral("Hello tutor"));
        QVERIFY2(answered(app, QStringLiteral("Hello tutor")), qPrintable(screenText(app)));

        // A photo from the camera, through the cropper.
        app.tap(QStringLiteral("attachButton"));
        app.tap(QStringLiteral("Camera"));
        QVERIFY2(app.waitForName(QStringLiteral("shutterButton")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("shutterButton"));
        QQuickItem *frame = app.waitForName(QStringLiteral("cropFrame"));
        QVERIFY2(frame, qPrintable(screenText(app)));
        // The first frame takes in the whole picture (its first line too), and its handles are
        // on the screen.
        QQuickItem *image = app.byName(QStringLiteral("cropImage"));
        QVERIFY(image);
        QCOMPARE(frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height())),
            image->mapRectToScene(QRectF(0, 0, image->width(), image->height())));
        for (int handle = 0; handle < 4; ++handle) {
            QQuickItem *item = app.byName(QStringLiteral("cropHandle%1").arg(handle));
            QVERIFY2(item && insideWindow(app, item), qPrintable(QString::number(handle)));
        }
        app.tap(QStringLiteral("doneButton"));
        QVERIFY2(app.waitForName(QStringLiteral("selectedImage")), qPrintable(screenText(app)));

        // The message's write fails once, after the photo was uploaded: the photo stays selected
        // and can still be read.
        app.typeInto(app.byName(QStringLiteral("chatInput")), QStringLiteral("Solve this one"));
        CloudFaults faults;
        faults.failCode = QStringLiteral("unavailable");
        faults.failMessage = QStringLiteral("The service is unavailable.");
        faults.failCount = 1;
        faults.services = CloudService::Documents;
        faults.pathContains = QStringLiteral("/chats"); // not the sync's own uploads
        app.clearToasts();
        app.setCloudFaults(faults);
        app.tap(QStringLiteral("sendButton"));
        QVERIFY2(app.waitFor([&] { return app.showsTextContaining(QStringLiteral("Error sending the message")); }),
            qPrintable(app.toasts().join(" | ")));
        QVERIFY2(app.byName(QStringLiteral("selectedImage")), "the photo left the selection");
        closeToasts(app);

        // Trying again sends it.
        app.clearToasts();
        app.tap(QStringLiteral("sendButton"));
        QVERIFY2(answered(app, QStringLiteral("Solve this one")),
            qPrintable(screenText(app) + " / " + app.toasts().join(" | ")));
        QVERIFY2(app.toasts().isEmpty(), qPrintable(app.toasts().join(" | ")));
        QVERIFY(!app.byName(QStringLiteral("selectedImage")));
    }

    // A picture file picked from the gallery: the student finds the folder in the file dialog,
    // picks the picture, crops it and sends it with a question. The picture is larger than the
    // gallery's limit, so the app works on a smaller copy, which is gone once the photo is sent;
    // and nothing of it lands in the device's shared temporary folder.
    void aPictureFileIsCroppedAndSent()
    {
        QTemporaryDir pictures;
        const QString name = QStringLiteral("exercise%1").arg(QCoreApplication::applicationPid());
        const QString fileName = name + QStringLiteral(".png");
        QImage exercise(2400, 1800, QImage::Format_RGB32);
        exercise.fill(Qt::white);
        QVERIFY(exercise.save(pictures.filePath(fileName)));
        const auto copiesInSharedTemp = [&] {
            return QDir(QDir::tempPath()).entryList({name + QStringLiteral("_picked_*")}, QDir::Files);
        };

        WalkApp app(withRelay());
        openChat(app);
        app.tap(QStringLiteral("attachButton"));
        app.tap(QStringLiteral("Gallery"));
        // The dialog's folder line takes a typed path (Ctrl+L), as on a desktop.
        QVERIFY2(app.waitForText(QStringLiteral("Open")), qPrintable(screenText(app)));
        QTest::keyClick(app.window(), Qt::Key_L, Qt::ControlModifier);
        app.type(pictures.path());
        QTest::keyClick(app.window(), Qt::Key_Return);
        QVERIFY2(app.waitForText(fileName), qPrintable(screenText(app)));
        app.tap(fileName);
        app.tap(QStringLiteral("Open"));
        QVERIFY2(app.waitForName(QStringLiteral("cropFrame")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("doneButton"));
        QVERIFY2(app.waitForName(QStringLiteral("selectedImage")), qPrintable(screenText(app)));
        ask(app, QStringLiteral("Solve this picture"));
        QVERIFY2(answered(app, QStringLiteral("Solve this picture")), qPrintable(screenText(app)));
        QVERIFY(!app.byName(QStringLiteral("selectedImage")));

        QCOMPARE(copiesInSharedTemp(), QStringList());
        QCOMPARE(QDir(QDir(app.dataDir()).filePath(QStringLiteral("tmp"))).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::exists(pictures.filePath(fileName)));
        QCOMPARE(app.entriesNotOwnerOnly(), QStringList());
    }

    void withoutACameraTheStudentIsToldAndThePageCloses()
    {
        Cameras none({});
        WalkApp app;
        openChat(app);
        app.tap(QStringLiteral("attachButton"));
        app.tapWithoutWaiting(app.byText(QStringLiteral("Camera")));
        // While the page is up: the message, no spinner, no shutter.
        QVERIFY2(app.waitFor([&] {
            return app.byName(QStringLiteral("cameraPage")) && app.showsText(QStringLiteral("No camera available"))
                && !app.byName(QStringLiteral("cameraSpinner")) && !app.byName(QStringLiteral("shutterButton"));
        },
                     1900),
            qPrintable(screenText(app)));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("cameraPage")); }, 5000), "the camera page did not close");
        closeToasts(app);
        QVERIFY(app.byName(QStringLiteral("chatInput")));
    }
};

QTEST_MAIN(AiPhotosWalk)
#include "tst_ai_photos.moc"

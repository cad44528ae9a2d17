// The crop screen's geometry and crop, and the camera page's flow over a fake camera.

#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "pages/ai/camera_capture_page.h"
#include "pages/ai/image_cropper_page.h"
#include "platform/camera/camera.h"
#include "platform/files/paths.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QImageReader>
#include <QFile>
#include <QImageWriter>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

using namespace quillora::platform;
using namespace quillora::test;

class TestImagePages : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_data;

    QString photo(QSize size, QImageIOHandler::Transformation transformation = QImageIOHandler::TransformationNone)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = m_data->file(QStringLiteral("photo_%1x%2.jpg").arg(size.width()).arg(size.height()));
        QImageWriter writer(path, "jpeg");
        writer.setTransformation(transformation);
        writer.write(image);
        return path;
    }

    // A camera page over fake cameras; the last session made is kept for inspection.
    FakeCameraSession *m_session = nullptr;
    void useCameras(QList<CameraDescription> cameras, bool failOpen = false, bool failCapture = false)
    {
        CameraSession::setFactory([this, cameras, failOpen, failCapture] {
            auto session = std::make_unique<FakeCameraSession>(cameras);
            session->failOpen = failOpen;
            session->failCapture = failCapture;
            m_session = session.get();
            return session;
        });
    }

private slots:
    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_data->path());
    }

    void cleanup() { CameraSession::setFactory(nullptr); }

    void imageIsFittedAndFramed()
    {
        ImageCropperPageState cropper;
        cropper.loadNow(photo(QSize(1200, 1600)));
        cropper.setViewSize(400, 800);
        // Taller view than the photo: the width inside the margins, centred vertically; the first
        // frame is 80 % of the shown width, 4:3, centred on the picture.
        QCOMPARE(cropper.displayRect(), QRectF(24, (800 - 352 * 4.0 / 3) / 2, 352, 352 * 4.0 / 3));
        QCOMPARE(cropper.cropRect(), QRectF(200 - 140.8, 400 - 105.6, 281.6, 211.2));
        // A later resize (a rotation) keeps the frame.
        cropper.setViewSize(800, 400);
        QCOMPARE(cropper.cropRect(), QRectF(200 - 140.8, 400 - 105.6, 281.6, 211.2));

        // A wider view than the photo: full height, centred horizontally.
        QCOMPARE(ImageCropperPageState::fitRect(QSizeF(1000, 400), QSize(800, 800)), QRectF(300, 0, 400, 400));
    }

    // A photo stored on its side shows, and is cropped, upright.
    void photoIsShownUpright()
    {
        ImageCropperPageState cropper;
        cropper.loadNow(photo(QSize(1600, 1200), QImageIOHandler::TransformationRotate90));
        QCOMPARE(cropper.image().size(), QSize(1200, 1600));
    }

    void handlesStopBeforeTheOppositeCorner()
    {
        ImageCropperPageState cropper;
        cropper.loadNow(photo(QSize(1200, 1600)));
        cropper.setViewSize(400, 800);
        const QRectF start = cropper.cropRect();
        cropper.moveHandle(ImageCropperPageState::TopLeft, 1000, 1000);
        QCOMPARE(cropper.cropRect().topLeft(), start.bottomRight() - QPointF(30, 30));
        QCOMPARE(cropper.cropRect().bottomRight(), start.bottomRight());
        // Dragged far out, the corner stops at the displayed image's edges.
        cropper.moveHandle(ImageCropperPageState::BottomRight, 5000, 5000);
        QCOMPARE(cropper.cropRect().bottomRight(), cropper.displayRect().bottomRight());
        cropper.moveHandle(ImageCropperPageState::TopLeft, -5000, -5000);
        QCOMPARE(cropper.cropRect(), cropper.displayRect());
    }

    // A very wide photo: the 4:3 first frame reaches above and below the picture; a crop before
    // any drag takes only the picture's pixels, and the first drag clamps the moved edges.
    void wideImageFrameReachesPastThePicture()
    {
        ImageCropperPageState cropper;
        cropper.loadNow(photo(QSize(4000, 1000)));
        cropper.setViewSize(400, 800);
        const QRectF shown = cropper.displayRect();
        QCOMPARE(shown, QRectF(24, 400 - 44, 352, 88));
        QCOMPARE(cropper.cropRect(), QRectF(200 - 140.8, 400 - 105.6, 281.6, 211.2));

        const std::optional<QString> cropped = cropper.cropNow();
        QVERIFY(cropped.has_value());
        QCOMPARE(QImageReader(*cropped).read().size(), QSize(3200, 1000));
        QVERIFY(QFileInfo(*cropped).fileName().startsWith(QStringLiteral("cropped_")));

        cropper.moveHandle(ImageCropperPageState::TopLeft, 1, 1);
        QCOMPARE(cropper.cropRect().top(), shown.top());
        QCOMPARE(cropper.cropRect().left(), 200 - 140.8 + 1);
        QCOMPARE(cropper.cropRect().bottom(), 400 + 105.6);
    }

    // A file that is no picture: the page says which one it could not read, and there is
    // nothing to crop. A pipe behind a picture's name is not even opened.
    void unreadablePictureIsReported_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("text named .jpg") << "notes.jpg" << QByteArray("not a picture\n") << false;
        QTest::newRow("empty file") << "empty.png" << QByteArray() << false;
        QTest::newRow("pipe behind a picture name") << "pipe.jpg" << QByteArray() << true;
    }

    void unreadablePictureIsReported()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, fifo);
        const QString path = m_data->file(name);
        if (fifo) {
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ImageCropperPageState cropper;
        QSignalSpy shown(&cropper, &ImageCropperPageState::imageChanged);
        cropper.setImagePath(path);
        // A decode that ends before the page awaits it reports within the call itself.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() > 0, 5000);
        cropper.setViewSize(400, 800);
        QVERIFY(cropper.failed());
        QVERIFY(!cropper.loaded());
        QCOMPARE(cropper.errorText(), QStringLiteral("Error loading the image: ") + name);
        QVERIFY(!cropper.cropNow().has_value());
    }

    void cropPixels_data()
    {
        QTest::addColumn<QRectF>("crop");
        QTest::addColumn<QRect>("pixels");
        // Displayed at (0, 100) 400 x 300 for a 1200 x 900 image: 3 pixels per point.
        QTest::newRow("inside") << QRectF(10, 110, 100, 50) << QRect(30, 30, 300, 150);
        QTest::newRow("rounded") << QRectF(10.2, 110.1, 100.3, 50.1) << QRect(31, 30, 301, 150);
        QTest::newRow("past the corner") << QRectF(350, 350, 100, 100) << QRect(1050, 750, 150, 150);
        QTest::newRow("wholly outside") << QRectF(500, 0, 50, 50) << QRect();
    }

    void cropPixels()
    {
        QFETCH(QRectF, crop);
        QFETCH(QRect, pixels);
        const QRect got = ImageCropperPageState::cropPixels(QRectF(0, 100, 400, 300), crop, QSize(1200, 900));
        if (pixels.isNull())
            QVERIFY(got.isEmpty());
        else
            QCOMPARE(got, pixels);
    }

    void cropOutsideTheImageWritesNothing()
    {
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QVERIFY(!ImageCropperPageState::writeCrop(image, QRect()).has_value());
        QCOMPARE(QDir(Paths::temporaryDir()).entryList(QDir::Files), QStringList());
    }

    void noCameraShowsTheMessageAndCloses()
    {
        useCameras({});
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        CameraCapturePageState page;
        QSignalSpy closes(&page, &CameraCapturePageState::closeRequested);
        // The page closes once the message has been up for a while. That wait runs on the real
        // clock, so the test bounds it from below only (a crowded machine only makes it longer);
        // a coarse timer may fire up to a twentieth early.
        QElapsedTimer sinceStart;
        sinceStart.start();
        qint64 closedAtMs = -1;
        connect(&page, &CameraCapturePageState::closeRequested, this, [&] { closedAtMs = sinceStart.elapsed(); });
        await(page.startCamera());
        QCOMPARE(toasts.size(), 1);
        QCOMPARE(toasts.first().at(0).toInt(), int(ToastHost::Error));
        QCOMPARE(toasts.first().at(2).toString(), QStringLiteral("No camera available"));
        QTRY_COMPARE_WITH_TIMEOUT(closes.size(), 1, 30000);
        QVERIFY2(closedAtMs >= CameraCapturePageState::kCloseDelay.count() * 19 / 20, qPrintable(QString::number(closedAtMs)));
        QVERIFY(!closes.first().first().isValid());
        QVERIFY(!page.initialized());
    }

    void opensTheBackCamera()
    {
        useCameras({{QStringLiteral("front"), QStringLiteral("Front"), false},
                    {QStringLiteral("back"), QStringLiteral("Back"), true}});
        CameraCapturePageState page;
        await(page.startCamera());
        QVERIFY(page.initialized());
        QCOMPARE(m_session->openedCamera(), QStringLiteral("back"));

        useCameras({{QStringLiteral("a"), QStringLiteral("A"), false}, {QStringLiteral("b"), QStringLiteral("B"), false}});
        CameraCapturePageState second;
        await(second.startCamera());
        QCOMPARE(m_session->openedCamera(), QStringLiteral("a"));
    }

    void cameraFailuresShowTheirMessage()
    {
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        useCameras({{QStringLiteral("back"), QStringLiteral("Back"), true}}, true);
        CameraCapturePageState failing;
        await(failing.startCamera());
        QVERIFY(!failing.initialized());
        QCOMPARE(toasts.last().at(2).toString(), QStringLiteral("Error accessing the camera"));

        useCameras({{QStringLiteral("back"), QStringLiteral("Back"), true}}, false, true);
        CameraCapturePageState page;
        await(page.startCamera());
        await(page.takePhoto());
        QCOMPARE(toasts.last().at(2).toString(), QStringLiteral("Error while taking the photo"));
        QVERIFY(!page.capturing());
    }

    // The photo goes to the cropper; the page closes with the cropper's result and the raw photo
    // is gone.
    void photoGoesThroughTheCropper()
    {
        useCameras({{QStringLiteral("back"), QStringLiteral("Back"), true}});
        CameraCapturePageState page;
        QString handed;
        const QString croppedPath = m_data->file(QStringLiteral("cropped.jpg"));
        page.setCropper([&](QString path) -> QCoro::Task<std::optional<QString>> {
            handed = path;
            co_return croppedPath;
        });
        QSignalSpy closes(&page, &CameraCapturePageState::closeRequested);
        await(page.takePhoto()); // ignored before the camera is open
        QVERIFY(handed.isEmpty());

        await(page.startCamera());
        await(page.takePhoto());
        QVERIFY(!handed.isEmpty());
        QVERIFY(!QFile::exists(handed));
        QCOMPARE(closes.size(), 1);
        QCOMPARE(closes.first().first().toString(), croppedPath);
    }
};

QTEST_MAIN(TestImagePages)
#include "tst_image_pages.moc"

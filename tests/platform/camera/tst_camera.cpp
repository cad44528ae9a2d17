// The device's cameras come from the camera module, which the app library loads from beside itself
// the first time a camera is wanted (the app starts without Qt Multimedia); a factory installed by
// tests and review pages is used instead when there is one.
#include "platform/camera/camera.h"

#include <QTest>

using namespace quillora::platform;

class TestCamera : public QObject {
    Q_OBJECT

private slots:
    void theDeviceCameraComesFromItsModule()
    {
        std::unique_ptr<CameraSession> session;
        try {
            session = CameraSession::create();
        } catch (const std::exception &e) {
            QFAIL(e.what());
        }
        QVERIFY(session);
        QVERIFY(!qobject_cast<FakeCameraSession *>(session.get()));
        // Asking for the cameras runs the module's code; a machine may have none.
        const QList<CameraDescription> cameras = session->availableCameras();
        for (const CameraDescription &camera : cameras)
            QVERIFY(!camera.id.isEmpty());
        // A second session comes from the module already loaded.
        QVERIFY(CameraSession::create());
    }

    void anInstalledFactoryIsUsedInstead()
    {
        CameraSession::setFactory([] { return std::make_unique<FakeCameraSession>(); });
        QVERIFY(qobject_cast<FakeCameraSession *>(CameraSession::create().get()));
        CameraSession::setFactory(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestCamera)
#include "tst_camera.moc"

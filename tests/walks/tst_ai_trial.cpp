// The AI trial's try-outs as a student meets them on the trial page (opened as its review page: the
// first-run flow never places it): study material for the prepared topic and for another one that
// the relay leaves unanswered, a photographed exercise solved through the relay stand-in, and the
// camera refused, missing, refused for good, and a photo the relay never answers. A finished
// try-out, even one that ended in the error screen, moves the wizard on to its "well done" page;
// closing the camera without a photo leaves the student on the trial page.
#include "ai_steps.h"

#include "platform/camera/camera.h"
#include "relay_server.h"

#include <QTest>

using quillora::platform::CameraDescription;
using quillora::platform::CameraPermission;
using quillora::platform::CameraPermissionStatus;
using quillora::platform::CameraSession;
using quillora::platform::FakeCameraPermission;
using quillora::platform::FakeCameraSession;
using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

namespace {

// The device's cameras and the camera permission for one walk.
class Device {
public:
    Device()
    {
        setCameras({{QStringLiteral("back"), QStringLiteral("Back camera"), true}});
        auto owned = std::make_unique<FakeCameraPermission>();
        permission = owned.get();
        CameraPermission::setInstance(std::move(owned));
    }
    ~Device()
    {
        CameraSession::setFactory(nullptr);
        CameraPermission::setInstance(nullptr);
    }
    void setCameras(QList<CameraDescription> cameras)
    {
        CameraSession::setFactory([cameras] { return std::make_unique<FakeCameraSession>(cameras); });
    }
    FakeCameraPermission *permission = nullptr;
};

const QString kErrorTitle = QStringLiteral("Oops... the hamster is tired 🐹💤");

void openTrial(WalkApp &app)
{
    app.openReviewPage(QStringLiteral("onboarding-trial-ai"));
    QVERIFY2(app.waitForName(QStringLiteral("aiTrial_material")), qPrintable(screenText(app)));
    app.settle();
}

bool wellDone(WalkApp &app)
{
    return app.waitFor([&] { return app.showsTextContaining(QStringLiteral("Great job!")); });
}

// The device's clock moves on by `ms` until the page shows the tired hamster: the limit counts from
// the relay's reply, which may still be on its way when the relay has the request.
bool hamsterAfter(WalkApp &app, qint64 ms)
{
    return app.waitFor([&] {
        if (app.showsText(kErrorTitle))
            return true;
        app.advanceClock(ms);
        return false;
    });
}

// The photo from the camera page, through the cropper.
void takePhoto(WalkApp &app)
{
    QVERIFY2(app.waitForName(QStringLiteral("shutterButton")), qPrintable(screenText(app)));
    app.tap(QStringLiteral("shutterButton"));
    QVERIFY2(app.waitForName(QStringLiteral("cropFrame")), qPrintable(screenText(app)));
    // The try-out's wait starts at once (its spinner turns until the answer): no settling here.
    app.tapWithoutWaiting(app.byName(QStringLiteral("doneButton")));
}

} // namespace

class AiTrialWalk : public QObject {
    Q_OBJECT

private slots:
    void preparedStudyMaterial()
    {
        Device device;
        WalkApp app(withRelay());
        openTrial(app);
        app.tap(QStringLiteral("aiTrial_material"));
        QQuickItem *topic = app.waitForName(QStringLiteral("trialMaterialTopic"));
        QVERIFY2(topic, qPrintable(screenText(app)));
        app.settle();
        const QString subject = topic->property("text").toString();
        QVERIFY(!subject.isEmpty());
        app.tapWithoutWaiting(app.byName(QStringLiteral("trialMaterialAction")));
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("⚡ Processing your topic…")); }),
            qPrintable(screenText(app)));
        // The learning page with the prepared cards on the subject; no relay call.
        QVERIFY2(app.waitForName(QStringLiteral("tabs")), qPrintable(screenText(app)));
        app.settle();
        QCOMPARE(app.relay()->requestCount(), 0);
        app.back();
        QVERIFY2(wellDone(app), qPrintable(screenText(app)));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }

    void chatWithThePreparedQuestion()
    {
        Device device;
        WalkApp app(withRelay());
        openTrial(app);
        app.tap(QStringLiteral("aiTrial_chat"));
        QVERIFY2(app.waitForName(QStringLiteral("trialChatQuestion")), qPrintable(screenText(app)));
        app.settle();
        app.tapWithoutWaiting(app.byName(QStringLiteral("trialChatSend")));
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("trialChatLoadingMessage")); }), qPrintable(screenText(app)));
        QVERIFY2(app.waitFor([&] { return app.showsTextContaining(QStringLiteral("Great question!")); }),
            qPrintable(screenText(app)));
        app.settle();
        QCOMPARE(app.relay()->requestCount(), 0);
        app.tap(QStringLiteral("trialChatContinue"));
        QVERIFY2(wellDone(app), qPrintable(screenText(app)));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }

    void studyMaterialTheRelayLeavesUnanswered()
    {
        Device device;
        WalkApp app(withRelay());
        app.relay()->switches().status = 500;
        openTrial(app);
        app.tap(QStringLiteral("aiTrial_material"));
        QQuickItem *topic = app.waitForName(QStringLiteral("trialMaterialTopic"));
        QVERIFY2(topic, qPrintable(screenText(app)));
        app.settle();
        app.tap(topic);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier); // select all
        app.type(QStringLiteral("Volcanoes"));
        app.tapWithoutWaiting(app.byName(QStringLiteral("trialMaterialAction")));
        QVERIFY2(app.waitFor([&] { return app.relay()->requestCount() == 1; }), qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("trialMaterialLoadingMessage")), qPrintable(screenText(app)));
        // The answer may still come until the limit; past it, the tired hamster.
        QVERIFY2(hamsterAfter(app, 46000), qPrintable(screenText(app)));
        app.settle();
        app.tap(QStringLiteral("Got it, go to the app! 👉"));
        QVERIFY2(wellDone(app), qPrintable(screenText(app)));
    }

    void photographedExerciseIsSolved()
    {
        Device device;
        device.permission->current = CameraPermissionStatus::Denied; // not asked yet
        WalkApp app(withRelay());
        openTrial(app);
        app.tap(QStringLiteral("aiTrial_camera"));
        takePhoto(app);
        QCOMPARE(device.permission->requests, 1);
        // The solution on the exercise page.
        QVERIFY2(app.waitForText(QStringLiteral("Step 1")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Exercise solution")));
        app.settle();
        QCOMPARE(app.relay()->requestCount(), 1);
        QVERIFY(app.relay()->lastBody().contains("solve_exercise"));
        app.back();
        QVERIFY2(wellDone(app), qPrintable(screenText(app)));
    }

    void cameraRefusedMissingAndUnanswered()
    {
        Device device;
        device.permission->current = CameraPermissionStatus::Denied;
        device.permission->answer = CameraPermissionStatus::Denied;
        WalkApp app(withRelay());
        openTrial(app);

        // Refused: the permission screen; trying again asks again, and there is no camera.
        app.tap(QStringLiteral("aiTrial_camera"));
        QVERIFY2(app.waitForText(QStringLiteral("Camera not accessible 📷")), qPrintable(screenText(app)));
        app.settle();
        QVERIFY(app.eventuallyShows(QStringLiteral("To photograph an exercise, the app needs access to the camera.")));
        device.setCameras({});
        device.permission->answer = CameraPermissionStatus::Granted;
        app.tapWithoutWaiting(app.byText(QStringLiteral("Allow and try again")));
        QVERIFY2(app.waitForText(QStringLiteral("No camera available")), qPrintable(screenText(app)));
        QCOMPARE(device.permission->requests, 2);
        // No photo: the try-out closes and the student is back on the trial page, not moved on.
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("trialCameraPage")); }), qPrintable(screenText(app)));
        closeToasts(app);
        QVERIFY2(app.waitForName(QStringLiteral("aiTrial_camera")), qPrintable(screenText(app)));
        QVERIFY(!app.showsTextContaining(QStringLiteral("Great job!")));

        // Refused for good: the way to the settings, and back.
        device.permission->current = CameraPermissionStatus::PermanentlyDenied;
        app.tap(QStringLiteral("aiTrial_camera"));
        QVERIFY2(app.waitForText(QStringLiteral("Open Settings")), qPrintable(screenText(app)));
        app.settle();
        QVERIFY(app.eventuallyShows(QStringLiteral("You have denied camera access. You can enable it from the Device Settings.")));
        app.tap(QStringLiteral("Open Settings"));
        QCOMPARE(device.permission->settingsOpened, 1);
        app.tap(QStringLiteral("Go back"));
        QVERIFY2(app.waitForName(QStringLiteral("aiTrial_camera")), qPrintable(screenText(app)));

        // Allowed, with a camera, but the relay never answers: the tired hamster at the limit.
        device.permission->current = CameraPermissionStatus::Granted;
        device.setCameras({{QStringLiteral("back"), QStringLiteral("Back camera"), true}});
        app.relay()->switches().status = 500;
        app.tap(QStringLiteral("aiTrial_camera"));
        takePhoto(app);
        QVERIFY2(app.waitFor([&] { return app.relay()->requestCount() == 1; }), qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("trialCameraPhoto")), qPrintable(screenText(app)));
        QVERIFY2(hamsterAfter(app, 31000), qPrintable(screenText(app)));
        app.settle();
        app.tap(QStringLiteral("Got it, go to the app! 👉"));
        QVERIFY2(wellDone(app), qPrintable(screenText(app)));
    }
};

QTEST_MAIN(AiTrialWalk)
#include "tst_ai_trial.moc"

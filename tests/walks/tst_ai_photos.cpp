// Photos for the AI tutor as a student takes them: the in-app camera, the cropper, the photo sent
// with a question (a send that fails keeps the photo, and trying again succeeds; photos slower to
// upload than the answer's wait go once), a file that is no picture, and a device without a camera.
#include "ai_steps.h"
#include "held_uploads.h"

#include "pages/ai/ai_chat_page.h"

#include "platform/camera/camera.h"

#include <QDir>
#include <QFile>
#include <QLineF>
#include <QScopeGuard>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using quillora::platform::CameraDescription;
using quillora::platform::CameraSession;
using quillora::platform::CloudFaults;
using quillora::platform::CloudService;
using quillora::platform::FakeCameraSession;
using quillora::platform::Cloud;
using quillora::test::HeldUploads;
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

// The list row that shows this file name: the item above the name that the list's view holds.
QQuickItem *rowOf(QQuickItem *name)
{
    QQuickItem *row = name;
    while (row->parentItem() && !(row->parentItem()->parentItem() && row->parentItem()->parentItem()->inherits("QQuickFlickable")))
        row = row->parentItem();
    return row;
}

// A photo from the in-app camera, through the cropper, into the chat's composer.
void takePhoto(WalkApp &app)
{
    const int before = int(app.allByName(QStringLiteral("selectedImage")).size());
    app.tap(QStringLiteral("attachButton"));
    app.tap(QStringLiteral("Camera"));
    QVERIFY2(app.waitForName(QStringLiteral("shutterButton")), qPrintable(screenText(app)));
    app.tap(QStringLiteral("shutterButton"));
    QVERIFY2(app.waitForName(QStringLiteral("doneButton")), qPrintable(screenText(app)));
    app.tap(QStringLiteral("doneButton"));
    QVERIFY2(app.waitFor([&] { return app.allByName(QStringLiteral("selectedImage")).size() == before + 1; }),
        qPrintable(screenText(app)));
}

// The chat photos the cloud holds for the signed-in student.
QStringList storedPhotos(const WalkApp &app)
{
    const auto user = AuthService::instance().currentUser();
    return user ? app.cloud()->storedObjects(QStringLiteral("users/%1/ai_chats/").arg(user->uid)) : QStringList();
}

QString composerText(const WalkApp &app)
{
    QQuickItem *input = app.byName(QStringLiteral("chatInput"));
    return input ? input->property("text").toString() : QStringLiteral("<no input>");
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
        // The first frame: 80 % of the picture's shown width, 4:3, centred on it; its handles
        // are on the screen.
        QQuickItem *image = app.byName(QStringLiteral("cropImage"));
        QVERIFY(image);
        const QRectF shown = image->mapRectToScene(QRectF(0, 0, image->width(), image->height()));
        const QRectF framed = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        QVERIFY2(qAbs(framed.width() - shown.width() * 0.8) < 0.5 && qAbs(framed.height() - framed.width() * 0.75) < 0.5
                && QLineF(framed.center(), shown.center()).length() < 0.5,
            qPrintable(QStringLiteral("frame %1,%2 %3x%4 on picture %5,%6 %7x%8")
                           .arg(framed.x()).arg(framed.y()).arg(framed.width()).arg(framed.height())
                           .arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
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

    // Two photos and a question whose uploads take longer than the wait for the tutor's answer:
    // Send stays off until the message is stored, each photo goes up once, the question is stored
    // once and answered, no error is shown and the composer is empty.
    void photosSlowerThanTheAnswersWaitAreSentOnce()
    {
        Cameras cameras({{QStringLiteral("back"), QStringLiteral("Back camera"), true}});
        // The wait is shortened so the uploads outlast it in a few seconds, not 25.
        const int answerWaitMs = 1500;
        AiChatPageState::setAnswerWaitMs(answerWaitMs);
        const auto restoreWait = qScopeGuard([] { AiChatPageState::setAnswerWaitMs(0); });
        WalkApp app(withRelay());
        openChat(app);
        takePhoto(app);
        takePhoto(app);
        app.typeInto(app.byName(QStringLiteral("chatInput")), QStringLiteral("load send 1"));

        const auto uploads = HeldUploads::install(Cloud::app());
        app.clearToasts();
        // The page then waits with a turning indicator: the walk does not wait for it to rest.
        app.tapWithoutWaiting(app.byName(QStringLiteral("sendButton")));
        QVERIFY2(app.waitFor([&] { return uploads->puts().size() == 1; }), qPrintable(screenText(app)));
        // Longer than the answer's wait, with the first photo still on its way: Send stays off,
        // and a tap on it sends nothing.
        app.pause(answerWaitMs + 1000);
        QQuickItem *send = app.byName(QStringLiteral("sendButton"));
        QVERIFY(send);
        QVERIFY2(!send->isEnabled(), "Send is on again before the message is stored");
        app.tapWithoutWaiting(send);
        app.pause(300);
        QCOMPARE(uploads->puts().size(), 1);
        QCOMPARE(composerText(app), QStringLiteral("load send 1"));

        uploads->release();
        // The first answer brings the review question, which lies over the chat until answered.
        declineTheReviewQuestion(app);
        QVERIFY2(answered(app, QStringLiteral("load send 1")), qPrintable(screenText(app) + " / " + app.toasts().join(" | ")));
        QCOMPARE(uploads->puts().size(), 2);
        const QMap<QString, QVariantMap> chats = storedChats(app);
        QCOMPARE(chats.size(), 1);
        // The question and its answer.
        QCOMPARE(storedMessageCount(app, chats.first().value(QStringLiteral("id")).toString()), 2);
        QCOMPARE(storedPhotos(app).size(), 2);
        QVERIFY2(app.toasts().isEmpty(), qPrintable(app.toasts().join(" | ")));
        QCOMPARE(composerText(app), QString());
        QVERIFY(!app.byName(QStringLiteral("selectedImage")));
    }

    // The second photo's upload fails: the first one does not stay in the cloud, the student is
    // told, and the question and both photos stay in the composer for the next try, which sends
    // them.
    void aFailedUploadLeavesNothingInTheCloud()
    {
        Cameras cameras({{QStringLiteral("back"), QStringLiteral("Back camera"), true}});
        WalkApp app(withRelay());
        openChat(app);
        takePhoto(app);
        takePhoto(app);
        app.typeInto(app.byName(QStringLiteral("chatInput")), QStringLiteral("load send 1"));

        const auto uploads = HeldUploads::install(Cloud::app(), false);
        uploads->failUploadEndingWith(QStringLiteral("_1.jpg"));
        app.clearToasts();
        app.tap(QStringLiteral("sendButton"));
        const QString told = QStringLiteral("Error sending the message: Error uploading image 1: ");
        QVERIFY2(app.waitFor([&] {
            const QStringList toasts = app.toasts();
            return std::any_of(toasts.cbegin(), toasts.cend(), [&](const QString &toast) { return toast.startsWith(told); });
        }),
            qPrintable(app.toasts().join(" | ")));
        QCOMPARE(uploads->puts().size(), 2);
        QCOMPARE(storedPhotos(app), QStringList());
        // The toast lies over the composer until the student closes it.
        closeToasts(app);
        QCOMPARE(composerText(app), QStringLiteral("load send 1"));
        QCOMPARE(app.allByName(QStringLiteral("selectedImage")).size(), 2);

        app.setCloudFaults({});
        app.clearToasts();
        app.tap(QStringLiteral("sendButton"));
        // The first answer brings the review question, which lies over the chat until answered.
        declineTheReviewQuestion(app);
        QVERIFY2(answered(app, QStringLiteral("load send 1")), qPrintable(screenText(app) + " / " + app.toasts().join(" | ")));
        QCOMPARE(storedPhotos(app).size(), 2);
        QVERIFY2(app.toasts().isEmpty(), qPrintable(app.toasts().join(" | ")));
        QCOMPARE(composerText(app), QString());
        QVERIFY(!app.byName(QStringLiteral("selectedImage")));
    }

    // A picture file picked from the gallery: the student finds the folder in the picker (its
    // folder line takes a typed path, as on a desktop, and a folder row opens the folder), reads
    // the picture's row, picks the picture, crops it and sends it with a question. The picture is
    // larger than the gallery's limit, so the app works on a smaller copy, which is gone once the
    // photo is sent; and nothing of it lands in the device's shared temporary folder.
    void aPictureFileIsCroppedAndSent()
    {
        QTemporaryDir pictures;
        const QString name = QStringLiteral("exercise%1").arg(QCoreApplication::applicationPid());
        const QString fileName = name + QStringLiteral(".png");
        QImage exercise(2400, 1800, QImage::Format_RGB32);
        exercise.fill(Qt::white);
        QVERIFY(QDir(pictures.path()).mkdir(QStringLiteral("Homework")));
        QVERIFY(exercise.save(QDir(pictures.path()).filePath(QStringLiteral("Homework/") + fileName)));
        QVERIFY(exercise.save(QDir(pictures.path()).filePath(QStringLiteral("holiday photo with a rather long name.png"))));
        const auto copiesInSharedTemp = [&] {
            return QDir(QDir::tempPath()).entryList({name + QStringLiteral("_picked_*")}, QDir::Files);
        };

        WalkApp::Options options = withRelay();
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        openChat(app);
        app.tap(QStringLiteral("attachButton"));
        app.tap(QStringLiteral("Gallery"));
        QQuickItem *folder = app.waitForName(QStringLiteral("folderField"));
        QVERIFY2(folder, qPrintable(screenText(app)));
        app.tap(folder);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
        app.type(pictures.path());
        QTest::keyClick(app.window(), Qt::Key_Return);
        QVERIFY2(app.waitForText(QStringLiteral("Homework")), qPrintable(screenText(app)));
        // Every row reads clearly: a name, its size and its date are not drawn over each other.
        QQuickItem *holiday = app.waitForText(QStringLiteral("holiday photo with a rather long name.png"));
        QVERIFY2(holiday, qPrintable(screenText(app)));
        QString overlap = overlappingTexts(app, rowOf(holiday));
        QVERIFY2(overlap.isEmpty(), qPrintable(QStringLiteral("drawn over each other: ") + overlap));
        app.tap(QStringLiteral("Homework"));
        QVERIFY2(app.waitForText(fileName), qPrintable(screenText(app)));
        overlap = overlappingTexts(app, rowOf(app.byText(fileName)));
        QVERIFY2(overlap.isEmpty(), qPrintable(QStringLiteral("drawn over each other: ") + overlap));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral(" KB\u2069 · ")), qPrintable(screenText(app)));
        app.tap(fileName);
        QVERIFY2(app.waitForName(QStringLiteral("cropFrame")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("doneButton"));
        QVERIFY2(app.waitForName(QStringLiteral("selectedImage")), qPrintable(screenText(app)));
        ask(app, QStringLiteral("Solve this picture"));
        QVERIFY2(answered(app, QStringLiteral("Solve this picture")), qPrintable(screenText(app)));
        QVERIFY(!app.byName(QStringLiteral("selectedImage")));

        QCOMPARE(copiesInSharedTemp(), QStringList());
        QCOMPARE(QDir(QDir(app.dataDir()).filePath(QStringLiteral("tmp"))).entryList(QDir::Files), QStringList());
        QVERIFY(QFile::exists(QDir(pictures.path()).filePath(QStringLiteral("Homework/") + fileName)));
        QCOMPARE(app.entriesNotOwnerOnly(), QStringList());
    }

    // Files named as pictures that are none (text, nothing at all): the cropper says which one it
    // could not read instead of turning for ever, and the student gets back to the chat, where
    // a real picture can still be sent.
    void aFileThatIsNoPictureIsReportedAndTheStudentGetsBack()
    {
        QTemporaryDir pictures;
        {
            QFile text(QDir(pictures.path()).filePath(QStringLiteral("notes.jpg")));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("These are my notes, not a photo.\n");
            QFile empty(QDir(pictures.path()).filePath(QStringLiteral("empty.png")));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        QImage board(800, 600, QImage::Format_RGB32);
        board.fill(Qt::white);
        QVERIFY(board.save(QDir(pictures.path()).filePath(QStringLiteral("board.png"))));

        WalkApp::Options options = withRelay();
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        openChat(app);
        const auto pickFromGallery = [&](const QString &fileName) {
            app.tap(QStringLiteral("attachButton"));
            app.tap(QStringLiteral("Gallery"));
            QQuickItem *folder = app.waitForName(QStringLiteral("folderField"));
            QVERIFY2(folder, qPrintable(screenText(app)));
            app.tap(folder);
            QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
            app.type(pictures.path());
            QTest::keyClick(app.window(), Qt::Key_Return);
            QVERIFY2(app.waitForText(fileName), qPrintable(screenText(app)));
            app.tap(fileName);
        };
        for (const QString &fileName : {QStringLiteral("notes.jpg"), QStringLiteral("empty.png")}) {
            pickFromGallery(fileName);
            if (QTest::currentTestFailed())
                return;
            QVERIFY2(app.waitForText(QStringLiteral("Error loading the image: ") + fileName), qPrintable(screenText(app)));
            app.settle();
            QVERIFY2(!app.byName(QStringLiteral("doneButton")), "Done is offered on a picture that could not be read");
            app.tap(QStringLiteral("cropErrorBack"));
            QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("chatInput")) != nullptr && !app.byName(QStringLiteral("cropError")); }),
                qPrintable(screenText(app)));
            QVERIFY(!app.byName(QStringLiteral("selectedImage")));
        }

        // A real picture goes through as before.
        pickFromGallery(QStringLiteral("board.png"));
        QVERIFY2(app.waitForName(QStringLiteral("cropFrame")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("doneButton"));
        QVERIFY2(app.waitForName(QStringLiteral("selectedImage")), qPrintable(screenText(app)));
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
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("cameraPage")); }), "the camera page did not close");
        closeToasts(app);
        QVERIFY(app.byName(QStringLiteral("chatInput")));
    }
};

QTEST_MAIN(AiPhotosWalk)
#include "tst_ai_photos.moc"

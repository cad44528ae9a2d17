#pragma once

#include "models/ai_message.h"
#include "pages/onboarding/trial_result_watch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>


// The camera try-out of the AI trial: the camera's permission, a photo from the in-app camera, then
// the photo goes to the AI relay with the exercise-solving tool and the page waits for the solution
// in the chat (at most 30 seconds after the relay call). The solution opens in the exercise page;
// closing it completes the try-out. Without a photo the page closes as not completed; a refused
// camera shows the permission screen; every other failure ends in the error state, whose button
// still leaves the page as completed.
class TrialCameraFlowPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "ready", "loading", "error" or "permissionDenied".
    Q_PROPERTY(QString flowState READ flowState NOTIFY changed)
    Q_PROPERTY(bool permanentlyDenied READ permanentlyDenied NOTIFY changed)
    Q_PROPERTY(QUrl photo READ photoUrl NOTIFY changed)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY changed)
public:
    enum class FlowState { Ready, Loading, Error, PermissionDenied };

    // The message cycle and the limit, shortened by tests. The limit is measured on the device's
    // clock (Clock), looked at every `deadlineCheck`.
    struct Timing {
        std::chrono::milliseconds messageCycle{2000};
        std::chrono::milliseconds resultLimit{30000};
        std::chrono::milliseconds deadlineCheck{250};
    };
    // Takes a photo (the camera page and its cropper): its path, or none when the student gave up.
    using PhotoTaker = std::function<QCoro::Task<std::optional<QString>>()>;
    // Shows the solution (the exercise page) and completes when the student closes it.
    using Viewer = std::function<QCoro::Task<void>(QVariantMap data)>;

    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/onboarding/TrialCameraFlowPage.qml");
    static inline const QString kTool = QStringLiteral("solve_exercise");

    explicit TrialCameraFlowPageState(QObject *parent = nullptr);
    ~TrialCameraFlowPageState() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    void setPhotoTaker(PhotoTaker taker) { m_taker = std::move(taker); }
    void setViewer(Viewer viewer) { m_viewer = std::move(viewer); }

    FlowState state() const { return m_state; }
    QString flowState() const;
    bool permanentlyDenied() const { return m_permanentlyDenied; }
    QString photo() const { return m_photo; }
    QUrl photoUrl() const { return m_photo.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_photo); }
    QString loadingMessage() const;

    static QStringList loadingMessages();
    // The solution inside an answer's map: its "exercise_solution", or that of its "data", or its
    // "data", or the map itself.
    static QVariantMap extractExerciseData(const QVariantMap &map);
    // The generated message among `messages` that answers the photo (none: -1).
    static int resultIndex(const QList<AiMessage> &messages);

    Q_INVOKABLE void openCamera();
    Q_INVOKABLE void openSettings();
    QCoro::Task<void> runCamera();

signals:
    void changed();
    // The page closes with this answer (true: the try-out was completed).
    void finished(bool completed);

private:
    QCoro::Task<void> processImage(QString photo);
    QCoro::Task<void> takeResult(AiMessage message, QString uid);
    void onMessages(const QList<AiMessage> &messages);
    void stopWaiting();
    void fail();

    Timing m_timing;
    PhotoTaker m_taker;
    Viewer m_viewer;
    FlowState m_state = FlowState::Ready;
    bool m_permanentlyDenied = false;
    bool m_busy = false;
    QString m_photo;
    int m_messageIndex = 0;
    QTimer m_messages;
    TrialResultWatch m_watch;
    QString m_uid;
    bool m_taken = false;
};

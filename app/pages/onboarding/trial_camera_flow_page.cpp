/*
 * Runs the camera exercise try-out as a chain of coroutines sharing one state. runCamera gets
 * permission and a photo, processImage sends the photo through a new AI chat and starts the watch,
 * and onMessages picks the first usable answer for takeResult to complete and show. m_busy and
 * m_state keep a second run from starting, while m_taken marks that an answer has been chosen, so
 * later messages, errors and time-outs no longer count. Each coroutine holds a QPointer to the
 * page, because the page can be deleted while it is suspended.
 */
#include "pages/onboarding/trial_camera_flow_page.h"

#include "pages/ai/ai_document_viewers.h"
#include "platform/camera/camera.h"
#include "platform/clock/clock.h"
#include "services/ai/ai_chat_service.h"
#include "services/auth/auth_service.h"
#include "services/onboarding/onboarding_service.h"
#include "utils/ui/ui_texts.h"

#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcTrialCamera, "quillora.onboarding.camera")

using quillora::platform::CameraPermission;
using quillora::platform::CameraPermissionStatus;
using quillora::platform::Clock;
using ui_texts::texts;

// The default photo taker and viewer can be replaced through setPhotoTaker and setViewer, so the
// flow itself does not depend on real camera or viewer pages.
TrialCameraFlowPageState::TrialCameraFlowPageState(QObject *parent)
    : QObject(parent)
    , m_taker([this]() { return ai_pages::pickPhoto(QPointer<QObject>(this), true); })
    , m_viewer([this](QVariantMap data) {
        return ai_pages::openDocumentViewer(QPointer<QObject>(this), ai_pages::DocumentViewer::Exercise, data, QString(),
                                            QString());
    })
{
    connect(&m_messages, &QTimer::timeout, this, [this] {
        // Wraps at the size of the list (with five messages, index 4 goes back to 0), so adding a
        // message needs no change here.
        m_messageIndex = (m_messageIndex + 1) % int(loadingMessages().size());
        emit changed();
    });
    connect(&m_watch, &TrialResultWatch::messagesChanged, this, &TrialCameraFlowPageState::onMessages);
    connect(&m_watch, &TrialResultWatch::streamFailed, this, [this](const QString &error) {
        qCWarning(lcTrialCamera).noquote() << QStringLiteral("Errore esercizio di prova: ") + error;
        // Once an answer is taken, a stream error is logged but must not replace the solution with
        // the error state.
        if (!m_taken)
            fail();
    });
    connect(&m_watch, &TrialResultWatch::timedOut, this, [this] {
        if (m_state == FlowState::Loading && !m_taken) {
            qCInfo(lcTrialCamera) << "Tempo scaduto per l'esercizio di prova";
            fail();
        }
    });
}

TrialCameraFlowPageState::~TrialCameraFlowPageState() = default;

QStringList TrialCameraFlowPageState::loadingMessages()
{
    const AppLocalizations &t = texts();
    return {t.onboardingTrialCameraLoadingMsg1(), t.onboardingTrialCameraLoadingMsg2(),
            t.onboardingTrialCameraLoadingMsg3(), t.onboardingTrialCameraLoadingMsg4(),
            t.onboardingTrialCameraLoadingMsg5()};
}

QString TrialCameraFlowPageState::loadingMessage() const
{
    return loadingMessages().value(m_messageIndex);
}

QString TrialCameraFlowPageState::flowState() const
{
    switch (m_state) {
    case FlowState::Ready:
        return QStringLiteral("ready");
    case FlowState::Loading:
        return QStringLiteral("loading");
    case FlowState::PermissionDenied:
        return QStringLiteral("permissionDenied");
    case FlowState::Error:
        break;
    }
    return QStringLiteral("error");
}

// Each candidate counts only if it really holds a map. With {"exercise_solution": "text", "data":
// {"steps": [...]}} the string is passed over, "data" has no solution map of its own, and
// {"steps": [...]} is returned.
QVariantMap TrialCameraFlowPageState::extractExerciseData(const QVariantMap &map)
{
    const QString solution = QStringLiteral("exercise_solution");
    if (map.value(solution).typeId() == QMetaType::QVariantMap)
        return map.value(solution).toMap();
    const QVariant data = map.value(QStringLiteral("data"));
    if (data.typeId() == QMetaType::QVariantMap) {
        const QVariantMap inner = data.toMap();
        if (inner.value(solution).typeId() == QMetaType::QVariantMap)
            return inner.value(solution).toMap();
        return inner;
    }
    return map;
}

// Returns the first match in list order. An "ai" message of another type still counts if it has
// metadata, whereas a "text" message without metadata needs content, so an empty placeholder does
// not end the wait.
int TrialCameraFlowPageState::resultIndex(const QList<AiMessage> &messages)
{
    for (int i = 0; i < messages.size(); ++i) {
        const AiMessage &m = messages.at(i);
        if (!m.id || m.sender != QLatin1String("ai"))
            continue;
        if (m.type == QLatin1String("exercise") || !m.metadata.isEmpty()
            || (m.type == QLatin1String("text") && !m.content.isEmpty()))
            return i;
    }
    return -1;
}

void TrialCameraFlowPageState::stopWaiting()
{
    m_watch.stop();
    m_messages.stop();
}

// Leaves the state at Error rather than Loading, so runCamera accepts another attempt.
void TrialCameraFlowPageState::fail()
{
    stopWaiting();
    m_state = FlowState::Error;
    emit changed();
}

void TrialCameraFlowPageState::openCamera()
{
    // QCoro tasks start at once and run on after the Task object is dropped, so nothing has to
    // keep `running`.
    auto running = runCamera();
}

void TrialCameraFlowPageState::openSettings()
{
    CameraPermission::instance().openAppSettings();
}

QCoro::Task<void> TrialCameraFlowPageState::runCamera()
{
    // m_busy covers the permission request and the photo taking, when the state is not yet
    // Loading; from then on the state itself blocks a second run.
    if (m_busy || m_state == FlowState::Loading)
        co_return;
    QPointer<TrialCameraFlowPageState> self(this);
    m_busy = true;
    CameraPermission &permission = CameraPermission::instance();
    CameraPermissionStatus status = permission.status();
    // Only a plain Denied is worth asking about again. PermanentlyDenied skips the request and
    // goes straight to the permission screen below.
    if (status == CameraPermissionStatus::Denied) {
        status = co_await permission.request();
        if (!self)
            co_return;
    }
    if (status != CameraPermissionStatus::Granted) {
        m_busy = false;
        m_state = FlowState::PermissionDenied;
        m_permanentlyDenied = status == CameraPermissionStatus::PermanentlyDenied;
        emit changed();
        co_return;
    }
    // The coroutine keeps its own copy, so the callable stays alive if the page is deleted or its
    // taker replaced during the wait.
    const PhotoTaker taker = m_taker;
    const std::optional<QString> photo = co_await taker();
    if (!self)
        co_return;
    m_busy = false;
    // Giving up leaves m_state as it was; only the signal reports it.
    if (!photo) {
        emit finished(false);
        co_return;
    }
    m_photo = *photo;
    m_state = FlowState::Loading;
    m_permanentlyDenied = false;
    m_taken = false;
    m_messageIndex = 0;
    m_messages.start(int(m_timing.messageCycle.count()));
    emit changed();
    const QString stored = m_photo;
    co_await processImage(stored);
}

QCoro::Task<void> TrialCameraFlowPageState::processImage(QString photo)
{
    QPointer<TrialCameraFlowPageState> self(this);
    try {
        // The returned value is not used: currentUser() below decides, and having no user throws
        // into the catch, which ends in the error state.
        const std::optional<QString> signedIn = co_await OnboardingService::instance().ensureAuthenticated();
        Q_UNUSED(signedIn);
        if (!self)
            co_return;
        const auto user = AuthService::instance().currentUser();
        if (!user)
            throw std::runtime_error("nobody signed in");
        const QString uid = user->uid;
        const AppLocalizations &t = texts();
        const QString title = t.onboardingTrialCameraPrompt1();
        const QString prompt = t.onboardingTrialCameraPrompt2();
        AiChatService &ai = AiChatService::instance();
        const AiChat chat = co_await ai.createChat(title, uid);
        if (!self)
            co_return;
        const QString chatId = chat.id.value_or(QString());
        const std::optional<QStringList> files = QStringList{photo};
        const AiMessage stored = co_await ai.addMessage(chatId, prompt, uid, files);
        if (!self)
            co_return;
        const std::optional<QString> tool = kTool;
        // The relay gets the image URLs of the stored message, not the local photo path. An empty
        // list is passed as no value at all.
        const std::optional<QStringList> imageUrls =
            stored.imageUrls.isEmpty() ? std::nullopt : std::optional<QStringList>(stored.imageUrls);
        const AiResponse response = co_await ai.generateAIResponse(chatId, prompt, tool, imageUrls);
        Q_UNUSED(response); // the solution comes through the chat's messages
        if (!self)
            co_return;
        // Has to be set before the watch starts, since onMessages passes m_uid on to takeResult.
        m_uid = uid;
        m_watch.start(uid, chatId, m_timing.resultLimit, m_timing.deadlineCheck);
    } catch (const std::exception &e) {
        qCWarning(lcTrialCamera).noquote() << QStringLiteral("Errore esercizio di prova: ") + QString::fromUtf8(e.what());
        // The exception may arrive after the page is gone, so fail() needs this check.
        if (self)
            fail();
    }
}

void TrialCameraFlowPageState::onMessages(const QList<AiMessage> &messages)
{
    // Message lists can keep coming; this drops those that arrive after an answer was taken or
    // after the run has failed.
    if (m_taken || m_state != FlowState::Loading)
        return;
    const int index = resultIndex(messages);
    if (index < 0)
        return;
    m_taken = true;
    stopWaiting();
    auto taking = takeResult(messages.at(index), m_uid);
}

// The message and uid are taken by value because the caller's list need not outlive the first
// suspension.
QCoro::Task<void> TrialCameraFlowPageState::takeResult(AiMessage message, QString uid)
{
    QPointer<TrialCameraFlowPageState> self(this);
    QVariantMap data = extractExerciseData(message.metadata);
    const QVariant related = data.value(QStringLiteral("relatedResultId"));
    // A second fetch is made only if the message refers to a stored result and carries neither
    // steps nor introduction itself. If the fetch throws or finds nothing, the message's own data
    // is used.
    if (related.typeId() == QMetaType::QString && !data.contains(QStringLiteral("steps"))
        && !data.contains(QStringLiteral("introduction"))) {
        try {
            const QString resultId = related.toString();
            const std::optional<QVariantMap> result = co_await AiChatService::instance().getAiResult(uid, resultId);
            if (result)
                data = extractExerciseData(*result);
        } catch (const std::exception &e) {
            qCDebug(lcTrialCamera).noquote() << QStringLiteral("Errore fetch ai_result: ") + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
    }
    // Falls back to the message text when there is nothing structured to show: empty metadata and
    // content "x = 4" give {"reply": "x = 4"}.
    if (!data.contains(QStringLiteral("reply")) && !data.contains(QStringLiteral("steps")) && !message.content.isEmpty())
        data.insert(QStringLiteral("reply"), message.content);
    const Viewer viewer = m_viewer;
    co_await viewer(data);
    if (self)
        emit finished(true);
}

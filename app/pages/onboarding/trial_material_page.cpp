/*
 * Produces study material for one topic and opens it in a viewer, reporting completion when the
 * viewer closes. generateMaterial branches on the topic: the untouched default gets locally built
 * material, anything else goes through askRelay, whose result arrives later through the watch,
 * onMessages and takeResult. Both branches fill m_material and meet in view(). m_state blocks a
 * second run while one is loading, and m_taken makes sure that one message is used per run. Since
 * the page can be deleted during any wait, the coroutines check a QPointer before touching members
 * again.
 */
#include "pages/onboarding/trial_material_page.h"

#include "pages/ai/ai_document_viewers.h"
#include "platform/clock/clock.h"
#include "services/ai/ai_chat_service.h"
#include "services/auth/auth_service.h"
#include "utils/ui/ui_texts.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcTrialMaterial, "quillora.onboarding.material")

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

// Message types that count as material. Both spellings of the mind map type are listed because the
// comparison is exact.
const QStringList &trialMaterialTypes()
{
    static const QStringList types{QStringLiteral("learning_materials"), QStringLiteral("flashcards"),
                                   QStringLiteral("mindmap"), QStringLiteral("mind_map")};
    return types;
}

// `flashcard` is wrapped in a list because the key holds a list of related cards, even when there
// is just one.
QVariantMap preparedConcept(const QString &text, int flashcard)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("related_flashcards"), QVariantList{flashcard}}};
}

QVariantMap preparedBranch(const QString &topic, const QString &first, const QString &second, int flashcard)
{
    return {{QStringLiteral("topic"), topic},
            {QStringLiteral("concepts"), QVariantList{preparedConcept(first, flashcard), preparedConcept(second, flashcard)}}};
}

QVariantMap preparedCard(const QString &question, const QString &answer)
{
    return {{QStringLiteral("question"), question}, {QStringLiteral("answer"), answer}};
}

} // namespace

TrialMaterialPageState::TrialMaterialPageState(QObject *parent)
    : QObject(parent)
    , m_viewer([this](QVariantMap material) {
        return ai_pages::openDocumentViewer(QPointer<QObject>(this), ai_pages::DocumentViewer::Learning, material, QString(),
                                            QString());
    })
{
    m_defaultTopic = texts().onboardingTrialMaterialDefaultTopic();
    m_topic = m_defaultTopic;
    connect(&m_messages, &QTimer::timeout, this, [this] {
        m_messageIndex = (m_messageIndex + 1) % int(loadingMessages().size());
        emit changed();
    });
    connect(&m_watch, &TrialResultWatch::messagesChanged, this, &TrialMaterialPageState::onMessages);
    connect(&m_watch, &TrialResultWatch::streamFailed, this, [this](const QString &error) {
        qCWarning(lcTrialMaterial).noquote() << QStringLiteral("Errore materiale di prova: ") + error;
        // An error after the answer was taken is logged only; takeResult is then already on its
        // way to the viewer.
        if (!m_taken)
            fail();
    });
    connect(&m_watch, &TrialResultWatch::timedOut, this, [this] {
        // The state is checked as well, so a late time-out cannot turn a finished or failed run
        // into a new error.
        if (m_state == FlowState::Loading && !m_taken) {
            qCInfo(lcTrialMaterial) << "Tempo scaduto per il materiale di prova";
            fail();
        }
    });
}

TrialMaterialPageState::~TrialMaterialPageState() = default;

QStringList TrialMaterialPageState::loadingMessages()
{
    const AppLocalizations &t = texts();
    return {t.onboardingTrialMaterialLoadingMsg1(), t.onboardingTrialMaterialLoadingMsg2(),
            t.onboardingTrialMaterialLoadingMsg3(), t.onboardingTrialMaterialLoadingMsg4(),
            t.onboardingTrialMaterialLoadingMsg5(), t.onboardingTrialMaterialLoadingMsg6(),
            t.onboardingTrialMaterialLoadingMsg7()};
}

// Built from localized texts without any service call. The last argument of each branch is a
// zero-based position in `flashcards`: both concepts of the first branch point to card 0, those of
// the third to card 2. Reordering or removing cards means adjusting these numbers.
QVariantMap TrialMaterialPageState::preparedMaterial(const QString &topic)
{
    const AppLocalizations &t = texts();
    const QVariantList flashcards{
        preparedCard(t.onboardingTrialMaterialMockFlashcard1Q(topic), t.onboardingTrialMaterialMockFlashcard1A()),
        preparedCard(t.onboardingTrialMaterialMockFlashcard2Q(), t.onboardingTrialMaterialMockFlashcard2A()),
        preparedCard(t.onboardingTrialMaterialMockFlashcard3Q(), t.onboardingTrialMaterialMockFlashcard3A())};
    const QVariantList branches{
        preparedBranch(t.onboardingTrialMaterialMockMindMapBranch1(), t.onboardingTrialMaterialMockMindMapBranch1Concept1(),
               t.onboardingTrialMaterialMockMindMapBranch1Concept2(), 0),
        preparedBranch(t.onboardingTrialMaterialMockMindMapBranch2(), t.onboardingTrialMaterialMockMindMapBranch2Concept1(),
               t.onboardingTrialMaterialMockMindMapBranch2Concept2(), 1),
        preparedBranch(t.onboardingTrialMaterialMockMindMapBranch3(), t.onboardingTrialMaterialMockMindMapBranch3Concept1(),
               t.onboardingTrialMaterialMockMindMapBranch3Concept2(), 2)};
    return {{QStringLiteral("title"), topic},
            {QStringLiteral("flashcards"), flashcards},
            {QStringLiteral("mind_map"),
             QVariantMap{{QStringLiteral("central_topic"), topic}, {QStringLiteral("branches"), branches}}}};
}

// Unlike a plain text reply, which is passed over, a message must have an id, come from "ai" and
// carry one of the material types. The first match in list order wins, and -1 keeps the page
// waiting.
int TrialMaterialPageState::resultIndex(const QList<AiMessage> &messages)
{
    for (int i = 0; i < messages.size(); ++i) {
        const AiMessage &m = messages.at(i);
        if (m.id && m.sender == QLatin1String("ai") && trialMaterialTypes().contains(m.type))
            return i;
    }
    return -1;
}

QString TrialMaterialPageState::flowState() const
{
    switch (m_state) {
    case FlowState::Ready:
        return QStringLiteral("ready");
    case FlowState::Loading:
        return QStringLiteral("loading");
    case FlowState::Error:
        break;
    }
    return QStringLiteral("error");
}

QString TrialMaterialPageState::loadingMessage() const
{
    // value() gives an empty string for an index outside the list instead of failing.
    return loadingMessages().value(m_messageIndex);
}

void TrialMaterialPageState::setSubject(const QVariant &subject)
{
    m_subject = subject;
    const QString name = subject.toMap().value(QStringLiteral("name")).toString();
    // Taken before the default changes: with default and topic both "Storia", choosing "Fisica"
    // changes both, but a typed "Kant" stays.
    const bool untouched = m_topic == m_defaultTopic;
    m_defaultTopic = name.isEmpty() ? texts().onboardingTrialMaterialDefaultTopic() : name;
    if (untouched)
        m_topic = m_defaultTopic;
    emit changed();
}

void TrialMaterialPageState::setTopic(const QString &topic)
{
    // Setting the same text again emits nothing, which keeps bound properties from being
    // re-evaluated for no change.
    if (topic == m_topic)
        return;
    m_topic = topic;
    emit changed();
}

void TrialMaterialPageState::startMessages()
{
    m_messageIndex = 0;
    m_messages.start(int(m_timing.messageCycle.count()));
}

void TrialMaterialPageState::stopWaiting()
{
    m_watch.stop();
    m_messages.stop();
}

// Leaving Loading is what lets generateMaterial run again; that run then clears m_taken and the
// old material itself.
void TrialMaterialPageState::fail()
{
    stopWaiting();
    m_state = FlowState::Error;
    emit changed();
}

void TrialMaterialPageState::generate()
{
    // The task starts immediately and continues after `generating` is destroyed, so the call
    // returns to QML at the first suspension.
    auto generating = generateMaterial();
}

QCoro::Task<void> TrialMaterialPageState::generateMaterial()
{
    const QString topic = m_topic.trimmed();
    // Blank topics are ignored. Loading also covers the time the viewer is open, so a second
    // request is refused then too.
    if (topic.isEmpty() || m_state == FlowState::Loading)
        co_return;
    QPointer<TrialMaterialPageState> self(this);
    m_state = FlowState::Loading;
    m_taken = false;
    m_material.clear();
    startMessages();
    emit changed();

    // Compares the trimmed topic, so spaces typed around the default still lead to the prepared
    // material.
    if (topic == m_defaultTopic) {
        // The prefilled topic has prepared material: no relay call.
        const std::chrono::milliseconds pause = m_timing.preparedMaterial;
        co_await QCoro::sleepFor(pause);
        if (!self)
            co_return;
        // Only the message cycle needs stopping, since this branch did not start the watch.
        m_messages.stop();
        m_material = preparedMaterial(topic);
        emit changed();
        co_await view();
        co_return;
    }
    co_await askRelay(topic);
}

// `topic` is a copy, so it stays valid across the waits whatever the caller does with its own
// string.
QCoro::Task<void> TrialMaterialPageState::askRelay(QString topic)
{
    QPointer<TrialMaterialPageState> self(this);
    try {
        const auto user = AuthService::instance().currentUser();
        if (!user)
            throw std::runtime_error("nobody signed in");
        const QString uid = user->uid;
        // The same text names the chat, is stored as the message and goes to the relay: topic
        // "Kant" gives "Genera flashcard e mappa mentale su: Kant".
        const QString prompt = QStringLiteral("Genera flashcard e mappa mentale su: ") + topic;
        AiChatService &ai = AiChatService::instance();
        const AiChat chat = co_await ai.createChat(prompt, uid);
        if (!self)
            co_return;
        const QString chatId = chat.id.value_or(QString());
        const AiMessage stored = co_await ai.addMessage(chatId, prompt, uid);
        Q_UNUSED(stored);
        if (!self)
            co_return;
        const std::optional<QString> tool = kTool;
        const AiResponse response = co_await ai.generateAIResponse(chatId, prompt, tool);
        Q_UNUSED(response); // the material comes through the chat's messages
        if (!self)
            co_return;
        // Stored before the watch starts because onMessages reads it when a result arrives.
        m_uid = uid;
        m_watch.start(uid, chatId, m_timing.resultLimit, m_timing.deadlineCheck);
    } catch (const std::exception &e) {
        qCWarning(lcTrialMaterial).noquote() << QStringLiteral("Errore materiale di prova: ") + QString::fromUtf8(e.what());
        // A failed call may resume after the page was deleted, so the error state is set only
        // while it exists.
        if (self)
            fail();
    }
}

void TrialMaterialPageState::onMessages(const QList<AiMessage> &messages)
{
    // Lists that arrive after a result was chosen or after a failure are dropped, so takeResult
    // starts once per run.
    if (m_taken || m_state != FlowState::Loading)
        return;
    const int index = resultIndex(messages);
    if (index < 0)
        return;
    m_taken = true;
    // Stops the watch but not the loading messages, as takeResult may still have to fetch the full
    // result; it ends the cycle itself.
    m_watch.stop();
    auto taking = takeResult(messages.at(index), m_uid);
}

QCoro::Task<void> TrialMaterialPageState::takeResult(AiMessage message, QString uid)
{
    QPointer<TrialMaterialPageState> self(this);
    QVariantMap material = message.metadata;
    const QVariant related = material.value(QStringLiteral("relatedResultId"));
    // A message without a string reference is shown with its metadata as it is.
    if (related.typeId() == QMetaType::QString) {
        try {
            const QString resultId = related.toString();
            const std::optional<QVariantMap> result = co_await AiChatService::instance().getAiResult(uid, resultId);
            if (result) {
                // The result is merged over the metadata, replacing equal keys and keeping the
                // rest: {"title": "A", "relatedResultId": "r1"} with {"title": "B", "flashcards":
                // [...]} gives title "B", the cards and the reference. If the fetch fails, the
                // metadata alone is shown.
                for (auto it = result->cbegin(); it != result->cend(); ++it)
                    material.insert(it.key(), it.value());
            }
        } catch (const std::exception &e) {
            qCDebug(lcTrialMaterial).noquote() << QStringLiteral("Errore fetch AI result: ") + QString::fromUtf8(e.what());
        }
        if (!self)
            co_return;
    }
    // Runs after the fetch, so the loading text keeps changing until the material is ready.
    m_messages.stop();
    m_material = material;
    emit changed();
    co_await view();
}

QCoro::Task<void> TrialMaterialPageState::view()
{
    QPointer<TrialMaterialPageState> self(this);
    // Local copies keep the callable and its data alive while the viewer is open, even if the page
    // is deleted or starts over meanwhile.
    const Viewer viewer = m_viewer;
    const QVariantMap material = m_material;
    co_await viewer(material);
    // Completion is reported once the viewer's task ends, and not at all if the page has gone by
    // then.
    if (self)
        emit finished(true);
}

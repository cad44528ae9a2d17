/*
 * Handles one chat question at a time and shows either an answer or a timed-out state.
 * sendQuestion resets the visible state, then either waits briefly and uses the prepared answer or
 * lets askRelay create a chat, store the question and call the relay. finish is the common end of
 * both paths and of the deadline timer. m_attempt ties each coroutine to its run: when the
 * deadline fires it raises the number, and the suspended coroutine sees the mismatch on resuming
 * and leaves the state alone.
 */
#include "pages/onboarding/trial_chat_page.h"

#include "services/ai/ai_chat_service.h"
#include "services/auth/auth_service.h"
#include "utils/ui/ui_texts.h"

#include <QCoro/QCoroTimer>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcTrialChat, "quillora.onboarding.chat")

using ui_texts::texts;

TrialChatPageState::TrialChatPageState(QObject *parent)
    : QObject(parent)
{
    const AppLocalizations &t = texts();
    m_defaultPrompt = t.onboardingTrialChatDefaultPromptGeneric();
    m_question = m_defaultPrompt;
    connect(&m_messages, &QTimer::timeout, this, [this] {
        m_messageIndex = (m_messageIndex + 1) % int(loadingMessages().size());
        emit changed();
    });
    // Single shot, because askRelay restarts it for each step; a firing means that the current
    // step took too long.
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        if (!m_loading)
            return;
        ++m_attempt; // whatever is still on its way is dropped
        finish(QString(), true);
    });
}

TrialChatPageState::~TrialChatPageState() = default;

QStringList TrialChatPageState::loadingMessages()
{
    const AppLocalizations &t = texts();
    return {t.onboardingTrialChatLoadingMsg1(), t.onboardingTrialChatLoadingMsg2(), t.onboardingTrialChatLoadingMsg3(),
            t.onboardingTrialChatLoadingMsg4(), t.onboardingTrialChatLoadingMsg5(), t.onboardingTrialChatLoadingMsg6(),
            t.onboardingTrialChatLoadingMsg7()};
}

QString TrialChatPageState::loadingMessage() const
{
    return loadingMessages().value(m_messageIndex);
}

void TrialChatPageState::setSubject(const QVariant &subject)
{
    m_subject = subject;
    const QString name = subject.toMap().value(QStringLiteral("name")).toString();
    const AppLocalizations &t = texts();
    // Must be compared before m_defaultPrompt changes. A question still equal to the old default
    // follows the new subject, while one the student has edited is kept.
    const bool untouched = m_question == m_defaultPrompt;
    m_defaultPrompt = name.isEmpty() ? t.onboardingTrialChatDefaultPromptGeneric()
                                     : t.onboardingTrialChatDefaultPromptSubject(name);
    if (untouched)
        m_question = m_defaultPrompt;
    emit changed();
}

void TrialChatPageState::setQuestion(const QString &text)
{
    if (text == m_question)
        return;
    m_question = text;
    emit changed();
}

void TrialChatPageState::startMessages()
{
    m_messageIndex = 0;
    m_messages.start(int(m_timing.messageCycle.count()));
}

// canContinue() needs a non-empty answer or timedOut, so callers without an answer pass true for
// the latter.
void TrialChatPageState::finish(const QString &answer, bool timedOut)
{
    m_messages.stop();
    m_deadline.stop();
    m_loading = false;
    m_answer = answer;
    m_timedOut = timedOut;
    emit changed();
}

void TrialChatPageState::send()
{
    auto sending = sendQuestion();
}

QCoro::Task<void> TrialChatPageState::sendQuestion()
{
    const QString question = m_question.trimmed();
    // Blank questions are ignored, and m_loading allows one question in flight.
    if (question.isEmpty() || m_loading)
        co_return;
    QPointer<TrialChatPageState> self(this);
    const int attempt = ++m_attempt;
    m_loading = true;
    m_chatShown = true;
    m_timedOut = false;
    m_sent = question;
    m_answer.clear();
    startMessages();
    emit changed();

    if (question == m_defaultPrompt) {
        // The prefilled question has a prepared answer: no relay call.
        co_await QCoro::sleepFor(m_timing.preparedAnswer);
        if (!self || attempt != m_attempt)
            co_return;
        finish(texts().onboardingTrialChatHardcodedResponse().trimmed(), false);
        co_return;
    }

    const std::optional<QString> answer = co_await askRelay(question, attempt);
    // askRelay also returns no value for a superseded attempt, so this check must come before an
    // empty result is treated as a failure.
    if (!self || attempt != m_attempt)
        co_return;
    if (answer)
        finish(*answer, false);
    else
        finish(QString(), true);
}

QCoro::Task<std::optional<QString>> TrialChatPageState::askRelay(QString question, int attempt)
{
    QPointer<TrialChatPageState> self(this);
    try {
        const auto user = AuthService::instance().currentUser();
        if (!user)
            throw std::runtime_error("nobody signed in");
        AiChatService &ai = AiChatService::instance();
        // Each start() replaces the previous limit, so the steps are timed separately: by default
        // 30 s for the chat, 10 s for storing and 30 s for the relay call, not 30 s for all three.
        m_deadline.start(int(m_timing.createChat.count()));
        const AiChat chat = co_await ai.createChat(question, user->uid);
        if (!self || attempt != m_attempt)
            co_return std::nullopt;
        const QString chatId = chat.id.value_or(QString());
        m_deadline.start(int(m_timing.storeQuestion.count()));
        co_await ai.addMessage(chatId, question, user->uid);
        if (!self || attempt != m_attempt)
            co_return std::nullopt;
        m_deadline.start(int(m_timing.relayCall.count()));
        const AiResponse response = co_await ai.generateAIResponse(chatId, question);
        if (!self || attempt != m_attempt)
            co_return std::nullopt;
        // From here the poll count limits the wait instead of the timer.
        m_deadline.stop();
        const QString text = response.text.trimmed();
        if (!text.isEmpty())
            co_return text;
        // The relay's reply carried no text: the answer may still arrive in the chat.
        const std::unique_ptr<AiMessageStream> stream = ai.getChatMessages(user->uid, chatId);
        // With the defaults, 25 pauses of 1000 ms give the answer about 25 seconds to appear; the
        // first look comes after the first pause.
        for (int poll = 0; poll < m_timing.polls; ++poll) {
            co_await QCoro::sleepFor(m_timing.pollInterval);
            if (!self || attempt != m_attempt)
                co_return std::nullopt;
            const QList<AiMessage> &messages = stream->messages();
            // Searches from the end, so the newest "ai" message decides. If it is still blank, the
            // break goes on to the next poll rather than returning an older answer.
            for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
                if (it->sender == QLatin1String("ai")) {
                    if (!it->content.trimmed().isEmpty())
                        co_return it->content.trimmed();
                    break;
                }
            }
        }
    } catch (const std::exception &e) {
        // Nothing of the page is touched here, as it may be gone; the empty result makes
        // sendQuestion show the timed-out state if the attempt is still current.
        qCWarning(lcTrialChat).noquote() << QStringLiteral("Errore chat di prova: ") + QString::fromUtf8(e.what());
    }
    co_return std::nullopt;
}

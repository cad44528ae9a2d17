/*
 * Follows one chat's message stream against a deadline: start() replaces the previous watch, arms
 * the clock check and forwards the stream's signals, and stop() ends both.
 */
#include "pages/onboarding/trial_result_watch.h"

#include "platform/clock/clock.h"
#include "services/ai/ai_chat_service.h"

#include <algorithm>

TrialResultWatch::TrialResultWatch(QObject *parent) : QObject(parent)
{
    connect(&m_check, &QTimer::timeout, this, [this] {
        if (Clock::instance().nowMs() >= m_deadlineMs) {
            // Stopped before the signal goes out, so a slot that calls start() again keeps its new
            // watch.
            stop();
            emit timedOut();
        }
    });
}

TrialResultWatch::~TrialResultWatch() = default;

void TrialResultWatch::start(const QString &uid, const QString &chatId, std::chrono::milliseconds limit,
                             std::chrono::milliseconds checkEvery)
{
    stop();
    m_deadlineMs = Clock::instance().nowMs() + limit.count();
    // The smaller of the two: a limit of 100 ms with a check every 250 is then looked at after
    // 100.
    m_check.start(int(std::min(checkEvery, limit).count()));
    m_stream = AiChatService::instance().getChatMessages(uid, chatId);
    connect(m_stream.get(), &AiMessageStream::messagesChanged, this, &TrialResultWatch::messagesChanged);
    connect(m_stream.get(), &AiMessageStream::failed, this, &TrialResultWatch::streamFailed);
    if (m_stream->hasMessages())
        emit messagesChanged(m_stream->messages());
}

void TrialResultWatch::stop()
{
    m_check.stop();
    if (m_stream) {
        // The stream may be the one emitting right now: let it finish its signal first.
        m_stream->disconnect(this);
        m_stream.release()->deleteLater();
    }
}

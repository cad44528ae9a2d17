// TrialResultWatch: how the AI try-outs wait for their answer. After the question is sent, it
// follows the chat's messages and reports each change, a failure of the message stream, or that
// the time limit passed on the device's clock (Clock, so tests move time instead of waiting).
#pragma once

#include "models/ai_message.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <memory>

class AiMessageStream;

class TrialResultWatch : public QObject {
    Q_OBJECT
public:
    explicit TrialResultWatch(QObject *parent = nullptr);
    ~TrialResultWatch() override;

    // Follows `chatId` of `uid` until `limit` has passed, looking at the clock every `checkEvery`.
    // Messages already there are reported at once.
    void start(const QString &uid, const QString &chatId, std::chrono::milliseconds limit,
               std::chrono::milliseconds checkEvery);
    // Stops following; safe while the stream is the one emitting.
    void stop();

signals:
    void messagesChanged(const QList<AiMessage> &messages);
    void streamFailed(const QString &error);
    void timedOut();

private:
    QTimer m_check;
    qint64 m_deadlineMs = 0;
    std::unique_ptr<AiMessageStream> m_stream;
};

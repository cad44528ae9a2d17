#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <chrono>

// The chat try-out of the AI trial: one question, prefilled. The prefilled question is answered
// with a prepared text after a short pause; any other goes to the AI relay (chat, message, relay
// call, then up to 25 one-second looks at the stored messages). Every failure or time-out ends in
// the "timed out" bubble; the button then still leaves the page as completed.
class TrialChatPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString question READ question WRITE setQuestion NOTIFY changed)
    Q_PROPERTY(QString defaultPrompt READ defaultPrompt NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool chatShown READ chatShown NOTIFY changed)
    Q_PROPERTY(bool timedOut READ timedOut NOTIFY changed)
    Q_PROPERTY(QString sentQuestion READ sentQuestion NOTIFY changed)
    Q_PROPERTY(QString answer READ answer NOTIFY changed)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY changed)
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY changed)
public:
    explicit TrialChatPageState(QObject *parent = nullptr);
    ~TrialChatPageState() override;

    // The pauses and limits, shortened by tests.
    struct Timing {
        std::chrono::milliseconds preparedAnswer{1800};
        std::chrono::milliseconds messageCycle{2000};
        std::chrono::milliseconds createChat{30000};
        std::chrono::milliseconds storeQuestion{10000};
        std::chrono::milliseconds relayCall{30000};
        std::chrono::milliseconds pollInterval{1000};
        int polls = 25;
    };
    void setTiming(const Timing &timing) { m_timing = timing; }

    QVariant subject() const { return m_subject; }
    void setSubject(const QVariant &subject);
    QString question() const { return m_question; }
    void setQuestion(const QString &text);
    QString defaultPrompt() const { return m_defaultPrompt; }
    bool loading() const { return m_loading; }
    bool chatShown() const { return m_chatShown; }
    bool timedOut() const { return m_timedOut; }
    QString sentQuestion() const { return m_sent; }
    QString answer() const { return m_answer; }
    QString loadingMessage() const;
    bool canContinue() const { return !m_loading && (!m_answer.isEmpty() || m_timedOut); }
    static QStringList loadingMessages();

    Q_INVOKABLE void send();
    QCoro::Task<void> sendQuestion();

signals:
    void changed();

private:
    QCoro::Task<std::optional<QString>> askRelay(QString question, int attempt);
    void finish(const QString &answer, bool timedOut);
    void startMessages();

    Timing m_timing;
    QVariant m_subject;
    QString m_question;
    QString m_defaultPrompt;
    bool m_loading = false;
    bool m_chatShown = false;
    bool m_timedOut = false;
    QString m_sent;
    QString m_answer;
    int m_messageIndex = 0;
    int m_attempt = 0;
    QTimer m_messages;
    QTimer m_deadline;
};

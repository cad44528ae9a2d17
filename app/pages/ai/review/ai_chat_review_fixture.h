#pragma once

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTcpServer;
class QQmlEngine;
class QJSEngine;

// The AI screens' review data: a signed-in account on a local cloud in memory holding chats,
// messages and generated documents built from the catalog (so each language shows its own texts),
// and for the tutor page an event of the school-week fixture. A relay that takes requests and never
// answers keeps a sent message waiting.
class AiChatReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QVariant chatArgs READ chatArgs NOTIFY readyChanged)
    Q_PROPERTY(QVariant event READ event NOTIFY readyChanged)
public:
    static AiChatReviewFixture *instance();
    static AiChatReviewFixture *create(QQmlEngine *, QJSEngine *);

    bool ready() const { return m_ready; }
    // The chat page's arguments (AiChatPageArgs) of the scenario.
    QVariant chatArgs() const { return m_chatArgs; }
    // The tutor page's event (EventDiary).
    QVariant event() const { return m_event; }

    // "chat-empty", "chat-waiting", "chat-documents", "history", "documents" or "tutor".
    Q_INVOKABLE void prepare(const QString &scenario);

signals:
    void readyChanged();

private:
    AiChatReviewFixture() = default;

    bool m_ready = false;
    QVariant m_chatArgs;
    QVariant m_event;
    QTcpServer *m_silentRelay = nullptr;
};

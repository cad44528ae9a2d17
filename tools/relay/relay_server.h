#pragma once

#include "platform/cloud/local/local_cloud.h"

#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <memory>

// How the stand-in behaves; tests and the command line switch it to the relay's failure modes.
struct RelaySwitches {
    enum class Write { BeforeReply, AfterReply, Never };
    enum class ReplyFormat { Json, NotJson, NonTextReply };

    // Waits this long before answering a turn.
    std::chrono::milliseconds delay{0};
    // When the answer reaches the cloud: before the HTTP reply (as the service does), after it,
    // or not at all.
    Write write = Write::BeforeReply;
    // 0: 200 on success. Another status replaces it, with errorReply as the JSON "reply" when
    // not empty (a status 500 with "  Busy  ", say) and "{}" otherwise; a 2xx status still
    // writes the answer.
    int status = 0;
    QString errorReply;
    // Never answers (the client's time-out), or drops the connection without an answer.
    bool hang = false;
    bool dropConnection = false;
    // Keeps each turn until the test answers it with answerHeld(), so that a test decides the
    // order of the answers itself instead of leaning on delays.
    bool hold = false;
    // A 200 reply that is no JSON, or whose "reply" is not a text.
    ReplyFormat replyFormat = ReplyFormat::Json;
    // Writes messages in the older layout ("responseType", a top-level "relatedResultId").
    bool legacyDocuments = false;
};

// The AI relay stand-in: POST /chat with the relay's headers and body. It checks the API key
// (403) as soon as the headers are in, before any of the body is read, and takes a body only with
// a Content-Length of at most kMaxBodyBytes (411, 413); then the ID token against the local
// cloud's accounts (401), the body (400) and the chat (404), each refusal with a JSON "reply". On
// success it writes the tutor's answer as an "ai" message into users/{uid}/chats/{chatId}/messages
// (and the generated document into users/{uid}/ai_results) and replies 200. GET /verify with an
// "X-Relay-Nonce" header answers {"proof": ...} (AiRelaySettings::standInProof), so that a client
// can tell that this listener knows the key before it sends the key or a token. It listens on
// loopback only; one request per connection.
class RelayServer : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    static constexpr qsizetype kMaxBodyBytes = 256 * 1024;

    RelayServer(std::shared_ptr<quillora::platform::LocalCloud> cloud, QString apiKey,
                QObject *parent = nullptr);
    ~RelayServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Answers the port, 0 on failure.
    quint16 listenOnLoopback(quint16 port = 0);

    RelaySwitches &switches() { return m_switches; }
    // Turns answered so far (every request that reached /chat).
    int requestCount() const { return m_requests; }
    // The last request's headers and body as received.
    QList<QPair<QByteArray, QByteArray>> lastHeaders() const { return m_lastHeaders; }
    QByteArray lastBody() const { return m_lastBody; }
    // Turns kept by the `hold` switch and not answered yet.
    int heldCount() const { return int(m_held.size()); }
    // Answers the oldest kept turn with the switches as they are now; false when none is kept.
    bool answerHeld();

private:
    struct Connection;
    struct Turn;
    void accept();
    void readFrom(const std::shared_ptr<Connection> &connection);
    // Acts on a request whose headers are in; false when it was answered already.
    bool takeHeaders(Connection &connection);
    void handleChat(QTcpSocket *socket, const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body);
    void answer(std::shared_ptr<Turn> turn);
    // Answers and ends the connection; what the client still sends is read and dropped.
    static void refuse(Connection &connection, int status, const QString &reply);
    static void respond(QTcpSocket *socket, int status, const QByteArray &body,
                        const QByteArray &contentType = "application/json");
    static QByteArray replyJson(const QString &reply);

    QTcpServer m_server;
    std::shared_ptr<quillora::platform::LocalCloud> m_cloud;
    std::unique_ptr<quillora::platform::CloudDocuments> m_documents;
    QString m_apiKey;
    RelaySwitches m_switches;
    int m_requests = 0;
    QList<QPair<QByteArray, QByteArray>> m_lastHeaders;
    QByteArray m_lastBody;
    QList<std::shared_ptr<Turn>> m_held;
};

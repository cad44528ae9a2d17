/*
 * Speaks a small part of HTTP/1.1 on loopback and answers chat turns with documents in the local
 * cloud. Each accepted socket gets a Connection, which readFrom fills as data arrives; takeHeaders
 * decides on the headers alone, and a complete body goes to handleChat. A valid request lives on
 * as a Turn, which is answered at once, after a delay or when released. The answer runs as a
 * coroutine that looks up the chat, writes the documents and responds. A connection carries one
 * request, and the switches are shared by all turns.
 */
#include "relay_server.h"

#include "relay_answers.h"
#include "services/ai/ai_relay_settings.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRelay, "quillora.relay")

using namespace quillora::platform;

namespace {

// A connection that has not sent a whole request in this time is closed.
constexpr std::chrono::milliseconds kRequestTime{30000};
// After a refusal the rest of a request is read and dropped (so that the client reads the answer
// rather than a reset connection), up to this much; then the connection is cut.
constexpr qint64 kMaxDroppedBytes = 1024 * 1024;

// Compares without stopping at the first difference, so that timing tells nothing of the key.
bool sameKey(const QByteArray &a, const QByteArray &b)
{
    // An empty key matches nothing, so a request without the header is refused. The sizes must
    // agree before the loop, which indexes both arrays up to the size of the first.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    // Differences are gathered with OR, so a bit set by one byte cannot be cleared by a later one.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// The chat id becomes one segment of a document path. A separator in it, as in "a/b", would add a
// level and address something other than a chat.
bool isPlainSegment(const QString &id)
{
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && !id.contains(u'/')
        && !id.contains(u'\\') && !id.contains(QChar(0));
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    // A switch can force any status, so numbers not listed here still need some phrase for the
    // status line.
    default: return "Status";
    }
}

// Names are compared without case, as HTTP asks, and the first of several equal headers wins. A
// missing header gives the same empty result as one sent without a value.
QByteArray headerValue(const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace

// The reading state of one socket, kept between readyRead signals. Both flags only ever go from
// false to true. The socket is held weakly because it deletes itself after disconnecting, while a
// lambda may still hold this struct.
struct RelayServer::Connection {
    QPointer<QTcpSocket> socket;
    // Header bytes until headersIn is set, then only bytes of the body.
    QByteArray buffer;
    bool headersIn = false;
    bool done = false; // answered, or handed to a turn: nothing more is read into the buffer
    // Bytes skipped once done is set, measured against kMaxDroppedBytes.
    qint64 dropped = 0;
    QByteArray method;
    QByteArray path;
    QList<QPair<QByteArray, QByteArray>> headers;
    qsizetype contentLength = 0;
};

// A checked chat request, detached from its Connection. It is shared so that a timer, the held
// list or the coroutine can keep it after handleChat has returned. The client may leave in the
// meantime: the socket pointer then turns null and respond does nothing, but the documents can
// still be written.
struct RelayServer::Turn {
    QPointer<QTcpSocket> socket;
    QString uid;
    QString chatId;
    QString question;
    QStringList imageUrls;
    QString language;
    QString tool;
};

// m_documents is made from m_cloud, so m_cloud must stay declared first: members are initialised
// in the order of their declaration. The argument has been moved from by then and cannot be used
// instead. The cloud must not be null.
RelayServer::RelayServer(std::shared_ptr<LocalCloud> cloud, QString apiKey, QObject *parent)
    : QObject(parent)
    , m_cloud(std::move(cloud))
    , m_documents(m_cloud->createAdminDocuments())
    , m_apiKey(std::move(apiKey))
{
    connect(&m_server, &QTcpServer::newConnection, this, &RelayServer::accept);
}

RelayServer::~RelayServer() = default;

// Returns the port really bound, which differs from the argument when that is 0, or 0 when
// listening failed.
quint16 RelayServer::listenOnLoopback(quint16 port)
{
    return m_server.listen(QHostAddress::LocalHost, port) ? m_server.serverPort() : 0;
}

// Going through QJsonDocument escapes quotes and line breaks in the text. "Not found" becomes
// {"reply":"Not found"}.
QByteArray RelayServer::replyJson(const QString &reply)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("reply"), reply}}).toJson(QJsonDocument::Compact);
}

// Sends a complete response and closes the connection. A null or closed socket is ignored, so a
// turn that finishes late can call this without checking whether the client is still there.
// Disconnecting waits for the written bytes to go out first. Where the client may still be
// sending, refuse is used instead.
void RelayServer::respond(QTcpSocket *socket, int status, const QByteArray &body, const QByteArray &contentType)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head + body);
    socket->disconnectFromHost();
}

// Answers a request that is turned down before its body was read. Setting done sends later data to
// the discarding branch of readFrom, and clearing the buffer frees what had been gathered.
void RelayServer::refuse(Connection &connection, int status, const QString &reply)
{
    connection.done = true;
    connection.buffer.clear();
    QTcpSocket *socket = connection.socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    // The connection stays open while the client may still be sending its body: closing a socket
    // with unread data resets it, and the client would lose the answer. The client closes it once
    // the answer is in; a client that keeps on sending is cut off.
    connection.dropped += socket->skip(socket->bytesAvailable());
    const QByteArray body = replyJson(reply);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
                  + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                  + "\r\nConnection: close\r\n\r\n" + body);
    // The socket is the timer's context, so the timer goes away with it if the client closes
    // within the two seconds.
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
}

void RelayServer::accept()
{
    // One newConnection signal may stand for several connections, so the queue is emptied each
    // time.
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // What the stand-in holds of one request stays small whatever the client sends: the
        // socket buffers little, and the body is read only up to its announced, capped length.
        socket->setReadBufferSize(64 * 1024);
        // The lambdas below keep this state alive and go away with the socket. The state points
        // back to the socket only weakly, so neither keeps the other from being freed.
        auto connection = std::make_shared<Connection>();
        connection->socket = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(connection); });
        // The server object is the parent of its sockets, so without this closed ones would pile
        // up until the server ends.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Runs once from the moment of accepting and is not restarted by new data, so a request
        // trickling in slowly is cut too. A connection that is done is left alone, because its
        // turn may rightly be delayed or held for longer.
        QTimer::singleShot(kRequestTime, socket, [connection, socket] {
            if (!connection->done)
                socket->abort();
        });
    }
}

// Runs on each readyRead and goes on from the stored state, so a request may arrive in pieces cut
// at any point. A single call can finish the headers and the body when both are already there.
void RelayServer::readFrom(const std::shared_ptr<Connection> &connection)
{
    QTcpSocket *socket = connection->socket;
    if (!socket)
        return;
    if (connection->done) {
        // Adds to what refuse has already skipped, so the limit covers both together.
        connection->dropped += socket->skip(socket->bytesAvailable());
        if (connection->dropped > kMaxDroppedBytes)
            socket->abort();
        return;
    }
    if (!connection->headersIn) {
        // The 4 extra bytes are for the blank line, so headers of exactly kMaxHeaderBytes still
        // fit. The amount asked for is always above 0 here: a buffer that reached the limit
        // without a blank line was refused, which set done.
        connection->buffer += socket->read(kMaxHeaderBytes + 4 - connection->buffer.size());
        const qsizetype end = connection->buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            if (connection->buffer.size() >= kMaxHeaderBytes + 4)
                refuse(*connection, 431, QStringLiteral("Headers too large"));
            return;
        }
        const QByteArray head = connection->buffer.left(end);
        // Takes away the headers and the 4 bytes of the separator. What is left is the beginning
        // of the body.
        connection->buffer.remove(0, end + 4);
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes.
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
        if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
            refuse(*connection, 400, QStringLiteral("Invalid request"));
            return;
        }
        connection->method = requestLine.at(0);
        // The query is cut off before routing, so "/chat?x=1" is handled as "/chat".
        connection->path = requestLine.at(1).split('?').first();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            // -1 means there is no colon and 0 that the name is empty. Only the first colon
            // separates, so a value may contain more of them.
            if (colon <= 0) {
                refuse(*connection, 400, QStringLiteral("Invalid request"));
                return;
            }
            connection->headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        }
        connection->headersIn = true;
        // On false the client has already been answered and done is set, so no body may be read.
        if (!takeHeaders(*connection))
            return;
    }
    // Part of the body may have come in with the headers. With an announced length of 10 and 4
    // bytes in the buffer, at most 6 more are read. The result is 0 or less when everything is
    // there, or when more came than was announced.
    const qsizetype missing = connection->contentLength - connection->buffer.size();
    if (missing > 0)
        connection->buffer += socket->read(missing);
    if (connection->buffer.size() < connection->contentLength)
        return;
    // Set before the turn starts, so that the request timer does not cut off a waiting turn and
    // later bytes are dropped.
    connection->done = true;
    // Leaves out anything that arrived behind the announced body.
    const QByteArray body = connection->buffer.left(connection->contentLength);
    connection->buffer.clear();
    handleChat(socket, connection->headers, body);
}

// Routes a request by its headers and returns true only for a chat request whose body should be
// read; on false it has been answered. The checks run in a fixed order: path and method, key,
// presence of a length, size. A wrong key thus gets 403 even when the length is missing too.
bool RelayServer::takeHeaders(Connection &connection)
{
    // This route asks for no key and does not touch the request count or the last headers kept
    // below.
    if (connection.path == "/verify" && connection.method == "GET") {
        // Anchored, so the whole nonce must be 32 to 128 lowercase hex digits; a missing header
        // fails as well.
        static const QRegularExpression hex(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{32,128}")));
        const QByteArray nonce = headerValue(connection.headers, "X-Relay-Nonce");
        if (!hex.match(QString::fromLatin1(nonce)).hasMatch()) {
            refuse(connection, 400, QStringLiteral("Invalid nonce"));
            return false;
        }
        connection.done = true;
        // The port is the one the socket is connected to, so it is right even when the system
        // chose it.
        const QByteArray proof = AiRelaySettings::standInProof(m_apiKey, nonce, connection.socket->localPort());
        respond(connection.socket, 200,
                QJsonDocument(QJsonObject{{QStringLiteral("proof"), QString::fromLatin1(proof)}}).toJson(QJsonDocument::Compact));
        return false;
    }
    if (connection.path != "/chat" || connection.method != "POST") {
        refuse(connection, 404, QStringLiteral("Not found"));
        return false;
    }
    // Recorded before the key check, so a chat request refused below still counts and shows its
    // headers, while its last body stays empty.
    ++m_requests;
    m_lastHeaders = connection.headers;
    m_lastBody.clear();
    // The key decides before a byte of the body is taken.
    if (!sameKey(headerValue(connection.headers, "X-API-KEY"), m_apiKey.toUtf8())) {
        refuse(connection, 403, QStringLiteral("Invalid API key"));
        return false;
    }
    const QByteArray lengthHeader = headerValue(connection.headers, "Content-Length");
    bool numeric = false;
    const qlonglong length = lengthHeader.toLongLong(&numeric);
    // The body is read up to a length known in advance, so any Transfer-Encoding is refused,
    // chunked included. A missing Content-Length is an empty string here, which does not parse as
    // a number.
    if (!headerValue(connection.headers, "Transfer-Encoding").isEmpty() || !numeric || length < 0) {
        refuse(connection, 411, QStringLiteral("Length required"));
        return false;
    }
    if (length > kMaxBodyBytes) {
        refuse(connection, 413, QStringLiteral("Request too large"));
        return false;
    }
    // The length lies between 0 and kMaxBodyBytes at this point; the limit itself is still
    // allowed.
    connection.contentLength = qsizetype(length);
    return true;
}

void RelayServer::handleChat(QTcpSocket *socket, const QList<QPair<QByteArray, QByteArray>> &headers,
                             const QByteArray &requestBody)
{
    m_lastBody = requestBody;
    const QByteArray authorization = headerValue(headers, "Authorization");
    QString uid;
    try {
        // Throwing brings a missing token to the same answer as an invalid one.
        if (!authorization.startsWith("Bearer "))
            throw CloudAuthException(QStringLiteral("invalid-id-token"), QStringLiteral("No token."));
        uid = m_cloud->verifyIdToken(QString::fromUtf8(authorization.mid(7)));
    } catch (const CloudException &) {
        respond(socket, 401, replyJson(QStringLiteral("Unauthenticated")));
        return;
    }

    // Qt's JSON classes give empty values for missing or wrongly typed fields, so the fields can
    // be fetched first and judged together below.
    const QJsonDocument doc = QJsonDocument::fromJson(requestBody);
    const QJsonObject body = doc.object();
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    // Any number of messages other than one leaves an empty object, whose missing role fails the
    // check below.
    const QJsonObject message = messages.size() == 1 ? messages.at(0).toObject() : QJsonObject();
    const QJsonValue imageUrls = body.value(QStringLiteral("image_urls"));
    const QJsonObject context = body.value(QStringLiteral("context")).toObject();
    const QString chatId = body.value(QStringLiteral("chat_id")).toString();
    // An empty question passes, since only its type is checked, and so does any language string.
    // Both have fallbacks when the answer is built.
    bool valid = doc.isObject() && isPlainSegment(chatId)
        && message.value(QStringLiteral("role")).toString() == QLatin1String("user")
        && message.value(QStringLiteral("content")).isString() && imageUrls.isArray()
        && context.value(QStringLiteral("language")).isString();
    auto turn = std::make_shared<Turn>();
    for (const QJsonValue &url : imageUrls.toArray()) {
        // One entry that is not a string makes the whole request invalid, and the half-filled turn
        // is then dropped.
        valid = valid && url.isString();
        turn->imageUrls.append(url.toString());
    }
    if (!valid) {
        respond(socket, 400, replyJson(QStringLiteral("Invalid request")));
        return;
    }
    turn->socket = socket;
    turn->uid = uid;
    turn->chatId = chatId;
    turn->question = message.value(QStringLiteral("content")).toString();
    turn->language = context.value(QStringLiteral("language")).toString();
    // Optional, unlike the fields above: when missing or not a string it is empty, which asks for
    // a plain answer.
    turn->tool = context.value(QStringLiteral("forced_tool")).toString().trimmed();

    // The connection stays open without an answer. Since done is set, the request timer does not
    // close it either.
    if (m_switches.hang)
        return;
    if (m_switches.dropConnection) {
        // The connection ends in the middle of the answer. (Qt's HTTP client resends a request
        // whose connection closes before any byte of an answer's body, so a drop before that
        // would reach the stand-in up to three times.)
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"re");
        // Only 4 of the announced 64 body bytes have been written, so the client can tell that the
        // answer is incomplete.
        socket->disconnectFromHost();
        return;
    }
    if (m_switches.hold) {
        // Turns are queued in order of arrival and wait for answerHeld; the delay does not apply
        // to them.
        m_held.append(turn);
        return;
    }
    if (m_switches.delay.count() > 0) {
        // The server is the timer's context, so the callback never runs on a destroyed server. The
        // lambda keeps the turn alive until then.
        QTimer::singleShot(m_switches.delay, this, [this, turn] { answer(turn); });
        return;
    }
    answer(turn);
}

// Releases the oldest held turn, one per call. True means that its answer was started, not that it
// is finished; false means none was waiting.
bool RelayServer::answerHeld()
{
    if (m_held.isEmpty())
        return false;
    answer(m_held.takeFirst());
    return true;
}

// Starts the coroutine without waiting for it, so it may still be running when this returns. The
// lambda captures nothing and takes the server and the turn as parameters for a reason: parameters
// are copied into the coroutine's frame, while captures would vanish with the temporary lambda at
// the end of the statement.
void RelayServer::answer(std::shared_ptr<Turn> turn)
{
    // The chat must exist and belong to the caller; images must be readable.
    [](RelayServer *self, std::shared_ptr<Turn> turn) -> QCoro::Task<> {
        // The server may be destroyed while the lookup below is pending, so this is tested before
        // self is used again.
        QPointer<RelayServer> guard(self);
        try {
            // The uid comes from the verified token, not from the body, so another user's chat id
            // is looked up among the caller's own chats.
            const QString chatPath = QStringLiteral("users/%1/chats/%2").arg(turn->uid, turn->chatId);
            const CloudDocumentSnapshot chat = co_await self->m_documents->get(chatPath);
            if (!guard)
                co_return;
            if (!chat.exists) {
                respond(turn->socket, 404, replyJson(QStringLiteral("Chat not found")));
                co_return;
            }
            for (const QString &url : std::as_const(turn->imageUrls))
                self->m_cloud->readDownloadUrl(url);
        } catch (const CloudException &) {
            if (guard)
                respond(turn->socket, 400, replyJson(QStringLiteral("Image not readable")));
            co_return;
        }

        // A copy, so that changing the switches while documents are being written does not split
        // this turn between two settings.
        const RelaySwitches switches = self->m_switches;
        const RelayAnswer answer = buildRelayAnswer(turn->question, turn->language, turn->tool,
                                                    int(turn->imageUrls.size()));
        // Stores the generated document, if there is one, and then the message that refers to it.
        // The lambda is a local of the outer coroutine, which awaits it, so its captures outlive
        // each suspension inside.
        const auto write = [self, turn, answer, switches]() -> QCoro::Task<> {
            CloudDocuments &documents = *self->m_documents;
            QVariantMap metadata = answer.metadata;
            QVariantMap messageDoc{{QStringLiteral("id"), QVariant()},
                                   {QStringLiteral("chatId"), turn->chatId},
                                   {QStringLiteral("content"), answer.reply},
                                   {QStringLiteral("sender"), QStringLiteral("ai")},
                                   {QStringLiteral("imageUrls"), QVariantList()},
                                   {QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp()}};
            if (answer.document) {
                QVariantMap result;
                result.insert(QStringLiteral("chatId"), turn->chatId);
                result.insert(QStringLiteral("type"), answer.messageType);
                result.insert(QStringLiteral("data"), *answer.document);
                result.insert(QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp());
                const QString resultsPath = QStringLiteral("users/%1/ai_results").arg(turn->uid);
                // Added before the message, which needs the new id. Whoever sees the message can
                // therefore find the document already stored.
                const QString resultId = co_await documents.add(resultsPath, result);
                // The layouts differ in where the id goes: beside the message's other fields in
                // the older one, inside its metadata otherwise.
                if (switches.legacyDocuments)
                    messageDoc.insert(QStringLiteral("relatedResultId"), resultId);
                else
                    metadata.insert(QStringLiteral("relatedResultId"), resultId);
            }
            messageDoc.insert(switches.legacyDocuments ? QStringLiteral("responseType") : QStringLiteral("type"),
                              answer.messageType);
            if (answer.messageType == QLatin1String("exercise"))
                metadata.insert(QStringLiteral("is_latex"), true);
            messageDoc.insert(QStringLiteral("metadata"), metadata);
            const QString messagesPath = QStringLiteral("users/%1/chats/%2/messages").arg(turn->uid, turn->chatId);
            co_await documents.add(messagesPath, messageDoc);
        };

        QJsonObject reply{{QStringLiteral("reply"), answer.reply}};
        if (!answer.replyKey.isEmpty() && answer.document)
            reply.insert(answer.replyKey, QJsonObject::fromVariantMap(*answer.document));
        QByteArray replyBody = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        int status = 200;
        QByteArray contentType = "application/json";
        // A forced status replaces the body too. Without an error text the body is an empty
        // object, so the client finds no "reply" in it.
        if (switches.status != 0) {
            status = switches.status;
            replyBody = switches.errorReply.isEmpty() ? QByteArray("{}") : replyJson(switches.errorReply);
        }
        // Applied after the status, so these formats replace the body of a forced error as well.
        if (switches.replyFormat == RelaySwitches::ReplyFormat::NotJson) {
            replyBody = "<html><body>relay</body></html>";
            contentType = "text/html";
        } else if (switches.replyFormat == RelaySwitches::ReplyFormat::NonTextReply) {
            replyBody = "{\"reply\":42}";
        }

        // A forced status outside 200 to 299 writes no documents, whatever the write switch says.
        // A forced 201 still writes them.
        const bool success = status >= 200 && status < 300;
        try {
            // With BeforeReply the message is stored by the time the client gets its answer; with
            // AfterReply the client has to cope with a message that appears later.
            if (success && switches.write == RelaySwitches::Write::BeforeReply)
                co_await write();
            if (!guard)
                co_return;
            respond(turn->socket, status, replyBody, contentType);
            if (success && switches.write == RelaySwitches::Write::AfterReply)
                co_await write();
        } catch (const CloudException &e) {
            qCWarning(lcRelay).noquote() << "relay: writing the answer failed: " + e.toString();
            // If the write came before the reply, nothing has been sent yet and the client gets
            // this 500. If it came after, the socket is already closing and respond ignores the
            // call, so no second response follows the first.
            if (guard)
                respond(turn->socket, 500, replyJson(QStringLiteral("Internal error")));
        }
    }(this, std::move(turn));
}

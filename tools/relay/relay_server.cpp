#include "relay_server.h"

#include "relay_answers.h"

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcRelay, "quillora.relay")

using namespace quillora::platform;

namespace {

// Compares without stopping at the first difference, so that timing tells nothing of the key.
bool sameKey(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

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
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

} // namespace

struct RelayServer::Turn {
    QPointer<QTcpSocket> socket;
    QString uid;
    QString chatId;
    QString question;
    QStringList imageUrls;
    QString language;
    QString tool;
};

RelayServer::RelayServer(std::shared_ptr<LocalCloud> cloud, QString apiKey, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_cloud(std::move(cloud))
    , m_documents(m_cloud->createAdminDocuments())
    , m_apiKey(std::move(apiKey))
{
}

RelayServer::~RelayServer() = default;

quint16 RelayServer::listenOnLoopback(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

QByteArray RelayServer::replyJson(const QString &reply)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("reply"), reply}}).toJson(QJsonDocument::Compact);
}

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

void RelayServer::missingHandler(const QHttpServerRequest &, QTcpSocket *socket)
{
    respond(socket, 404, replyJson(QStringLiteral("Not found")));
}

bool RelayServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    if (request.url().path() != QLatin1String("/chat") || request.method() != QHttpServerRequest::Method::Post)
        return false;
    ++m_requests;
    m_lastHeaders = request.headers();
    m_lastBody = request.body();

    if (!sameKey(request.value("X-API-KEY"), m_apiKey.toUtf8())) {
        respond(socket, 403, replyJson(QStringLiteral("Invalid API key")));
        return true;
    }
    const QByteArray authorization = request.value("Authorization");
    QString uid;
    try {
        if (!authorization.startsWith("Bearer "))
            throw CloudAuthException(QStringLiteral("invalid-id-token"), QStringLiteral("No token."));
        uid = m_cloud->verifyIdToken(QString::fromUtf8(authorization.mid(7)));
    } catch (const CloudException &) {
        respond(socket, 401, replyJson(QStringLiteral("Unauthenticated")));
        return true;
    }

    const QJsonDocument doc = QJsonDocument::fromJson(request.body());
    const QJsonObject body = doc.object();
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    const QJsonObject message = messages.size() == 1 ? messages.at(0).toObject() : QJsonObject();
    const QJsonValue imageUrls = body.value(QStringLiteral("image_urls"));
    const QJsonObject context = body.value(QStringLiteral("context")).toObject();
    const QString chatId = body.value(QStringLiteral("chat_id")).toString();
    bool valid = doc.isObject() && isPlainSegment(chatId)
        && message.value(QStringLiteral("role")).toString() == QLatin1String("user")
        && message.value(QStringLiteral("content")).isString() && imageUrls.isArray()
        && context.value(QStringLiteral("language")).isString();
    auto turn = std::make_shared<Turn>();
    for (const QJsonValue &url : imageUrls.toArray()) {
        valid = valid && url.isString();
        turn->imageUrls.append(url.toString());
    }
    if (!valid) {
        respond(socket, 400, replyJson(QStringLiteral("Invalid request")));
        return true;
    }
    turn->socket = socket;
    turn->uid = uid;
    turn->chatId = chatId;
    turn->question = message.value(QStringLiteral("content")).toString();
    turn->language = context.value(QStringLiteral("language")).toString();
    turn->tool = context.value(QStringLiteral("forced_tool")).toString().trimmed();

    if (m_switches.hang)
        return true;
    if (m_switches.dropConnection) {
        // The connection ends in the middle of the answer. (Qt's HTTP client resends a request
        // whose connection closes before any byte of an answer's body, so a drop before that
        // would reach the stand-in up to three times.)
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"re");
        socket->disconnectFromHost();
        return true;
    }
    if (m_switches.delay.count() > 0) {
        QTimer::singleShot(m_switches.delay, this, [this, turn] { answer(turn); });
        return true;
    }
    answer(turn);
    return true;
}

void RelayServer::answer(std::shared_ptr<Turn> turn)
{
    // The chat must exist and belong to the caller; images must be readable.
    [](RelayServer *self, std::shared_ptr<Turn> turn) -> QCoro::Task<> {
        QPointer<RelayServer> guard(self);
        try {
            const CloudDocumentSnapshot chat = co_await self->m_documents->get(
                QStringLiteral("users/%1/chats/%2").arg(turn->uid, turn->chatId));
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

        const RelaySwitches switches = self->m_switches;
        const RelayAnswer answer = buildRelayAnswer(turn->question, turn->language, turn->tool,
                                                    int(turn->imageUrls.size()));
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
                const QString resultId =
                    co_await documents.add(QStringLiteral("users/%1/ai_results").arg(turn->uid), result);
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
            co_await documents.add(QStringLiteral("users/%1/chats/%2/messages").arg(turn->uid, turn->chatId),
                                   messageDoc);
        };

        QJsonObject reply{{QStringLiteral("reply"), answer.reply}};
        if (!answer.replyKey.isEmpty() && answer.document)
            reply.insert(answer.replyKey, QJsonObject::fromVariantMap(*answer.document));
        QByteArray replyBody = QJsonDocument(reply).toJson(QJsonDocument::Compact);
        int status = 200;
        QByteArray contentType = "application/json";
        if (switches.status != 0) {
            status = switches.status;
            replyBody = switches.errorReply.isEmpty() ? QByteArray("{}") : replyJson(switches.errorReply);
        }
        if (switches.replyFormat == RelaySwitches::ReplyFormat::NotJson) {
            replyBody = "<html><body>relay</body></html>";
            contentType = "text/html";
        } else if (switches.replyFormat == RelaySwitches::ReplyFormat::NonTextReply) {
            replyBody = "{\"reply\":42}";
        }

        const bool success = status >= 200 && status < 300;
        try {
            if (success && switches.write == RelaySwitches::Write::BeforeReply)
                co_await write();
            if (!guard)
                co_return;
            respond(turn->socket, status, replyBody, contentType);
            if (success && switches.write == RelaySwitches::Write::AfterReply)
                co_await write();
        } catch (const CloudException &e) {
            qCWarning(lcRelay).noquote() << "relay: writing the answer failed: " + e.toString();
            if (guard)
                respond(turn->socket, 500, replyJson(QStringLiteral("Internal error")));
        }
    }(this, std::move(turn));
}

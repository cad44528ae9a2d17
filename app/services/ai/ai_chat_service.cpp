/*
 * Runs the student's AI chats: chats and messages live in the cloud document store, photos in
 * cloud storage, and questions go to a relay over HTTP. A send uploads its photos, stores the
 * message and updates the chat's summary; the relay request is a separate call that brings back
 * only a short status or error. Streams opened on a chat deliver its messages as they change. The
 * cloud app and the relay settings are asked for through callbacks at each use. Ids are checked
 * before they become part of a path, and most failures are logged here before they are passed on
 * or turned into an empty result.
 */
#include "services/ai/ai_chat_service.h"

#include "app_localizations.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "redux/app_store.h"
#include "services/ai/image_compression.h"
#include "services/ai/local_relay_launcher.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

// Request and reply bodies have a category of their own whose default threshold is warning. They
// are logged at debug level, so the student's texts show up only when that category is switched
// on.
Q_LOGGING_CATEGORY(lcAiChat, "quillora.ai")
Q_LOGGING_CATEGORY(lcAiBody, "quillora.ai.body", QtWarningMsg)

using namespace quillora::platform;

namespace {

const QString kChatUsers = QStringLiteral("users");
const QString kChatsCollection = QStringLiteral("chats");
const QString kMessagesCollection = QStringLiteral("messages");
const QString kAiResultsCollection = QStringLiteral("ai_results");
// Chat lists are ordered and paged by this field, so a write that changes it also moves the chat
// within the list.
const QString kChatUpdatedAt = QStringLiteral("updatedAt");
// The relay answers with a short JSON object (the answer itself arrives as a chat message).
constexpr qsizetype kMaxRelayReplyBytes = 512 * 1024;
// A chat photo is a compressed JPEG of at most 1024 pixels a side.
constexpr qsizetype kMaxChatImageBytes = 16 * 1024 * 1024;

// The shape of a failed answer: type "error" and the code under "error_code" in the data. The text
// stays empty except for "server_error", where it can carry the relay's own words.
AiResponse chatServiceError(const QString &code, const QString &text = QString())
{
    AiResponse response;
    response.text = text;
    response.type = QStringLiteral("error");
    response.data = QVariantMap{{QStringLiteral("error_code"), code}};
    return response;
}

// A document read as a record, its id taken from the document.
AiMessage messageFromDocument(const CloudDocumentSnapshot &doc)
{
    QVariantMap data = doc.data;
    data.insert(QStringLiteral("id"), doc.id);
    return AiMessage::fromJson(data);
}

AiChat chatFromDocument(const CloudDocumentSnapshot &doc)
{
    QVariantMap data = doc.data;
    data.insert(QStringLiteral("id"), doc.id);
    return AiChat::fromJson(data);
}

// Newest first when descending; equal moments keep a fixed order by id.
void sortMessagesByCreatedAt(QList<AiMessage> &messages, bool descending)
{
    // Ascending for a conversation, descending for lists of documents. Messages "a" and "b" with
    // the same time come out as a, b ascending and b, a descending; a missing id compares as an
    // empty text.
    std::stable_sort(messages.begin(), messages.end(), [descending](const AiMessage &a, const AiMessage &b) {
        if (a.createdAt != b.createdAt)
            return descending ? a.createdAt > b.createdAt : a.createdAt < b.createdAt;
        const QString ai = a.id.value_or(QString());
        const QString bi = b.id.value_or(QString());
        return descending ? ai > bi : ai < bi;
    });
}

// A language the relay request may use need not have a translated catalog, so the choice is
// checked again here and falls back to English.
const AppLocalizations &chatCatalogFor(const QString &language)
{
    return AppLocalizations::forLanguage(
        AppLocalizations::isSupportedLanguage(language) ? language : QStringLiteral("en"));
}

// Timeouts and cancellations sit in the same number range but are left out: a timeout has its own
// error code, and a cancellation is what this service's own aborts produce.
bool isRelayConnectionError(QNetworkReply::NetworkError error)
{
    // Socket and proxy failures: the relay could not be reached or dropped the connection.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied
            && error != QNetworkReply::OperationCanceledError && error != QNetworkReply::TimeoutError);
}

// An id used as one path segment.
const QString &chatPathSegment(const QString &id)
{
    // An empty id or one with a slash would change the number of path segments and so address
    // another document or collection. The argument is returned by reference: a temporary passed
    // in, as updateChat does, must be used up within the same expression.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..") || id.contains(u'/')
        || id.contains(u'\\') || id.contains(QChar(0)))
        throw CloudException(CloudService::Documents, QStringLiteral("invalid-argument"),
                             QStringLiteral("Invalid document id."));
    return id;
}

// Chat documents that cannot be read are left out of a list (and logged).
void appendReadableChat(QList<AiChat> &chats, const CloudDocumentSnapshot &doc)
{
    try {
        chats.append(chatFromDocument(doc));
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Chat AI illeggibile " + doc.id + ": "
                + CloudException::describe(std::current_exception());
    }
}

// Decides which photos addMessage may delete after a send. Canonical paths resolve symbolic links
// and are empty for something that does not exist, so a vanished file gives false. The file must
// lie directly in the temporary folder; one in a subfolder does not count.
bool isAppTemporaryPhoto(const QString &path)
{
    const QString folder = QDir(Paths::temporaryDir()).canonicalPath();
    const QString file = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && !file.isEmpty() && QFileInfo(file).dir().canonicalPath() == folder;
}

// To be called inside a catch block only: elsewhere there is no current exception to describe.
QString describeChatError()
{
    return CloudException::describe(std::current_exception());
}

} // namespace

// Shared by all listeners; deleteChat emits through it once a chat is gone, so a view can react
// without holding the service.
AiChatNotifier &AiChatNotifier::instance()
{
    static AiChatNotifier notifier;
    return notifier;
}

// ---- the message stream ----

AiMessageStream::AiMessageStream(bool documentsOnly) : m_documentsOnly(documentsOnly) {}

AiMessageStream::~AiMessageStream() = default;

// Builds the whole list anew from each snapshot instead of merging changes. One unreadable message
// is logged and left out, so it cannot keep the rest of the conversation from showing.
void AiMessageStream::deliver(const CloudQuerySnapshot &snapshot)
{
    QList<AiMessage> list;
    list.reserve(snapshot.documents.size());
    for (const CloudDocumentSnapshot &doc : snapshot.documents) {
        try {
            AiMessage message = messageFromDocument(doc);
            // The type filter works on the received snapshot: the query behind a documents-only
            // stream is the same as for the full conversation.
            if (m_documentsOnly && !AiChatService::documentTypes().contains(message.type))
                continue;
            list.append(std::move(message));
        } catch (...) {
            qCWarning(lcAiChat).noquote() << "Messaggio AI illeggibile " + doc.id + ": " + describeChatError();
        }
    }
    sortMessagesByCreatedAt(list, m_documentsOnly);
    // The list and the flag are set before the signal, so a slot that asks the stream for its
    // messages already finds the new ones.
    m_messages = std::move(list);
    m_received = true;
    emit messagesChanged(m_messages);
}

// The cursor pairs the update time with the id because several chats can share one moment, and the
// time alone could not tell where the page ended. A chat without an id gives no cursor, and
// getUserChats reads a missing cursor as a request for the first page.
std::optional<AiChatCursor> AiChatCursor::after(const AiChat &chat)
{
    if (!chat.id || chat.id->isEmpty())
        return std::nullopt;
    return AiChatCursor{chat.updatedAt, *chat.id};
}

// ---- the service ----

const QStringList &AiChatService::documentTypes()
{
    // Compared exactly and with case. Both spellings, "mindmap" and "mind_map", count as a
    // document.
    static const QStringList types{QStringLiteral("flashcards"), QStringLiteral("mindmap"),
                                   QStringLiteral("mind_map"),   QStringLiteral("exercise"),
                                   QStringLiteral("summary"),    QStringLiteral("learning_materials")};
    return types;
}

const QStringList &AiChatService::supportedLanguages()
{
    static const QStringList codes{
        QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("fr"),
        QStringLiteral("pt"), QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("nl"),
        QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("hi"), QStringLiteral("id"),
        QStringLiteral("zh"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("ro")};
    return codes;
}

AiChatService &AiChatService::instance()
{
    // Both lookups run when a method needs them, not here, so creating the service touches neither
    // the cloud nor the settings. Settings changed between two questions therefore apply to the
    // next one.
    static AiChatService service([]() -> CloudApp & { return Cloud::app(); },
                                 [] { return AiRelaySettings::load(); });
    return service;
}

AiChatService::AiChatService(std::function<CloudApp &()> app, std::function<AiRelaySettings()> settings)
    : m_app(std::move(app))
    , m_settings(std::move(settings))
{
}

AiChatService::~AiChatService() = default;

// For uid "u1" this gives "users/u1/chats". A uid unfit as a path segment throws a CloudException,
// so callers build paths inside their try block or let the exception reach their own caller.
QString AiChatService::chatsPath(const QString &uid)
{
    return kChatUsers + u'/' + chatPathSegment(uid) + u'/' + kChatsCollection;
}

QString AiChatService::messagesPath(const QString &uid, const QString &chatId)
{
    return chatsPath(uid) + u'/' + chatPathSegment(chatId) + u'/' + kMessagesCollection;
}

// Reduces a locale code to a language the relay is asked in: "pt_BR" becomes "pt-BR", then "pt";
// "ZH-Hant" becomes "zh". An empty or unlisted code gives "en".
QString AiChatService::normalizeLanguage(const QString &code)
{
    QString value = code;
    value.replace(u'_', u'-');
    value = value.section(u'-', 0, 0).toLower().trimmed();
    return supportedLanguages().contains(value) ? value : QStringLiteral("en");
}

QString AiChatService::resolveUserLanguage()
{
    // The language chosen in the app goes before the device's. The device is asked only when the
    // app's code is blank, and Italian is the last resort when both are.
    QString code = AppStore::instance().state().appLang;
    if (code.trimmed().isEmpty()) {
        code = DeviceEnvironment::instance().languageCode();
        // Deprecated codes as the platform canonicalises them.
        if (code == QLatin1String("in"))
            code = QStringLiteral("id");
        else if (code == QLatin1String("iw"))
            code = QStringLiteral("he");
        if (code.trimmed().isEmpty())
            code = QStringLiteral("it");
    }
    // The result is always one of the supported codes: "id" from the mapping above is listed and
    // stays, while "he" is not listed and ends as "en".
    return normalizeLanguage(code);
}

// A chat is titled with its first message, or with a translated default when that message is
// empty, as for a send with photos only.
QString AiChatService::titleFor(const QString &firstMessage, const QString &language)
{
    if (firstMessage.isEmpty())
        return chatCatalogFor(language).aiNewChatTitle();
    if (firstMessage.size() <= 50)
        return firstMessage;
    // Cutting must not split a surrogate pair. A 60-unit message normally keeps 50 units plus
    // three dots, 53 in all; if unit 50 is the first half of an emoji, that half is dropped too
    // and the title has 52.
    qsizetype cut = 50;
    if (firstMessage.at(cut - 1).isHighSurrogate())
        --cut;
    return firstMessage.left(cut) + QStringLiteral("...");
}

QByteArray AiChatService::requestBody(const QString &chatId, const QString &message,
                                      const QStringList &imageUrls, const QString &language,
                                      const std::optional<QString> &forcedTool)
{
    // QJsonObject sorts its keys; the relay's order is written by hand.
    const auto str = [](const QString &text) {
        // Lets Qt do the quoting and escaping: the text hi is wrapped as ["hi"], then the first
        // and the last byte are cut off, which leaves "hi" with its quotes. Any text put into the
        // body by hand must go through this, or a quote in it would break the JSON.
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    QByteArray body = "{\"chat_id\":" + str(chatId) + ",\"messages\":[{\"role\":\"user\",\"content\":"
        + str(message) + "}],\"image_urls\":"
        + QJsonDocument(QJsonArray::fromStringList(imageUrls)).toJson(QJsonDocument::Compact)
        + ",\"context\":{\"language\":" + str(language);
    // A missing or blank tool leaves the field out altogether. When present it goes inside the
    // "context" object, which is still open here; the two closing braces below end the context and
    // then the body.
    const QString tool = forcedTool.value_or(QString()).trimmed();
    if (!tool.isEmpty())
        body += ",\"forced_tool\":" + str(tool);
    body += "}}";
    return body;
}

// Asks the relay for an answer. Failures come back as an error response with one of the codes
// unauthenticated, no_connection, timeout, server_error or unknown, not as an exception. The
// parameters are taken by value because the coroutine goes on using them after it has been
// suspended, when the caller's own objects may be gone.
QCoro::Task<AiResponse> AiChatService::generateAIResponse(QString chatId, QString message,
                                                          std::optional<QString> forcedTool,
                                                          std::optional<QStringList> imageUrls)
{
    CloudApp *app = nullptr;
    std::optional<CloudUser> user;
    // A cloud app that cannot be reached is treated like a signed-out user. Past the check below,
    // app is set, since a user can only have come from it.
    try {
        app = &m_app();
        user = app->auth().currentUser();
    } catch (...) {
        user.reset();
    }
    if (!user)
        co_return chatServiceError(QStringLiteral("unauthenticated"));

    try {
        const QString token = co_await app->auth().idToken(false);
        AiRelaySettings settings = m_settings();
        // The key and the token leave only over https, or to a loopback listener that proved
        // itself: the stand-in by knowing the key, another local relay by belonging to this user.
        if (!AiRelaySettings::isAllowedEndpoint(settings.endpoint)) {
            // The log line leaves out user info, path and query, so a misconfigured endpoint does
            // not put credentials into the log.
            qCWarning(lcAiChat).noquote() << "Errore nella richiesta AI: il relay deve essere https (o su loopback): "
                    + settings.endpoint.toString(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery);
            co_return chatServiceError(QStringLiteral("unknown"));
        }
        if (settings.localStandIn) {
            const std::optional<QUrl> verified = co_await LocalRelayLauncher::ensureRunning(settings);
            if (!verified) {
                qCWarning(lcAiChat).noquote() << "Errore di connessione: nessun relay locale che conosca la chiave";
                co_return chatServiceError(QStringLiteral("no_connection"));
            }
            // The verified address replaces the configured one, so this has to happen before
            // chatUrl() is read below.
            settings.endpoint = *verified;
        } else if (settings.endpoint.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
                   && !LocalRelayLauncher::loopbackListenerIsOurs(quint16(settings.endpoint.port(80)))) {
            qCWarning(lcAiChat).noquote() << QStringLiteral("Errore di connessione: sulla porta %1 non ascolta un relay "
                                                            "di questo utente").arg(settings.endpoint.port(80));
            co_return chatServiceError(QStringLiteral("no_connection"));
        }
        const QUrl url = settings.chatUrl();
        qCInfo(lcAiChat).noquote() << "Inviando richiesta a: " + url.toString(QUrl::RemoveUserInfo);

        // One language is used for the header, the body and the texts of the response, so all
        // three agree even if the app language changes while the reply is awaited.
        const QString language = resolveUserLanguage();
        const QByteArray body =
            requestBody(chatId, message, imageUrls.value_or(QStringList()), language, forcedTool);
        qCDebug(lcAiBody).noquote() << "AI request body: " + QString::fromUtf8(body);

        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Accept-Language", language.toUtf8());
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        request.setRawHeader("X-API-KEY", settings.apiKey.toUtf8());
        // A redirect would carry the key and the token to an address nobody checked.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        // Created with the first question and kept for later ones, so connections can be reused. A
        // QNetworkAccessManager belongs to the thread that creates it, so questions must keep
        // coming from that thread.
        if (!m_network)
            m_network = std::make_unique<QNetworkAccessManager>();
        // Released with deleteLater on every way out: this coroutine can be resumed from a signal
        // of the reply, and deleting the reply at once would destroy it in the middle of its own
        // emission.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(
            m_network->post(request, body), [](QNetworkReply *r) { r->deleteLater(); });
        // These two flags record why the reply was aborted. An abort by itself only shows as a
        // cancelled operation, which would not tell a timeout from an oversized answer.
        bool timedOut = false;
        bool tooLarge = false;
        QByteArray replyBody;
        QTimer deadline;
        deadline.setSingleShot(true);
        // The aborts are queued: an abort finishes the reply, which resumes this coroutine, and
        // that must not happen inside the signal that asked for it.
        QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
            timedOut = true;
            QTimer::singleShot(0, r, [r] { r->abort(); });
        });
        // The reply is taken as it arrives and given up past its cap, announced or not.
        const auto takeReply = [&tooLarge, &replyBody, r = reply.get()] {
            if (tooLarge)
                return;
            const QVariant announced = r->header(QNetworkRequest::ContentLengthHeader);
            // Reads at most one byte past the cap, which is enough to prove an overflow without
            // holding more. The cap is 524288 bytes; with 500000 already held, up to 24289 more
            // are taken.
            replyBody += r->read(kMaxRelayReplyBytes + 1 - replyBody.size());
            if (replyBody.size() > kMaxRelayReplyBytes || (announced.isValid() && announced.toLongLong() > kMaxRelayReplyBytes)) {
                tooLarge = true;
                // The partial body is of no use once the cap is passed, so its memory is freed;
                // the check at the top keeps later signals from filling it again.
                replyBody.clear();
                QTimer::singleShot(0, r, [r] { r->abort(); });
            }
        };
        // The headers arrive before the body, so an announced length over the cap ends the
        // transfer without waiting for the data.
        QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), takeReply);
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), takeReply);
        // Started once and not restarted by arriving data, so the time limit covers the whole
        // exchange and a relay that trickles bytes cannot stretch it.
        deadline.start(m_timeout);
        co_await qCoro(reply.get()).waitForFinished();
        deadline.stop();
        // Takes what was still buffered when the reply finished. This can also be the call that
        // finds the answer too large, so the size check has to come after it.
        takeReply();

        // The flags are tested before the reply's own error, because an abort made here leaves a
        // cancellation error that would otherwise hide the cause. If both are set, the timeout
        // wins.
        if (timedOut) {
            qCWarning(lcAiChat).noquote() << "Timeout della richiesta AI: " + reply->errorString();
            co_return chatServiceError(QStringLiteral("timeout"));
        }
        if (tooLarge) {
            qCWarning(lcAiChat).noquote() << QStringLiteral("Errore nella richiesta AI: risposta oltre %1 byte").arg(kMaxRelayReplyBytes);
            co_return chatServiceError(QStringLiteral("unknown"));
        }
        if (reply->error() == QNetworkReply::TimeoutError) {
            qCWarning(lcAiChat).noquote() << "Timeout della richiesta AI: " + reply->errorString();
            co_return chatServiceError(QStringLiteral("timeout"));
        }
        // A connection that broke, also in the middle of an answer, is a connection failure
        // whatever status line had arrived.
        if (isRelayConnectionError(reply->error())) {
            qCWarning(lcAiChat).noquote() << "Errore di connessione: " + reply->errorString();
            co_return chatServiceError(QStringLiteral("no_connection"));
        }
        // A plain body shorter than the length its headers announced was cut off by a broken
        // connection, even when the network layer finished the reply without an error.
        const QVariant announcedLength = reply->header(QNetworkRequest::ContentLengthHeader);
        // With a Content-Encoding the announced length counts the encoded bytes, while the body
        // may already be decoded, so the two are not compared. For a plain body, 400 bytes
        // received of 1000 announced means a broken connection.
        if (reply->rawHeader("Content-Encoding").isEmpty() && announcedLength.isValid()
            && replyBody.size() < announcedLength.toLongLong()) {
            qCWarning(lcAiChat).noquote()
                << QStringLiteral("Errore di connessione: risposta interrotta (%1 di %2 byte)")
                       .arg(replyBody.size())
                       .arg(announcedLength.toLongLong());
            co_return chatServiceError(QStringLiteral("no_connection"));
        }
        const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status no HTTP answer was received, and none of the more precise causes above
        // applied.
        if (!statusAttribute.isValid()) {
            qCWarning(lcAiChat).noquote() << "Errore nella richiesta AI: " + reply->errorString();
            co_return chatServiceError(QStringLiteral("unknown"));
        }

        const int status = statusAttribute.toInt();
        // Only 200 is a success. A redirect ends here as well, because it is not followed, and so
        // do other 2xx codes.
        if (status != 200) {
            qCWarning(lcAiChat).noquote() << QStringLiteral("Errore server: %1").arg(status);
            qCDebug(lcAiBody).noquote()
                << QStringLiteral("Errore server: %1 - ").arg(status) + QString::fromUtf8(replyBody);
            const QJsonDocument doc = QJsonDocument::fromJson(replyBody);
            const QJsonValue replyText = doc.object().value(QStringLiteral("reply"));
            // An error body may be HTML or empty; it then parses to a null document and the plain
            // code is returned. A JSON object with a non-blank "reply" passes that text on,
            // trimmed, so the student can read the relay's own explanation.
            if (doc.isObject() && replyText.isString() && !replyText.toString().trimmed().isEmpty())
                co_return chatServiceError(QStringLiteral("server_error"), replyText.toString().trimmed());
            co_return chatServiceError(QStringLiteral("server_error"));
        }

        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(replyBody, &parseError);
        // Valid JSON that is not an object, such as an array, is refused here too.
        if (!doc.isObject()) {
            qCWarning(lcAiChat).noquote() << "Errore nella richiesta AI: risposta non JSON ("
                    + parseError.errorString() + u')';
            co_return chatServiceError(QStringLiteral("unknown"));
        }
        const QJsonObject object = doc.object();
        const QJsonValue replyValue = object.value(QStringLiteral("reply"));
        // A missing or null "reply" is accepted and read as an empty text further down; a number,
        // a list or an object is refused instead of being turned silently into an empty text.
        if (!replyValue.isNull() && !replyValue.isUndefined() && !replyValue.isString()) {
            qCWarning(lcAiChat).noquote() << "Errore nella richiesta AI: \"reply\" non è un testo";
            co_return chatServiceError(QStringLiteral("unknown"));
        }
        qCDebug(lcAiBody).noquote() << "AI response status=200 body=" + QString::fromUtf8(replyBody);

        const AppLocalizations &catalog = chatCatalogFor(language);
        AiResponse response;
        const auto present = [&object](const char *key) {
            const QJsonValue value = object.value(QLatin1String(key));
            return !value.isNull() && !value.isUndefined();
        };
        // Study materials go before an exercise solution, and both before the plain reply. With
        // "reply" and "learning_materials" in one answer, the translated notice is returned and
        // the reply text is not used.
        if (present("learning_materials"))
            response.text = catalog.aiChatStudyMaterialsGenerated();
        else if (present("exercise_solution"))
            response.text = catalog.aiExerciseSolutionTitle();
        else
            response.text = replyValue.toString();
        response.type = QStringLiteral("text");
        response.data = QVariantMap();
        co_return response;
    } catch (...) {
        // Reached when the token, the settings, the launcher or anything else above throws; the
        // caller sees the code "unknown" and the log has the details.
        qCWarning(lcAiChat).noquote() << "Errore nella richiesta AI: " + describeChatError();
    }
    co_return chatServiceError(QStringLiteral("unknown"));
}

// Stores a new chat document and returns it with the id the cloud gave it. The first message
// serves only for the title and the summary: it is not stored as a message here, addMessage does
// that. A failure reaches the caller as an exception.
QCoro::Task<AiChat> AiChatService::createChat(QString firstMessage, QString uid,
                                              std::optional<QString> eventId,
                                              std::optional<QString> subjectId)
{
    const CloudTimestamp now = CloudTimestamp::fromDate(Clock::instance().now());
    AiChat chat;
    chat.userId = uid;
    chat.title = titleFor(firstMessage, resolveUserLanguage());
    chat.subjectId = subjectId;
    chat.eventId = eventId;
    chat.createdAt = now;
    chat.updatedAt = now;
    chat.lastMessage = firstMessage;
    // Starts at 0 because addMessage raises the count for each message it stores.
    chat.messageCount = 0;
    const QString id = co_await m_app().documents().add(chatsPath(uid), chat.toJson());
    chat.id = id;
    co_return chat;
}

QString AiChatService::chatImageFolder(const QString &uid, const QString &chatId)
{
    // For "u1" and "c1" this gives "users/u1/ai_chats/c1/". The closing slash matters to the
    // prefix test in chatImagePath: without it, the folder of chat "c1" would also match that of
    // "c10".
    return kChatUsers + u'/' + chatPathSegment(uid) + QStringLiteral("/ai_chats/") + chatPathSegment(chatId) + u'/';
}

// Turns a stored photo URL back into its storage path, but only when it points to a photo of this
// user's given chat; anything else gives nullopt. URLs come from message documents, so they are
// parsed strictly and matched part by part.
std::optional<QString> AiChatService::chatImagePath(const QString &url, const QString &uid, const QString &chatId)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("quillora-cloud") || parsed.host() != QLatin1String("storage")
        || !parsed.userInfo().isEmpty() || parsed.port() != -1)
        return std::nullopt;
    // Decoded before the checks, so that an encoded slash or dot segment is judged in its real
    // form. The leading slash is dropped because storage paths start without one.
    const QString path = parsed.path(QUrl::FullyDecoded).mid(1);
    QString folder;
    // An id unfit for a path means that no URL can match, so it gives nullopt here instead of an
    // exception. It also means chatId has been checked by the time it is joined into the earlier
    // folder below.
    try {
        folder = chatImageFolder(uid, chatId);
    } catch (...) {
        return std::nullopt;
    }
    // Earlier photos of the chat were stored under "ai_chats/{chatId}/"; storage answers those
    // only to the account that wrote them.
    const QString earlierFolder = QStringLiteral("ai_chats/") + chatId + u'/';
    for (const QString &prefix : {folder, earlierFolder}) {
        // Exactly one segment must follow the folder: "users/u1/ai_chats/c1/7_0.jpg" passes with
        // the name "7_0.jpg", while a further subfolder or a bare folder does not. The name means
        // something only if the prefix matches, which the same condition tests.
        const QString name = path.mid(prefix.size());
        if (path.startsWith(prefix) && !name.isEmpty() && name != QLatin1String("..") && name != QLatin1String(".")
            && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0)))
            return path;
    }
    return std::nullopt;
}

QCoro::Task<QByteArray> AiChatService::readChatImage(QString objectPath)
{
    // Accepts the two layouts chatImagePath returns: "users/u1/ai_chats/c1/7_0.jpg" splits into
    // five parts, the earlier "ai_chats/c1/7_0.jpg" into three. Other objects in storage cannot be
    // read through this method.
    const QStringList parts = objectPath.split(u'/');
    const bool chatImage = (parts.size() == 5 && parts.at(0) == kChatUsers && parts.at(2) == QLatin1String("ai_chats"))
        || (parts.size() == 3 && parts.at(0) == QLatin1String("ai_chats"));
    if (!chatImage)
        throw CloudException(CloudService::Storage, QStringLiteral("invalid-argument"), QStringLiteral("Not a chat image."));
    // The size is asked first: an object over the cap is never fetched. The data is checked
    // again, as the object may have changed since its size was read.
    CloudStorage &storage = m_app().storage();
    const CloudObjectMetadata metadata = co_await storage.getMetadata(objectPath);
    // The cap itself, 16777216 bytes, is still accepted; one byte more is refused.
    if (metadata.size > kMaxChatImageBytes)
        throw CloudException(CloudService::Storage, QStringLiteral("invalid-argument"), QStringLiteral("Image too large."));
    QByteArray data = co_await storage.getData(objectPath);
    if (data.size() > kMaxChatImageBytes)
        throw CloudException(CloudService::Storage, QStringLiteral("invalid-argument"), QStringLiteral("Image too large."));
    co_return data;
}

// Uploads the photos one after another and returns their URLs in the order of the files. The paths
// written go into uploaded, a reference into the caller's frame: the caller must await this task
// while that list is alive, and it needs the list even when this throws.
QCoro::Task<QStringList> AiChatService::uploadImages(QString chatId, QString uid, QStringList files, QString language,
                                                     QStringList &uploaded)
{
    QStringList urls;
    CloudStorage &storage = m_app().storage();
    for (int i = 0; i < files.size(); ++i) {
        // Under the owner's own area, where no other account can write first.
        const QString path = chatImageFolder(uid, chatId) + QStringLiteral("%1_%2.jpg").arg(Clock::instance().nowMs()).arg(i);
        qCInfo(lcAiChat).noquote() << QStringLiteral("Tentativo upload immagine %1 in: %2").arg(i).arg(path);
        QString upload = files.at(i);
        std::optional<QString> compressed;
        try {
            // Compression only saves space: if it throws or gives no file, the original is
            // uploaded.
            compressed = co_await ImageCompression::compressFile(files.at(i));
        } catch (...) {
            qCWarning(lcAiChat).noquote() << QStringLiteral("Errore compressione immagine %1: %2. Uso originale.")
                                             .arg(i).arg(describeChatError());
        }
        if (compressed) {
            qCInfo(lcAiChat).noquote() << QStringLiteral("Immagine compressa: %1 -> %2 bytes")
                                          .arg(QFileInfo(files.at(i)).size())
                                          .arg(QFileInfo(*compressed).size());
            upload = *compressed;
        }
        try {
            co_await storage.putFile(path, upload, QStringLiteral("image/jpeg"));
            // Noted before the URL is asked for: if that request fails, the object already exists
            // and addMessage must know about it to remove it.
            uploaded.append(path);
            const QString url = co_await storage.downloadUrl(path);
            qCInfo(lcAiChat).noquote() << QStringLiteral("Immagine %1 caricata con successo").arg(i);
            urls.append(url);
        } catch (...) {
            const QString error = describeChatError();
            // The compressed copy is removed on this path too, since the throw below skips the
            // removal at the end of the loop.
            if (compressed)
                QFile::remove(*compressed);
            qCWarning(lcAiChat).noquote()
                << QStringLiteral("Errore CRITICO nell'upload dell'immagine %1: %2").arg(i).arg(error);
            // The first failure ends the whole send, so no message is stored with some of its
            // photos missing. The exception text is already translated and holds the index,
            // counted from 0, and the cause.
            throw std::runtime_error(
                chatCatalogFor(language).aiChatImageUploadError(QString::number(i), error).toStdString());
        }
        // The compressed copy was only needed for the upload.
        if (compressed)
            QFile::remove(*compressed);
    }
    co_return urls;
}

// Stores the student's message in three steps: photos to storage, the message document, then the
// chat's summary. Until the document is stored any failure undoes the uploads and is thrown again;
// after that the message counts as sent.
QCoro::Task<AiMessage> AiChatService::addMessage(QString chatId, QString text, QString uid,
                                                 std::optional<QStringList> imageFiles)
{
    // The photos this send put in storage: they are removed again when the message is not stored.
    QStringList uploaded;
    bool stored = false;
    std::exception_ptr failure;
    try {
        const CloudTimestamp now = CloudTimestamp::fromDate(Clock::instance().now());
        const QString language = resolveUserLanguage();
        QStringList urls;
        if (imageFiles && !imageFiles->isEmpty())
            urls = co_await uploadImages(chatId, uid, *imageFiles, language, uploaded);

        AiMessage message;
        message.chatId = chatId;
        message.content = text;
        message.sender = QStringLiteral("user");
        message.imageUrls = urls;
        message.createdAt = now;
        message.type = QStringLiteral("text");
        // The chat is read in "createdAt" order, and the relay stamps its answers with the cloud's
        // time: the student's message takes the cloud's time too, so that each answer stands
        // under its question even when the phone's clock is ahead of or behind the cloud's.
        QVariantMap fields = message.toJson();
        // Takes the place of the local time in the stored fields only. The AiMessage returned
        // below still carries this device's time, so it can differ slightly from the one a stream
        // delivers.
        fields.insert(QStringLiteral("createdAt"), CloudFieldValue::serverTimestamp());
        CloudDocuments &documents = m_app().documents();
        const QString id = co_await documents.add(messagesPath(uid, chatId), fields);
        // Set directly after the add: from here on the document refers to the photos, and removing
        // them would leave it with dead links.
        stored = true;

        // Built before the co_await: GCC 12 cannot keep a braced list alive across a suspension.
        QVariantMap chatFields;
        chatFields.insert(kChatUpdatedAt, QVariant::fromValue(now));
        chatFields.insert(QStringLiteral("lastMessage"),
                          text.isEmpty() ? chatCatalogFor(language).aiChatImagePlaceholder() : text);
        // Sends an increment instead of a total, so the current count need not be read first.
        chatFields.insert(QStringLiteral("messageCount"), CloudFieldValue::increment(1));
        const QString chatPath = chatsPath(uid) + u'/' + chatPathSegment(chatId);
        try {
            co_await documents.update(chatPath, chatFields);
        } catch (...) {
            // The message is stored and names its photos: it stands. Only the chat's summary
            // (last message, count, update time) lags behind until the next message.
            qCWarning(lcAiChat).noquote() << "Errore nell'aggiornare la chat: " + describeChatError();
        }
        // A photo the app itself left in its temporary folder (a camera shot, a crop) was needed
        // only for this message, which is now stored; the student's own files stay. Until here a
        // failed send keeps it, so the same send can be tried again.
        if (imageFiles) {
            for (const QString &file : std::as_const(*imageFiles)) {
                // Checked for each file, as one send can mix a camera shot from the temporary
                // folder with pictures from the student's own folders.
                if (isAppTemporaryPhoto(file))
                    QFile::remove(file);
            }
        }
        co_return message.copyWith(id);
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nell'aggiungere il messaggio: " + describeChatError();
        // C++ allows no co_await inside a handler, so the exception is kept here and thrown again
        // after the clean-up.
        failure = std::current_exception();
    }
    // Outside the handler: the removals are awaited.
    if (!stored && !uploaded.isEmpty())
        co_await removeUploads(uploaded);
    // Only a failed send gets here, since success returns from within the try block; the stored
    // exception is therefore never null.
    std::rethrow_exception(failure);
}

// A removal that fails is logged and the next one is tried, so the caller of addMessage still gets
// the error that stopped the send and not one from the clean-up.
QCoro::Task<> AiChatService::removeUploads(QStringList paths)
{
    CloudStorage &storage = m_app().storage();
    for (const QString &path : std::as_const(paths)) {
        try {
            co_await storage.remove(path);
        } catch (...) {
            qCWarning(lcAiChat).noquote() << QStringLiteral("Immagine non rimossa (%1): %2").arg(path, describeChatError());
        }
    }
}

// Opens a live query on the messages of a chat and ties it to the returned stream. The caller gets
// a stream even when listening fails; the error then arrives through its failed signal.
std::unique_ptr<AiMessageStream> AiChatService::watch(const QString &uid, const QString &chatId,
                                                      bool documentsOnly)
{
    std::unique_ptr<AiMessageStream> stream(new AiMessageStream(documentsOnly));
    // The callbacks hold a guarded pointer, which turns null when the stream is destroyed, so a
    // snapshot that arrives late is dropped. The stream itself cannot be captured, as it belongs
    // to the caller.
    QPointer<AiMessageStream> guard(stream.get());
    try {
        stream->m_registration = m_app().documents().listen(
            CloudQuery(messagesPath(uid, chatId)),
            [guard](const CloudQuerySnapshot &snapshot) {
                if (guard)
                    guard->deliver(snapshot);
            },
            [guard](const CloudException &error) {
                qCWarning(lcAiChat).noquote() << "Errore nell'ascolto dei messaggi: " + error.toString();
                if (guard)
                    emit guard->failed(error.toString());
            });
    } catch (...) {
        const QString error = describeChatError();
        qCWarning(lcAiChat).noquote() << "Errore nell'ascolto dei messaggi: " + error;
        // Posted to the next turn of the event loop: the caller does not have the stream yet and
        // could not have connected to the signal. With the stream as context, the call is dropped
        // if the stream is gone by then.
        QTimer::singleShot(0, stream.get(), [guard, error] {
            if (guard)
                emit guard->failed(error);
        });
    }
    return stream;
}

// The full conversation, with every type of message and the oldest first.
std::unique_ptr<AiMessageStream> AiChatService::getChatMessages(const QString &uid, const QString &chatId)
{
    return watch(uid, chatId, false);
}

// Only the generated study documents, newest first. The chat id comes before the user id here, the
// reverse of getChatMessages; both are strings, so the compiler does not notice a swap.
std::unique_ptr<AiMessageStream> AiChatService::watchChatDocuments(const QString &chatId, const QString &uid)
{
    return watch(uid, chatId, true);
}

// Returns one page of chats, the latest updated first. A failure is logged and gives an empty
// list, which looks the same to the caller as having no more chats. Unreadable chats are left out,
// so a page can be shorter than its limit without being the last.
QCoro::Task<QList<AiChat>> AiChatService::getUserChats(int limit, QString uid, std::optional<AiChatCursor> after)
{
    try {
        CloudDocuments &documents = m_app().documents();
        const CloudQuery newestFirst = CloudQuery(chatsPath(uid)).orderBy(kChatUpdatedAt, true);
        QList<AiChat> chats;
        if (!after) {
            const CloudQuery firstPage = newestFirst.limit(limit);
            const CloudQuerySnapshot snapshot = co_await documents.query(firstPage);
            for (const CloudDocumentSnapshot &doc : snapshot.documents)
                appendReadableChat(chats, doc);
            co_return chats;
        }
        // The page goes on with the chats updated at the cursor's moment that come after it
        // (ids descending), then with the older ones.
        const QVariant at = QVariant::fromValue(after->updatedAt);
        // Example with limit 3 and a cursor at time t with id "m": of the chats updated at t with
        // ids "z", "m", "c" and "a", only "c" and "a" are taken, and the query for older chats
        // then asks for one more.
        const CloudQuery tiesQuery = newestFirst.whereEqualTo(kChatUpdatedAt, at);
        const CloudQuerySnapshot ties = co_await documents.query(tiesQuery);
        for (const CloudDocumentSnapshot &doc : ties.documents) {
            if (doc.id < after->id && (limit <= 0 || chats.size() < limit))
                appendReadableChat(chats, doc);
        }
        // Has to return before the next query: a full page would give a remainder of 0, the same
        // value that stands for a page without a limit.
        if (limit > 0 && chats.size() >= limit)
            co_return chats;
        const int remaining = limit > 0 ? limit - int(chats.size()) : 0;
        const CloudQuery olderQuery = newestFirst.whereLessThan(kChatUpdatedAt, at).limit(remaining);
        const CloudQuerySnapshot older = co_await documents.query(olderQuery);
        for (const CloudDocumentSnapshot &doc : older.documents)
            appendReadableChat(chats, doc);
        co_return chats;
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nel recuperare le chat: " + describeChatError();
    }
    co_return QList<AiChat>();
}

// Collects the study documents from the 20 chats updated last, over all subjects, newest first.
// Documents in older chats are not looked for, and a failure gives an empty list.
QCoro::Task<QList<AiMessage>> AiChatService::getUserDocuments(QString uid)
{
    try {
        const QList<AiChat> chats = co_await getUserChats(20, uid);
        CloudDocuments &documents = m_app().documents();
        const QVariantList types{QStringLiteral("flashcards"), QStringLiteral("mindmap"),
                                 QStringLiteral("exercise"), QStringLiteral("summary")};
        // Tasks start running when created, so the queries run side by side.
        std::vector<QCoro::Task<CloudQuerySnapshot>> queries;
        for (const AiChat &chat : chats) {
            // A chat without an id has no message path: chatPathSegment would throw, and the whole
            // list would be lost.
            if (chat.id && !chat.id->isEmpty())
                queries.push_back(documents.query(
                    CloudQuery(messagesPath(uid, *chat.id)).whereIn(QStringLiteral("type"), types)));
        }
        QList<AiMessage> messages;
        for (auto &query : queries) {
            // Awaited in the order they were started; a query that finished earlier just hands
            // over its result, so the wait is about that of the slowest one.
            const CloudQuerySnapshot snapshot = co_await std::move(query);
            for (const CloudDocumentSnapshot &doc : snapshot.documents)
                messages.append(messageFromDocument(doc));
        }
        // The results arrive grouped by chat, so they have to be sorted again across all chats.
        sortMessagesByCreatedAt(messages, true);
        co_return messages;
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nel recuperare i documenti: " + describeChatError();
    }
    co_return QList<AiMessage>();
}

QCoro::Task<std::optional<AiChat>> AiChatService::getChatForEvent(QString eventId, QString uid)
{
    // A blank event id ends here without a query. The id is matched without surrounding spaces, so
    // it must have been stored that way in the chat.
    const QString id = eventId.trimmed();
    if (id.isEmpty())
        co_return std::nullopt;
    try {
        const CloudQuerySnapshot snapshot = co_await m_app().documents().query(
            CloudQuery(chatsPath(uid)).whereEqualTo(QStringLiteral("eventId"), id).orderBy(kChatUpdatedAt, true).limit(1));
        if (!snapshot.documents.isEmpty())
            co_return chatFromDocument(snapshot.documents.first());
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nel recuperare la chat per evento: " + describeChatError();
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QVariantMap>> AiChatService::getAiResult(QString uid, QString resultId)
{
    try {
        const QString resultPath =
            kChatUsers + u'/' + chatPathSegment(uid) + u'/' + kAiResultsCollection + u'/' + chatPathSegment(resultId);
        const CloudDocumentSnapshot doc = co_await m_app().documents().get(resultPath);
        // A document that exists but has no map under "data" gives an empty map; nullopt means
        // that the document is missing or could not be read.
        if (doc.exists)
            co_return doc.data.value(QStringLiteral("data")).toMap();
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nel recuperare il risultato AI: " + describeChatError();
    }
    co_return std::nullopt;
}

// Writes all the fields of the given chat, so a stale copy would put back an old last message or
// count. For a new title alone, renameChat touches less.
QCoro::Task<> AiChatService::updateChat(AiChat chat)
{
    try {
        QVariantMap fields = chat.toJson();
        // The id is the name of the document and is not stored as a field; the readers add it from
        // the document again.
        fields.remove(QStringLiteral("id"));
        // A chat without an id becomes an empty segment, which chatPathSegment refuses, so the
        // caller gets an exception and nothing is written.
        co_await m_app().documents().update(chatsPath(chat.userId) + u'/' + chatPathSegment(chat.id.value_or(QString())), fields);
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nell'aggiornare la chat: " + describeChatError();
        throw;
    }
}

QCoro::Task<> AiChatService::renameChat(QString uid, QString chatId, QString title, CloudTimestamp updatedAt)
{
    try {
        // Only these two fields are sent, so the last message and the count stay as stored. The
        // caller supplies the time and so decides whether renaming moves the chat up the list.
        QVariantMap fields;
        fields.insert(QStringLiteral("title"), title);
        fields.insert(kChatUpdatedAt, QVariant::fromValue(updatedAt));
        co_await m_app().documents().update(chatsPath(uid) + u'/' + chatPathSegment(chatId), fields);
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nell'aggiornare la chat: " + describeChatError();
        throw;
    }
}

QCoro::Task<> AiChatService::deleteChat(QString uid, QString chatId)
{
    try {
        CloudDocuments &documents = m_app().documents();
        const CloudQuerySnapshot messages = co_await documents.query(CloudQuery(messagesPath(uid, chatId)));
        // The messages go first and the chat document last. If a removal fails halfway, the chat
        // is still listed and the deletion can be repeated; the other way round, the remaining
        // messages would belong to a chat that no list shows.
        for (const CloudDocumentSnapshot &doc : messages.documents)
            co_await documents.remove(doc.path);
        co_await documents.remove(chatsPath(uid) + u'/' + chatPathSegment(chatId));
        // Sent only after everything has been removed, so a listener never drops a chat whose
        // deletion failed.
        emit AiChatNotifier::instance().chatDeleted(uid, chatId);
    } catch (...) {
        qCWarning(lcAiChat).noquote() << "Errore nell'eliminare la chat: " + describeChatError();
        throw;
    }
}

// Nothing is caught or logged here: a bad id or a failed removal goes straight to the caller.
QCoro::Task<> AiChatService::deleteMessage(QString chatId, QString messageId, QString uid)
{
    co_await m_app().documents().remove(messagesPath(uid, chatId) + u'/' + chatPathSegment(messageId));
}

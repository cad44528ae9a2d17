#pragma once

#include "models/ai_chat.h"
#include "models/ai_message.h"
#include "models/ai_response.h"
#include "platform/cloud/cloud.h"
#include "services/ai/ai_relay_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Request and reply bodies of the relay; off unless enabled ("quillora.ai.body.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcAiBody)

// A live view of one chat's messages. It emits the whole list at first and after every change;
// messages() holds the last list. Destroying it stops the live query.
class AiMessageStream : public QObject {
    Q_OBJECT

public:
    ~AiMessageStream() override;

    const QList<AiMessage> &messages() const { return m_messages; }
    bool hasMessages() const { return m_received; }

signals:
    void messagesChanged(const QList<AiMessage> &messages);
    // The live query died (access refused, the cloud failing); no further lists come.
    void failed(const QString &error);

private:
    friend class AiChatService;
    explicit AiMessageStream(bool documentsOnly);
    void deliver(const quillora::platform::CloudQuerySnapshot &snapshot);

    bool m_documentsOnly = false;
    bool m_received = false;
    QList<AiMessage> m_messages;
    quillora::platform::CloudListenerRegistration m_registration;
};

// Tells every open screen that a chat is gone (deleteChat succeeded), so a page that shows it
// leaves it instead of writing under a chat that no longer exists.
class AiChatNotifier : public QObject {
    Q_OBJECT

public:
    static AiChatNotifier &instance();

signals:
    void chatDeleted(const QString &uid, const QString &chatId);
};

// Where the next page of getUserChats starts: after the chat with this "updatedAt" and id in
// the list's order (newest first, ties by id descending), so that a page never repeats a chat.
struct AiChatCursor {
    CloudTimestamp updatedAt;
    QString id;

    // The cursor after the last chat of a page; none when the chat has no id.
    static std::optional<AiChatCursor> after(const AiChat &chat);
};

// The one gateway to the AI relay and to the tutor's cloud documents. Chats, messages, AI results
// and photos belong to the account ("users/{uid}/chats", ".../messages", "users/{uid}/ai_results",
// "users/{uid}/ai_chats/{chatId}/..." in file storage), never to a student profile.
//
// A turn takes two steps: addMessage stores the student's message, then generateAIResponse asks
// the relay to answer. The relay writes its answer (and any generated document) into the chat's
// messages, where the message stream shows it; the HTTP reply only tells success or failure.
class AiChatService {
public:
    // The message types that are generated documents rather than chat bubbles.
    static const QStringList &documentTypes();
    // The sixteen languages the relay is asked to answer in.
    static const QStringList &supportedLanguages();

    static AiChatService &instance();

    // A service over another cloud client (tests, a second device); the process-wide instance uses
    // the default cloud app and the configured relay settings.
    AiChatService(std::function<quillora::platform::CloudApp &()> app,
                  std::function<AiRelaySettings()> settings);
    ~AiChatService();

    // The relay's answer to one student turn. Never fails: every failure becomes type "error"
    // with data {"error_code": "unauthenticated" | "server_error" | "timeout" | "no_connection" |
    // "unknown"}. forcedTool is sent trimmed and only when not blank.
    QCoro::Task<AiResponse> generateAIResponse(QString chatId, QString message,
                                               std::optional<QString> forcedTool = std::nullopt,
                                               std::optional<QStringList> imageUrls = std::nullopt);

    // Creates the chat document; failures propagate.
    QCoro::Task<AiChat> createChat(QString firstMessage, QString uid,
                                   std::optional<QString> eventId = std::nullopt,
                                   std::optional<QString> subjectId = std::nullopt);
    // Uploads the image files (one after the other), stores the student's message and updates
    // the chat. Failures are logged and propagate. A send that fails before its message is stored
    // leaves no photo in storage (what it uploaded is removed); once the message is stored it
    // stands, and a failed update of the chat's summary is only logged.
    QCoro::Task<AiMessage> addMessage(QString chatId, QString text, QString uid,
                                      std::optional<QStringList> imageFiles = std::nullopt);

    // The chat's messages, oldest first, live.
    std::unique_ptr<AiMessageStream> getChatMessages(const QString &uid, const QString &chatId);
    // The chat's document messages (documentTypes()), newest first, live.
    std::unique_ptr<AiMessageStream> watchChatDocuments(const QString &chatId, const QString &uid);

    // The uid's chats, most recently updated first, at most limit of them; with a cursor, the
    // chats that come after it. [] on failure.
    QCoro::Task<QList<AiChat>> getUserChats(int limit, QString uid,
                                            std::optional<AiChatCursor> after = std::nullopt);
    // Document messages ("flashcards", "mindmap", "exercise", "summary") of the 20 most recently
    // updated chats, newest first. [] on failure.
    QCoro::Task<QList<AiMessage>> getUserDocuments(QString uid);
    // The most recently updated chat of the event (id trimmed); none when blank, absent or on
    // failure.
    QCoro::Task<std::optional<AiChat>> getChatForEvent(QString eventId, QString uid);
    // The "data" map of an AI result; none when missing or on failure.
    QCoro::Task<std::optional<QVariantMap>> getAiResult(QString uid, QString resultId);
    // Writes every field but "id" into the existing chat document. Failures are logged and
    // propagate.
    QCoro::Task<> updateChat(AiChat chat);
    // Gives the chat a new title and update time and leaves every other field as the cloud holds
    // it (its counters and last message move on with the messages, not with a copy of the chat).
    // Failures are logged and propagate.
    QCoro::Task<> renameChat(QString uid, QString chatId, QString title, CloudTimestamp updatedAt);
    // Deletes the chat's messages one by one, then the chat. Failures are logged and propagate.
    QCoro::Task<> deleteChat(QString uid, QString chatId);
    QCoro::Task<> deleteMessage(QString chatId, QString messageId, QString uid);

    // The language the relay is asked to answer in: the app language, else the device's, reduced
    // to a supported code ("en" otherwise).
    static QString resolveUserLanguage();
    // "pt_BR" -> "pt", "zh-Hant" -> "zh", unknown or blank -> "en".
    static QString normalizeLanguage(const QString &code);
    // The chat title of a first message: up to 50 characters, then "..." (a surrogate pair is
    // never split); the localized "New chat" when empty.
    static QString titleFor(const QString &firstMessage, const QString &language);
    // The relay request body for one turn (keys in the relay's order).
    static QByteArray requestBody(const QString &chatId, const QString &message,
                                  const QStringList &imageUrls, const QString &language,
                                  const std::optional<QString> &forcedTool);

    // The storage object behind a message's image URL, when the URL is a download URL of this
    // chat's own photos (the uid's "users/{uid}/ai_chats/{chatId}/" or the older
    // "ai_chats/{chatId}/"); none for any other address, which the chat never loads.
    static std::optional<QString> chatImagePath(const QString &url, const QString &uid, const QString &chatId);
    // The bytes of a chat photo (a path from chatImagePath), read with the signed-in account's
    // own access.
    QCoro::Task<QByteArray> readChatImage(QString objectPath);

    // The whole-request limit of generateAIResponse (120 s).
    void setRequestTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

private:
    // Ids become path segments: a blank id, or one that is not a single plain segment, fails with
    // "invalid-argument" before anything is read or written.
    static QString chatsPath(const QString &uid);
    static QString messagesPath(const QString &uid, const QString &chatId);
    // "users/{uid}/ai_chats/{chatId}/": the folder of a chat's photos.
    static QString chatImageFolder(const QString &uid, const QString &chatId);
    // Uploads the files in order; each object's path is added to `uploaded` as it lands, so a
    // caller can remove them when the send fails.
    QCoro::Task<QStringList> uploadImages(QString chatId, QString uid, QStringList files, QString language,
                                          QStringList &uploaded);
    // Removes the photos of a send that failed; a removal that fails is logged.
    QCoro::Task<> removeUploads(QStringList paths);
    std::unique_ptr<AiMessageStream> watch(const QString &uid, const QString &chatId, bool documentsOnly);

    std::function<quillora::platform::CloudApp &()> m_app;
    std::function<AiRelaySettings()> m_settings;
    std::chrono::milliseconds m_timeout{120000};
    std::unique_ptr<QNetworkAccessManager> m_network;
};

#pragma once

#include "models/ai_chat.h"
#include "models/ai_message.h"
#include "models/ai_response.h"
#include "pages/ai/chat_message_model.h"
#include "platform/clock/clock_timer.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class AiMessageStream;

// What the chat page is opened with; every member is optional.
struct AiChatPageArgs {
    std::optional<AiChat> existingChat;
    std::optional<QString> subjectId;     // local subject id as text
    std::optional<QString> initialPrompt; // put into the input and used as the first message of a new chat
    std::optional<QString> initialTool;   // forced tool preselected for the first send
};
Q_DECLARE_METATYPE(AiChatPageArgs)
Q_DECLARE_METATYPE(AiChat)

// The AI tutor chat. The student's message is stored first, then the relay is asked to answer;
// the answer arrives through the chat's message stream, so the page waits (at most 25 s from the
// moment the message is stored) for a new message of the tutor before it takes new input. However
// long the photos take to upload, nothing is sent again meanwhile. AiChatPageNew.qml lays it out.
class AiChatPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The opening arguments (an AiChatPageArgs), set once before start().
    Q_PROPERTY(QVariant args READ args WRITE setArgs NOTIFY argsChanged)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
    Q_PROPERTY(bool canRename READ canRename NOTIFY chatChanged)
    Q_PROPERTY(QString chatTitle READ chatTitle NOTIFY chatChanged)
    Q_PROPERTY(QVariantList messages READ messageRows NOTIFY messagesChanged)
    Q_PROPERTY(bool hasMessages READ hasMessages NOTIFY messagesChanged)
    // The list the page shows: the messages newest first, led by the waiting bubble while the
    // page waits (the list is laid out from the bottom up).
    Q_PROPERTY(ChatMessageModel *messageModel READ messageModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // A sent message is being stored (its photos uploaded): its text and photos stay in the
    // composer, which takes no input and sends nothing, until the message is stored (they then
    // leave it) or the send failed (they stay, to be sent again).
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QStringList selectedImages READ selectedImageUrls NOTIFY imagesChanged)
    Q_PROPERTY(QString selectedTool READ selectedTool WRITE setSelectedTool NOTIFY toolChanged)
    Q_PROPERTY(QString inputText READ inputText WRITE setInputText NOTIFY inputTextChanged)
    Q_PROPERTY(QVariantList tools READ tools CONSTANT)
    Q_PROPERTY(QStringList workingStatuses READ workingStatuses CONSTANT)
    // The list keeps its newest row in view: true when a chat is shown and after a send; false
    // once the student scrolled up to read (the page then offers a way back to the newest).
    Q_PROPERTY(bool followNewest READ followNewest NOTIFY followNewestChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/AiChatPageNew.qml");
    static inline const int kDefaultAnswerWaitMs = 25000;

    explicit AiChatPageState(QObject *parent = nullptr);
    ~AiChatPageState() override;

    // Shows the page over the whole window and completes when it is closed.
    static QCoro::Task<void> show(QPointer<QObject> context, AiChatPageArgs args = {});

    // How long a send waits for the tutor's answer (tests shorten it); 0 restores 25 s.
    static void setAnswerWaitMs(int ms);
    static int answerWaitMs();
    // Ends a wait for the tutor's answer now, as its time-out does (tests choose the moment
    // instead of racing the timer).
    void endAnswerWaitNow();
    // Whether the device is offline; by default the network information of the system.
    static void setOfflineCheck(std::function<bool()> isOffline);

    QVariant args() const { return QVariant::fromValue(m_args); }
    void setArgs(const QVariant &args);
    void setArgs(const AiChatPageArgs &args);

    bool hasChat() const { return m_chat.has_value(); }
    bool canRename() const { return m_chat && m_chat->id; }
    QString chatTitle() const { return m_chat ? m_chat->title : QString(); }
    const std::optional<AiChat> &currentChat() const { return m_chat; }
    const QList<AiMessage> &messages() const { return m_messages; }
    QVariantList messageRows() const;
    bool hasMessages() const { return !m_messages.isEmpty(); }
    ChatMessageModel *messageModel() { return &m_rows; }
    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    bool waitingForAnswer() const { return m_waitingForAnswer; }
    bool busy() const { return m_busy; }
    QStringList selectedImages() const { return m_images; }
    QStringList selectedImageUrls() const;
    QString selectedTool() const { return m_tool.value_or(QString()); }
    void setSelectedTool(const QString &tool);
    QString inputText() const { return m_input; }
    void setInputText(const QString &text);
    const std::optional<QVariantMap> &subject() const { return m_subject; }
    QVariantList tools() const;
    QStringList workingStatuses() const;

    // Takes the arguments: the tool, the chat to continue (subscribed), the subject, the prompt.
    Q_INVOKABLE void start();
    Q_INVOKABLE void send();
    QCoro::Task<void> sendMessage();
    Q_INVOKABLE void newChat();
    QCoro::Task<void> createNewChat();
    // The rename dialog's answer; a blank title changes nothing.
    Q_INVOKABLE void renameTo(const QString &title);
    QCoro::Task<void> renameChat(QString title);
    Q_INVOKABLE void openHistory();
    QCoro::Task<void> showHistory();
    // Switches to a chat picked in the history: nothing of the old chat's wait is kept.
    void switchToChat(const AiChat &chat);
    // The chat shown was deleted: the page moves to a new chat, made by the next send.
    void leaveDeletedChat();
    Q_INVOKABLE void openDocuments();
    Q_INVOKABLE void attachFromCamera();
    Q_INVOKABLE void attachFromGallery();
    QCoro::Task<void> attachImage(bool camera);
    void addImage(const QString &file);
    Q_INVOKABLE void removeImage(int index);
    Q_INVOKABLE void openDocument(int index);
    QCoro::Task<void> openSpecialContent(AiMessage message);

    bool followNewest() const { return m_followNewest; }
    // The student's own scroll of the list came to rest, on its newest row or away from it.
    Q_INVOKABLE void listScrolled(bool atNewest);
    // The way back to the newest row.
    Q_INVOKABLE void returnToNewest();

    // The chat's message stream emitted this list.
    void onMessages(const QList<AiMessage> &messages);

signals:
    void argsChanged();
    void chatChanged();
    void messagesChanged();
    void loadingChanged();
    void sendingChanged();
    void busyChanged();
    void imagesChanged();
    void toolChanged();
    void inputTextChanged();
    // The list scrolls to its end (after 300 ms, over 300 ms).
    void scrollToBottomRequested();
    // Another chat is shown: the list rests on its newest row at once, whatever it showed before.
    void restAtNewestRequested();
    void followNewestChanged();

private:
    void listenToMessages();
    void stopListening();
    void setFollowNewest(bool follow);
    // A chat is shown (opened, picked, made): its newest row in view.
    void showChatAtNewest();
    void loadSubject();
    void setLoading(bool loading);
    void setSending(bool sending);
    void setBusy(bool busy);
    void endWaiting();
    void showError(const QString &message);
    void showSendError(const AiResponse &response);
    // The messages as rows of fields, oldest first.
    QList<QVariantMap> rowMaps() const;
    // Hands the current messages and the waiting bubble to the shown list.
    void refreshRows();
    QString richTextOf(const QString &markdown);

    AiChatPageArgs m_args;
    std::optional<AiChat> m_chat;
    QList<AiMessage> m_messages;
    QStringList m_images;
    bool m_loading = false;
    // Outlives a change of chat: the message goes to the chat it was sent in, and the composer
    // holds its text and photos until then.
    bool m_sending = false;
    bool m_followNewest = true;
    bool m_waitingForAnswer = false;
    bool m_busy = false;
    QSet<QString> m_knownIds;
    // On the process clock, so a test decides whether the wait or the reply ends first.
    quillora::platform::ClockTimer m_waitTimer;
    std::optional<QVariantMap> m_subject;
    std::optional<QString> m_tool;
    QString m_input;
    // Every send takes the next number; only the newest send may change the page's state when
    // its awaited steps come back, so a late result of an earlier send leaves a later one alone.
    quint64 m_sendSeq = 0;
    // Counts the changes of the selected tool: a send clears the tool at its end only when the
    // student has not picked another meanwhile (the answer may be shown before the send ends).
    quint64 m_toolChanges = 0;
    std::unique_ptr<AiMessageStream> m_stream;
    bool m_streamPrimed = false; // the current stream has delivered its first list
    ChatMessageModel m_rows;
    // The rich text of each message's Markdown, made once per text rather than at every update.
    QHash<QString, QString> m_richText;
};

#pragma once

#include "utils/record_list_model.h"
#include "models/ai_chat.h"
#include "models/ai_message.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The documents the AI generated in the student's chats, newest first; a tap opens one in its
// viewer. AiDocumentsPage.qml lays it out.
class AiDocumentsPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Handed on by the chat page; it does not narrow the list.
    Q_PROPERTY(QString subjectId READ subjectId WRITE setSubjectId NOTIFY subjectIdChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY documentsChanged)
    Q_PROPERTY(RecordListModel *documents READ documentModel CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/AiDocumentsPage.qml");

    explicit AiDocumentsPageState(QObject *parent = nullptr);

    static QCoro::Task<void> show(QPointer<QObject> context, std::optional<QString> subjectId);

    QString subjectId() const { return m_subjectId; }
    void setSubjectId(const QString &id);
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const QList<AiMessage> &documents() const { return m_documents; }
    // "id" (the chat's id and the message's, as "chat/message"), "title", "description", "from",
    // "to" (gradient colours), "icon".
    QVariantList documentRows() const;
    RecordListModel *documentModel() { return &m_documentModel; }

    // Loads once. Without a signed-in user there is nothing to load: the empty state shows.
    Q_INVOKABLE void start();
    QCoro::Task<void> load();
    // Opens the document whose row has that id; a row gone meanwhile opens nothing.
    Q_INVOKABLE void open(const QString &rowId);
    QCoro::Task<void> openDocument(AiMessage document);

signals:
    void subjectIdChanged();
    void documentsChanged();
    void busyChanged();

private:
    void setBusy(bool busy);

    QString m_subjectId;
    QList<AiMessage> m_documents;
    RecordListModel m_documentModel{this};
    bool m_loading = true;
    bool m_busy = false;
    bool m_started = false;
};

// The student's chats, newest first, ten at first and five more per "Load more", with delete.
// Picking a chat hands it to the sheet's owner (the chat page), which closes the sheet.
class ChatHistorySheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(RecordListModel *chats READ chatModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY chatsChanged)
    Q_PROPERTY(bool moreAvailable READ moreAvailable NOTIFY chatsChanged)
public:
    static constexpr int kFirstPage = 10;
    static constexpr int kNextPage = 5;

    explicit ChatHistorySheetState(QObject *parent = nullptr);

    const QList<AiChat> &chatList() const { return m_chats; }
    // "id", "title", "lastMessage", "time".
    QVariantList chatRows() const;
    RecordListModel *chatModel() { return &m_chatModel; }
    bool loading() const { return m_loading; }
    bool moreAvailable() const { return m_moreAvailable; }

    // The first page, when the sheet opens.
    Q_INVOKABLE void start();
    Q_INVOKABLE void loadMore();
    QCoro::Task<void> loadChats(bool more);
    // The chat with that id; a chat gone meanwhile is left alone.
    Q_INVOKABLE void requestDelete(const QString &chatId);
    QCoro::Task<void> deleteChat(AiChat chat);
    // Emits chatSelected with the chat (an AiChat in a QVariant).
    Q_INVOKABLE void select(const QString &chatId);

signals:
    void chatsChanged();
    void chatSelected(const QVariant &chat);

private:
    const AiChat *chatWithId(const QString &chatId) const;
    void showChats();

    QList<AiChat> m_chats;
    RecordListModel m_chatModel{this};
    bool m_loading = false;
    bool m_moreAvailable = true;
};

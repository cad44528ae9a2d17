/*
 * Backs two QML screens, the page of generated documents and the chat history sheet, with records
 * read through AiChatService. Both keep the records in a plain list, build rows from it and hand
 * those to a RecordListModel; a tap comes back as a row id, which is looked up in the list again
 * because the row may be gone by then. Loading, opening and deleting are coroutines that the
 * object can die under, so they test a QPointer to it after an await before touching members.
 * Flags and lists are set before the change signal goes out, since QML reads them in answer to it.
 */
#include "pages/ai/ai_documents_page.h"

#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/sheet_host.h"
#include "pages/ai/ai_chat_page.h"
#include "pages/ai/ai_document_viewers.h"
#include "pages/ai/ai_page_support.h"
#include "platform/clock/clock.h"
#include "services/ai/ai_chat_service.h"
#include "services/auth/auth_service.h"
#include "utils/day_watcher.h"
#include "utils/ui/ui_texts.h"

#include <QDebug>
#include <QUrl>
#include <stdexcept>

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

// The documents come from all the student's chats, so a row's key names the chat too.
QString documentRowId(const AiMessage &document)
{
    // Chat "c1" with message "m1" gives "c1/m1"; a message without an id gives "c1/". open()
    // compares against the same text, so rows and lookup must both use this function.
    return document.chatId + QLatin1Char('/') + document.id.value_or(QString());
}

} // namespace

AiDocumentsPageState::AiDocumentsPageState(QObject *parent)
    : QObject(parent)
{
}

QCoro::Task<void> AiDocumentsPageState::show(QPointer<QObject>, std::optional<QString> subjectId)
{
    // A QML string property cannot hold an absent value, so no subject is passed on as an empty
    // text.
    const QVariantMap properties{{QString::fromLatin1("subjectId"), subjectId.value_or(QString())}};
    co_await SheetHost::instance()->open(QUrl(kPageUrl), properties, SheetOptions::fullScreenPage());
}

void AiDocumentsPageState::setSubjectId(const QString &id)
{
    if (id == m_subjectId)
        return;
    m_subjectId = id;
    emit subjectIdChanged();
}

QVariantList AiDocumentsPageState::documentRows() const
{
    const AppLocalizations &catalog = texts();
    QVariantList rows;
    rows.reserve(m_documents.size());
    for (const AiMessage &document : m_documents) {
        const ai_pages::DocumentStyle style = ai_pages::documentsPageStyle(catalog, document.type);
        rows << QVariantMap{
            {QString::fromLatin1("id"), documentRowId(document)},
            {QString::fromLatin1("title"), ai_pages::documentTitle(document.metadata, style.fallbackTitle, false)},
            {QString::fromLatin1("description"), document.content.isEmpty() ? catalog.aiNoDescription() : document.content},
            {QString::fromLatin1("from"), style.from},
            {QString::fromLatin1("to"), style.to},
            {QString::fromLatin1("icon"), style.icon},
        };
    }
    return rows;
}

void AiDocumentsPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void AiDocumentsPageState::start()
{
    // The flag is never cleared, so a repeated start() does nothing, even after a load that
    // failed.
    if (m_started)
        return;
    m_started = true;
    // The local only receives the task. A QCoro task runs on when its handle is dropped, so load()
    // finishes after this method has returned.
    auto loading = load();
}

QCoro::Task<void> AiDocumentsPageState::load()
{
    QPointer<AiDocumentsPageState> self(this);
    const auto user = AuthService::instance().currentUser();
    if (!user) {
        // Nothing can be loaded without an account: the empty state, not an endless spinner.
        m_loading = false;
        // documentsChanged is also the notify signal of `loading`, so this one signal ends the
        // spinner.
        emit documentsChanged();
        co_return;
    }
    try {
        QList<AiMessage> documents = co_await AiChatService::instance().getUserDocuments(user->uid);
        if (!self)
            co_return;
        m_documents = std::move(documents);
        // documentRows() reads m_documents, so the rows can only be built after the new list has
        // been moved in.
        m_documentModel.setRows(documentRows());
    } catch (const std::exception &e) {
        // Logging touches no member and may come before the check. A failed load leaves the list
        // as it was and still ends the loading state below.
        qDebug().noquote() << "Errore caricamento documenti: " + QString::fromUtf8(e.what());
        if (!self)
            co_return;
    }
    m_loading = false;
    emit documentsChanged();
}

void AiDocumentsPageState::open(const QString &rowId)
{
    for (const AiMessage &document : std::as_const(m_documents)) {
        if (documentRowId(document) == rowId) {
            // openDocument() takes the document by value: its coroutine outlives this loop, and a
            // reference into m_documents could dangle once the list is replaced.
            auto opening = openDocument(document);
            return;
        }
    }
}

QCoro::Task<void> AiDocumentsPageState::openDocument(AiMessage document)
{
    QPointer<AiDocumentsPageState> self(this);
    const auto user = AuthService::instance().currentUser();
    if (!user)
        co_return;
    setBusy(true);
    try {
        // With `true`, a related id that is not a text throws std::invalid_argument, which ends in
        // the handler below like a failed read.
        const QVariantMap data = co_await ai_pages::documentData(user->uid, document.metadata, true);
        if (!self)
            co_return;
        // Busy covers only the fetching of the data. The next await lasts until the viewer is
        // closed, so the flag has to be cleared before it.
        setBusy(false);
        const ai_pages::DocumentStyle style = ai_pages::documentsPageStyle(texts(), document.type);
        co_await ai_pages::openDocumentViewer(this, style.viewer, data,
            ai_pages::documentTitle(document.metadata, style.fallbackTitle, false), document.content);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore apertura documento: " + QString::fromUtf8(e.what());
        if (self) {
            // Does nothing when the viewer itself failed, because busy was already cleared by
            // then; it matters when the data could not be read.
            setBusy(false);
            AppToast::error(this, texts().aiOpenDocumentError());
        }
    }
}

ChatHistorySheetState::ChatHistorySheetState(QObject *parent)
    : QObject(parent)
{
    // The rows' "Today" and "Yesterday" count calendar days: a sheet open across midnight
    // rewrites them (the keyed model changes only the rows whose text moved).
    connect(&DayWatcher::instance(), &DayWatcher::dateChanged, this, [this] {
        // The sheet is the connection's context object, so the connection ends with it. An empty
        // list has no labels to renew.
        if (!m_chats.isEmpty())
            m_chatModel.setRows(chatRows());
    });
}

QVariantList ChatHistorySheetState::chatRows() const
{
    const AppLocalizations &catalog = texts();
    // Read once, so that all rows are measured against the same moment, even when midnight passes
    // during the loop.
    const QDateTime now = Clock::instance().now();
    QVariantList rows;
    rows.reserve(m_chats.size());
    for (const AiChat &chat : m_chats) {
        rows << QVariantMap{
            {QString::fromLatin1("id"), chat.id.value_or(QString())},
            {QString::fromLatin1("title"), chat.title},
            {QString::fromLatin1("lastMessage"), chat.lastMessage.value_or(catalog.aiNoMessage())},
            {QString::fromLatin1("time"), ai_pages::historyUpdateTime(catalog, chat.updatedAt.toDate(), now)},
        };
    }
    return rows;
}

// The pointer leads into m_chats and holds only until that list changes, so callers copy the chat
// at once. A chat without an id is never found, although its row carries an empty one.
const AiChat *ChatHistorySheetState::chatWithId(const QString &chatId) const
{
    for (const AiChat &chat : m_chats) {
        if (chat.id && *chat.id == chatId)
            return &chat;
    }
    return nullptr;
}

void ChatHistorySheetState::showChats()
{
    m_chatModel.setRows(chatRows());
    emit chatsChanged();
}

void ChatHistorySheetState::start()
{
    auto loading = loadChats(false);
}

void ChatHistorySheetState::loadMore()
{
    auto loading = loadChats(true);
}

QCoro::Task<void> ChatHistorySheetState::loadChats(bool more)
{
    QPointer<ChatHistorySheetState> self(this);
    // One load at a time: a second "Load more" during a load would start from the same cursor and
    // append the same chats twice. The first page is skipped once chats are there.
    if (m_loading || (!more && !m_chats.isEmpty()))
        co_return;
    const auto user = AuthService::instance().currentUser();
    if (!user)
        co_return;
    m_loading = true;
    emit chatsChanged();
    const int limit = more ? kNextPage : kFirstPage;
    // A further page starts after the last chat shown, so it never repeats one.
    std::optional<AiChatCursor> after;
    // With nothing shown yet there is no chat to continue from, and the request starts at the
    // beginning.
    if (more && !m_chats.isEmpty())
        after = AiChatCursor::after(m_chats.last());
    try {
        const QList<AiChat> page = co_await AiChatService::instance().getUserChats(limit, user->uid, after);
        if (!self)
            co_return;
        if (more)
            m_chats.append(page);
        else
            m_chats = page;
        // A full page is taken to mean that more may follow: 10 of 10 keeps the button, 7 of 10
        // removes it. With exactly 10 chats in total, one further load returns none and then
        // removes it.
        m_moreAvailable = page.size() >= limit;
    } catch (const std::exception &) {
        // A failed page keeps the chats already shown and m_moreAvailable, so the student can ask
        // again.
        if (!self)
            co_return;
    }
    m_loading = false;
    showChats();
}

void ChatHistorySheetState::requestDelete(const QString &chatId)
{
    if (const AiChat *chat = chatWithId(chatId)) {
        auto deleting = deleteChat(*chat);
    }
}

// Takes its own copy of the chat, because the list may change while the confirmation dialog is
// open.
QCoro::Task<void> ChatHistorySheetState::deleteChat(AiChat chat)
{
    QPointer<ChatHistorySheetState> self(this);
    const AppLocalizations &catalog = texts();
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(catalog.aiDeleteChatTitle(),
        catalog.aiDeleteChatMessage(), catalog.delete_(), catalog.cancel());
    // The answer is optional: a dialog closed without a choice counts as a refusal, just like
    // "cancel".
    if (!self || confirmed != true || !chat.id)
        co_return;
    // The loading flag also makes loadChats() return at once, so no page can be requested while
    // the deletion runs.
    m_loading = true;
    emit chatsChanged();
    try {
        co_await AiChatService::instance().deleteChat(chat.userId, *chat.id);
        if (!self)
            co_return;
        // Removal goes by id rather than by position, which may have shifted during the awaits.
        // The id is known to be set here, so chats without one stay.
        m_chats.removeIf([&chat](const AiChat &c) { return c.id == chat.id; });
        m_loading = false;
        showChats();
        AppToast::success(this, texts().aiChatDeleted());
    } catch (const std::exception &) {
        if (!self)
            co_return;
        m_loading = false;
        // The chats are unchanged, so only the loading flag has to be announced and the rows need
        // no rebuilding.
        emit chatsChanged();
        AppToast::error(this, texts().aiChatDeleteError());
    }
}

void ChatHistorySheetState::select(const QString &chatId)
{
    if (const AiChat *chat = chatWithId(chatId))
        emit chatSelected(QVariant::fromValue(*chat));
}

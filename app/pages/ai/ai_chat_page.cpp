/*
 * Drives one chat page: it keeps the open chat, its messages and the composer's text, photos and
 * tool, and turns the messages into list rows. start() takes up an existing chat; otherwise
 * newChat() or the first send creates one. A live stream feeds onMessages, which replaces the
 * message list and recognises the awaited answer, while sendMessage stores the question and asks
 * for that answer. After a wait, coroutines check through a QPointer that the page still exists
 * before they touch it. m_sendSeq tells a send whether the page has moved on since it began.
 */
#include "pages/ai/ai_chat_page.h"

#include "components/common/app_toast.h"
#include "components/common/markdown_content.h"
#include "components/common/mascot_pose.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/sheet_host.h"
#include "redux/app_flags.h"
#include "pages/ai/ai_document_viewers.h"
#include "pages/ai/ai_documents_page.h"
#include "pages/ai/ai_page_support.h"
#include "platform/clock/clock.h"
#include "services/ai/ai_chat_service.h"
#include "services/analytics/analytics_service.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/review/app_review_service.h"
#include "utils/ui/ui_texts.h"

#include <QColor>
#include <QDebug>
#include <QUrl>

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

// One value for all pages, written through the returned reference. A wait already running keeps
// the length it was started with.
int &answerWaitSlot()
{
    static int ms = AiChatPageState::kDefaultAnswerWaitMs;
    return ms;
}

std::function<bool()> &offlineSlot()
{
    static std::function<bool()> check = [] { return startup::deviceIsOffline(); };
    return check;
}

QString chatErrorText(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

} // namespace

AiChatPageState::AiChatPageState(QObject *parent)
    : QObject(parent)
{
    // The flag is tested because the answer may have ended the wait already; loading must not be
    // cleared twice on behalf of one send.
    connect(&m_waitTimer, &quillora::platform::ClockTimer::timeout, this, [this] {
        if (m_waitingForAnswer)
            endWaiting();
    });
    // The notifier reports deletions of other chats too, so the id decides. A chat without an id
    // never matches, as an empty optional differs from every string.
    connect(&AiChatNotifier::instance(), &AiChatNotifier::chatDeleted, this,
        [this](const QString &, const QString &chatId) {
            if (m_chat && m_chat->id == chatId)
                leaveDeletedChat();
        });
}

AiChatPageState::~AiChatPageState()
{
    stopListening();
}

namespace {

// Takes the properties by value: they then live in the coroutine's frame for as long as the sheet
// is open.
QCoro::Task<void> openChatPage(QVariantMap properties)
{
    // Named locals: GCC 12 destroys a temporary inside a co_await expression twice.
    const QUrl page(AiChatPageState::kPageUrl);
    const SheetOptions options = SheetOptions::fullScreenPage();
    co_await SheetHost::instance()->open(page, properties, options);
}

} // namespace

QCoro::Task<void> AiChatPageState::show(QPointer<QObject>, AiChatPageArgs args)
{
    // Not a coroutine itself: the arguments become the page's properties at once.
    QVariantMap properties{{QString::fromLatin1("args"), QVariant::fromValue(args)}};
    return openChatPage(std::move(properties));
}

// Zero or less restores the default, so setAnswerWaitMs(0) undoes an earlier setAnswerWaitMs(50).
void AiChatPageState::setAnswerWaitMs(int ms)
{
    answerWaitSlot() = ms > 0 ? ms : kDefaultAnswerWaitMs;
}

int AiChatPageState::answerWaitMs()
{
    return answerWaitSlot();
}

// Does at once what the timer's end would do. When no answer is awaited, loading is left as it is.
void AiChatPageState::endAnswerWaitNow()
{
    m_waitTimer.stop();
    if (m_waitingForAnswer)
        endWaiting();
}

// An empty function restores the device's own check. The slot thus always holds something
// callable, and sendMessage calls it without testing it.
void AiChatPageState::setOfflineCheck(std::function<bool()> isOffline)
{
    offlineSlot() = isOffline ? std::move(isOffline) : std::function<bool()>([] { return startup::deviceIsOffline(); });
}

// A value of another type is ignored and the earlier arguments stay.
void AiChatPageState::setArgs(const QVariant &args)
{
    if (args.canConvert<AiChatPageArgs>())
        setArgs(args.value<AiChatPageArgs>());
}

// Keeps the arguments without acting on them. start() applies them, so they have to be set before
// it is called.
void AiChatPageState::setArgs(const AiChatPageArgs &args)
{
    m_args = args;
    emit argsChanged();
}

// Makes one map per message in the order of m_messages, so a row's position is also the index that
// openDocument expects. refreshRows relies on this for sourceIndex.
QList<QVariantMap> AiChatPageState::rowMaps() const
{
    const AppLocalizations &catalog = texts();
    const QDateTime now = Clock::instance().now();
    QList<QVariantMap> rows;
    rows.reserve(m_messages.size());
    const QString uid = m_chat ? m_chat->userId : QString();
    const QString chatId = m_chat ? m_chat->id.value_or(QString()) : QString();
    for (const AiMessage &message : m_messages) {
        // Every type other than "text" becomes a card. A card never counts as the user's row, even
        // when its sender is "user".
        const bool isDocument = message.type != QLatin1String("text");
        // Only the chat's own photos are shown; any other address in a message is never loaded.
        QStringList imagePaths;
        for (const QString &url : message.imageUrls) {
            if (const std::optional<QString> path = AiChatService::chatImagePath(url, uid, chatId))
                imagePaths << *path;
        }
        QVariantMap row{
            {QString::fromLatin1("id"), message.id.value_or(QString())},
            {QString::fromLatin1("isUser"), message.sender == QLatin1String("user") && !isDocument},
            {QString::fromLatin1("isDocument"), isDocument},
            {QString::fromLatin1("content"), message.content},
            {QString::fromLatin1("isLatex"), message.metadata.value(QString::fromLatin1("is_latex")).toBool()},
            {QString::fromLatin1("imagePaths"), imagePaths},
            {QString::fromLatin1("time"), ai_pages::chatMessageTime(catalog, message.createdAt.toDate(), now)},
        };
        if (isDocument) {
            const ai_pages::ChatCardStyle style = ai_pages::chatCardStyle(catalog, message.type);
            row.insert(QString::fromLatin1("cardTitle"), style.title);
            row.insert(QString::fromLatin1("cardColor"), style.color);
            row.insert(QString::fromLatin1("cardText"), message.content.isEmpty() ? catalog.aiTapToView() : message.content);
        }
        rows << row;
    }
    return rows;
}

// The same maps in message order, without what refreshRows adds, such as key, kind and richText.
QVariantList AiChatPageState::messageRows() const
{
    QVariantList rows;
    for (const QVariantMap &row : rowMaps())
        rows << row;
    return rows;
}

// Caches the converted text under its Markdown source, because refreshRows rebuilds every row on
// each change and would otherwise convert the whole chat again. Equal texts share one entry, and a
// changed text simply gets a new one. The size is tested before the insert: the cache can reach
// 1001 entries, and the next unknown text empties it first.
QString AiChatPageState::richTextOf(const QString &markdown)
{
    auto found = m_richText.constFind(markdown);
    if (found != m_richText.cend())
        return *found;
    // A chat holds a few hundred messages at most; a page kept open for long starts over.
    if (m_richText.size() > 1000)
        m_richText.clear();
    return *m_richText.insert(markdown, MarkdownContent::richText(markdown));
}

// Rebuilds the list model from the last message to the first, with the waiting row ahead of them
// while loading. With three messages and loading set, the rows are the waiting row and then
// sourceIndex 2, 1 and 0. The waiting row keeps the blank sourceIndex of -1, which openDocument
// rejects.
void AiChatPageState::refreshRows()
{
    // Every row holds every field the list's delegate reads.
    static const QVariantMap blank{{QString::fromLatin1("kind"), QString()}, {QString::fromLatin1("isUser"), false},
        {QString::fromLatin1("content"), QString()}, {QString::fromLatin1("richText"), QString()},
        {QString::fromLatin1("isLatex"), false}, {QString::fromLatin1("imagePaths"), QStringList()},
        {QString::fromLatin1("time"), QString()}, {QString::fromLatin1("cardTitle"), QString()},
        {QString::fromLatin1("cardColor"), QString()}, {QString::fromLatin1("cardText"), QString()},
        {QString::fromLatin1("sourceIndex"), -1}};
    // Adds only the missing keys, so a value the row already has is never replaced by a blank.
    const auto complete = [](QVariantMap row) {
        for (auto it = blank.cbegin(); it != blank.cend(); ++it)
            if (!row.contains(it.key()))
                row.insert(it.key(), it.value());
        return row;
    };
    const QList<QVariantMap> messages = rowMaps();
    QList<QVariantMap> rows;
    rows.reserve(messages.size() + 1);
    if (m_loading)
        rows << complete({{QString::fromLatin1("key"), QString::fromLatin1("waiting")}, {QString::fromLatin1("kind"), QString::fromLatin1("waiting")}});
    for (qsizetype i = messages.size() - 1; i >= 0; --i) {
        QVariantMap row = messages.at(i);
        const QString id = row.value(QString::fromLatin1("id")).toString();
        const bool document = row.value(QString::fromLatin1("isDocument")).toBool();
        const bool latex = row.value(QString::fromLatin1("isLatex")).toBool();
        const QString content = row.value(QString::fromLatin1("content")).toString();
        // A message not stored yet has no id: its place names it until it has one.
        row.insert(QString::fromLatin1("key"), id.isEmpty() ? QStringLiteral("#%1").arg(i) : id);
        row.insert(QString::fromLatin1("kind"), QString::fromLatin1(document ? "document" : "text"));
        row.insert(QString::fromLatin1("sourceIndex"), int(i));
        // Cards, LaTeX and empty texts get no rich text and skip the conversion; their content
        // field still holds the source.
        row.insert(QString::fromLatin1("richText"), document || latex || content.isEmpty() ? QString() : richTextOf(content));
        // The card's colour as text ("#AARRGGBB"), as the row's other fields are plain values.
        const QVariant colour = row.value(QString::fromLatin1("cardColor"));
        // A text row has no cardColor yet, so the variant is invalid here and complete() fills in
        // the empty string.
        if (colour.typeId() == QMetaType::QColor)
            row.insert(QString::fromLatin1("cardColor"), colour.value<QColor>().name(QColor::HexArgb));
        rows << complete(row);
    }
    m_rows.setRows(rows);
}

// m_images holds local paths, while these are file URLs in the same order, so an index into this
// list also fits removeImage.
QStringList AiChatPageState::selectedImageUrls() const
{
    QStringList urls;
    for (const QString &file : m_images)
        urls << QUrl::fromLocalFile(file).toString();
    return urls;
}

// An empty string means no tool. m_toolChanges counts real changes, so a send can tell that the
// tool was touched even when it ends where it began: going from summary to exercise and back adds
// two, and the send then leaves the choice alone.
void AiChatPageState::setSelectedTool(const QString &tool)
{
    const std::optional<QString> next = tool.isEmpty() ? std::nullopt : std::optional<QString>(tool);
    if (next == m_tool)
        return;
    m_tool = next;
    ++m_toolChanges;
    emit toolChanged();
}

void AiChatPageState::setInputText(const QString &text)
{
    if (text == m_input)
        return;
    m_input = text;
    emit inputTextChanged();
}

QVariantList AiChatPageState::tools() const
{
    const AppLocalizations &catalog = texts();
    const auto chip = [](const QString &label, const QString &tool) {
        return QVariantMap{{QString::fromLatin1("label"), label}, {QString::fromLatin1("tool"), tool}};
    };
    // The first chip carries an empty tool, which setSelectedTool turns into no tool.
    return {chip(catalog.aiTextOnly(), QString()), chip(catalog.aiSummary(), QString::fromLatin1("create_summary")),
        chip(catalog.aiStudyMaterials(), QString::fromLatin1("create_learning_materials")),
        chip(catalog.aiSolveExercise(), QString::fromLatin1("solve_exercise"))};
}

QStringList AiChatPageState::workingStatuses() const
{
    const AppLocalizations &catalog = texts();
    return {catalog.aiWorkingStatus1(), catalog.aiWorkingStatus2(), catalog.aiWorkingStatus3(), catalog.aiWorkingStatus4(),
        catalog.aiWorkingStatus5(), catalog.aiWorkingStatus6(), catalog.aiWorkingStatus7(), catalog.aiWorkingStatus8()};
}

// Applies the arguments. The chat must be in m_chat before listenToMessages, which reads the user
// and chat ids from it. An empty initial tool counts as none, and the initial prompt is only
// placed in the composer, not sent.
void AiChatPageState::start()
{
    m_tool = m_args.initialTool && !m_args.initialTool->isEmpty() ? m_args.initialTool : std::nullopt;
    emit toolChanged();
    if (m_args.existingChat) {
        m_chat = m_args.existingChat;
        emit chatChanged();
        showChatAtNewest();
        listenToMessages();
    }
    loadSubject();
    if (m_args.initialPrompt && !m_args.initialPrompt->isEmpty())
        setInputText(*m_args.initialPrompt);
}

// The page's own subject goes before that of the existing chat. The id arrives as text: " 12 "
// loads subject 12, while "abc" is no number and loads nothing. A failed query is logged and the
// page goes on without a subject.
void AiChatPageState::loadSubject()
{
    std::optional<QString> idText = m_args.subjectId;
    if (!idText && m_args.existingChat)
        idText = m_args.existingChat->subjectId;
    if (!idText)
        return;
    bool ok = false;
    const qint64 id = idText->trimmed().toLongLong(&ok);
    if (!ok)
        return;
    try {
        m_subject = LocalDatabaseService::instance().getSubject(id);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore nel caricamento della materia: " + chatErrorText(e);
        m_subject.reset();
    }
}

// The waiting row exists only while m_loading is set, so a change of the flag has to rebuild the
// rows.
void AiChatPageState::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    refreshRows();
    emit loadingChanged();
}

// Covers the time until the message is stored or the send fails. Loading usually lasts longer,
// until the answer is there or the wait for it ends.
void AiChatPageState::setSending(bool sending)
{
    if (sending == m_sending)
        return;
    m_sending = sending;
    emit sendingChanged();
}

void AiChatPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

// Ends the wait for whichever comes first: the answer, the timer or a failed send. It does not
// cancel the request, and an answer that comes later is still shown, because onMessages takes over
// each list whether or not a send is waiting.
void AiChatPageState::endWaiting()
{
    m_waitingForAnswer = false;
    m_knownIds.clear();
    m_waitTimer.stop();
    setLoading(false);
}

void AiChatPageState::showError(const QString &message)
{
    AppToast::error(this, message);
}

// The messages already received stay in m_messages; callers that leave the chat clear them
// themselves.
void AiChatPageState::stopListening()
{
    m_stream.reset();
}

// Receives the whole list each time, not just what is new. During a wait, the first message from
// "ai" whose id is not in m_knownIds is the answer: with a and b known, the list a, b, q from the
// user and c from "ai" makes c the answer and ends the wait.
void AiChatPageState::onMessages(const QList<AiMessage> &messages)
{
    // A send made before the stream's first list knew none of the chat's messages: what that
    // first list holds was there before the send and is no answer to it.
    if (!m_streamPrimed) {
        m_streamPrimed = true;
        if (m_waitingForAnswer)
            for (const AiMessage &message : messages)
                if (message.id && message.sender == QLatin1String("ai"))
                    m_knownIds.insert(*message.id);
    }
    std::optional<AiMessage> answer;
    if (m_waitingForAnswer) {
        for (const AiMessage &message : messages) {
            if (message.sender == QLatin1String("ai") && message.id && !m_knownIds.contains(*message.id)) {
                answer = message;
                break;
            }
        }
    }
    // Must come before endWaiting, which rebuilds the rows through setLoading: with the old list
    // the waiting row would vanish before the answer was there.
    m_messages = messages;
    if (answer)
        endWaiting();
    refreshRows();
    emit messagesChanged();
    if (answer && ai_pages::isDocumentType(answer->type))
        auto asking = AppReviewService::instance().checkSatisfaction(this);
    // A student reading further up is not pulled down; the way back to the newest shows instead.
    if (m_followNewest)
        emit scrollToBottomRequested();
}

void AiChatPageState::setFollowNewest(bool follow)
{
    if (follow == m_followNewest)
        return;
    m_followNewest = follow;
    emit followNewestChanged();
}

// For a change of chat: following is switched on again, so that a position left in the previous
// chat does not keep the new one from following its messages.
void AiChatPageState::showChatAtNewest()
{
    setFollowNewest(true);
    emit restAtNewestRequested();
}

// Reaching the newest message resumes following, and leaving it stops onMessages from moving the
// list.
void AiChatPageState::listScrolled(bool atNewest)
{
    setFollowNewest(atNewest);
}

void AiChatPageState::returnToNewest()
{
    setFollowNewest(true);
    emit scrollToBottomRequested();
}

// Starts the coroutine and lets its task go. A QCoro task begins at once and runs on after the
// task object is destroyed, so the tap returns at the first suspension. The other methods that
// drop a task rely on the same.
void AiChatPageState::send()
{
    auto sending = sendMessage();
}

// Checks the connection, creates a chat if there is none, stores the message and then asks for the
// answer. After each wait, self is tested before any member is used, and current() before the
// state of the wait or the tool is changed, since another chat may be open by then.
QCoro::Task<void> AiChatPageState::sendMessage()
{
    QPointer<AiChatPageState> self(this);
    // Both flags are needed: switching chats clears loading while a message of the old chat may
    // still be on its way to the store.
    if (m_loading || m_sending)
        co_return;
    const QString text = m_input.trimmed();
    if (text.isEmpty() && m_images.isEmpty())
        co_return;
    // The student's own question, the waiting bubble and the answer come into view.
    setFollowNewest(true);
    setLoading(true);
    setSending(true);

    bool offline = false;
    try {
        offline = offlineSlot()();
    } catch (const std::exception &) {
        // A connectivity query that fails says nothing: the send goes on.
    }
    // Nothing has left the composer yet, so the text and photos are still there after the dialog.
    // The flags are cleared first, or the waiting row would stay for as long as the dialog is
    // open.
    if (offline) {
        setLoading(false);
        setSending(false);
        const AppLocalizations &catalog = texts();
        co_await CustomDialog::showMascotDialog(catalog.aiConnectionErrorTitle(), catalog.aiConnectionErrorMessage(),
            catalog.closeKeyboard(), MascotPose::assetPicture(QString::fromLatin1("notification.png")), std::nullopt,
            std::nullopt, false);
        co_return;
    }

    // The tool is fixed at the tap: the student may choose another while the message is being
    // stored, and that choice belongs to the next message.
    const std::optional<QString> tool = m_tool;
    const quint64 toolChanges = m_toolChanges;
    const quint64 seq = ++m_sendSeq;
    // False once a later send, a change of chat or a deletion has raised the count. If this send
    // took 4 and switchToChat made it 5, a late result neither ends a wait nor resets the tool on
    // the page.
    const auto current = [&self, seq] { return self && self->m_sendSeq == seq; };
    AnalyticsService::instance().logEvent(QString::fromLatin1("chat_send_clicked"),
        {{QString::fromLatin1("screen_name"), QString::fromLatin1("chat")}, {QString::fromLatin1("origin"), QString::fromLatin1("ai_chat_page")},
            {QString::fromLatin1("subject_id"), m_args.subjectId ? QVariant(*m_args.subjectId) : QVariant()}});

    if (!m_chat) {
        co_await createNewChat();
        if (!self)
            co_return;
        // createNewChat returns no result, so a chat still missing means that nobody was signed in
        // or that the creation failed. The text and photos stay in the composer.
        if (!m_chat) {
            setSending(false);
            if (current()) {
                setLoading(false);
                setSelectedTool(QString());
            }
            co_return;
        }
    }

    // Records what the page already shows before the message is stored, because the stream can
    // deliver lists while addMessage is still running. An older reply left out of this set would
    // be taken for the answer.
    m_knownIds.clear();
    for (const AiMessage &message : std::as_const(m_messages))
        if (message.id)
            m_knownIds.insert(*message.id);
    m_waitingForAnswer = true;
    // The answer's wait starts once the message is stored: before that no answer can come, and a
    // slow upload must not give the composer back while its photos are still on their way.
    m_waitTimer.stop();

    // Copies, because m_chat can be replaced or reset during the waits below; the question and the
    // request for its answer must go to the same chat.
    const AiChat chat = *m_chat;
    const QStringList images = m_images;
    const QString chatId = chat.id.value_or(QString());
    // No list at all when nothing is attached. (Arguments are built before the co_await: a
    // conditional temporary inside a co_await expression is mishandled by this compiler.)
    std::optional<QStringList> imageFiles;
    if (!images.isEmpty())
        imageFiles = images;
    std::optional<AiMessage> stored;
    try {
        stored = co_await AiChatService::instance().addMessage(chatId, text, chat.userId, imageFiles);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        // Nothing of the send is left in the chat: the text and the photos stay in the composer,
        // to be sent again.
        setSending(false);
        showError(texts().aiSendMessageError(chatErrorText(e)));
        // After a change of chat, the waiting state and the tool belong to the chat now open and
        // are left alone.
        if (current()) {
            endWaiting();
            if (m_toolChanges == toolChanges)
                setSelectedTool(QString());
        }
        co_return;
    }
    if (!self)
        co_return;
    // The message is stored: its text and photos leave the composer (photos picked meanwhile
    // stay), which takes input again.
    QStringList left = m_images;
    // Removes one entry for each photo sent: with a and b sent and c picked meanwhile, a, b, c
    // becomes c. A sent photo that was picked a second time keeps its second entry.
    for (const QString &file : images)
        left.removeOne(file);
    if (left != m_images) {
        m_images = left;
        emit imagesChanged();
    }
    setInputText(QString());
    setSending(false);
    // The stream may have delivered the answer before addMessage completed. The wait is then over,
    // and starting the timer would be pointless.
    if (current() && m_waitingForAnswer)
        m_waitTimer.start(answerWaitSlot());
    emit scrollToBottomRequested();

    const std::optional<QStringList> imageUrls = stored->imageUrls;
    // The reply on the page comes from the stream, not from this response, which is read only for
    // a failure and its message.
    const AiResponse response = co_await AiChatService::instance().generateAIResponse(chatId, text, tool, imageUrls);
    if (!self)
        co_return;
    // Success does not end the wait here: the waiting row stays until the stream brings the answer
    // or the timer runs out.
    if (response.type == QLatin1String("error")) {
        if (current())
            endWaiting();
        showSendError(response);
    } else {
        auto asking = AppReviewService::instance().checkSatisfaction(this);
        emit scrollToBottomRequested();
    }
    // A tool serves one message and is then reset, unless the student has touched the choice since
    // the tap.
    if (current() && m_toolChanges == toolChanges)
        setSelectedTool(QString());
}

// The response's own text goes first, and the error code is used only when that text is blank.
// Missing data gives an empty code and so the generic message.
void AiChatPageState::showSendError(const AiResponse &response)
{
    const AppLocalizations &catalog = texts();
    const QString text = response.text.trimmed();
    if (!text.isEmpty()) {
        showError(text);
        return;
    }
    // A time-out, like every code but these two, is the generic failure: the relay did not
    // answer in time, which says nothing about where the student is.
    const QString code = response.data.value_or(QVariantMap()).value(QString::fromLatin1("error_code")).toString();
    if (code == QLatin1String("no_connection")) {
        showError(catalog.accountSyncAuthNetworkFailed());
    } else if (code == QLatin1String("unauthenticated")) {
        showError(catalog.accountSyncAuthRequiresRecentLogin());
    } else {
        showError(catalog.accountSyncGenericFailure());
    }
}

void AiChatPageState::newChat()
{
    auto creating = createNewChat();
}

// Opens a new chat titled with the initial prompt, or with the default title when there is none.
// The current chat stays open until the new one exists, so a failure leaves it in place. Without a
// signed-in user nothing happens and no error is shown.
QCoro::Task<void> AiChatPageState::createNewChat()
{
    QPointer<AiChatPageState> self(this);
    const auto user = AuthService::instance().currentUser();
    if (!user)
        co_return;
    const QString first = m_args.initialPrompt && !m_args.initialPrompt->isEmpty() ? *m_args.initialPrompt : texts().aiNewChatTitle();
    std::optional<QString> subjectId;
    // The id comes from the loaded subject, not from the arguments: if loadSubject found none, the
    // chat is created without a subject.
    if (m_subject && m_subject->contains(QString::fromLatin1("id")))
        subjectId = m_subject->value(QString::fromLatin1("id")).toString();
    try {
        const AiChat chat = co_await AiChatService::instance().createChat(first, user->uid, std::nullopt, subjectId);
        if (!self)
            co_return;
        m_chat = chat;
        emit chatChanged();
        showChatAtNewest();
        listenToMessages();
    } catch (const std::exception &e) {
        if (self)
            showError(texts().aiChatCreateError(chatErrorText(e)));
    }
}

void AiChatPageState::renameTo(const QString &title)
{
    auto renaming = renameChat(title);
}

// A blank title, or a chat that has no id yet, is ignored. The page shows the new title only after
// the service has accepted it.
QCoro::Task<void> AiChatPageState::renameChat(QString title)
{
    QPointer<AiChatPageState> self(this);
    const QString trimmed = title.trimmed();
    if (!m_chat || !m_chat->id || trimmed.isEmpty())
        co_return;
    // Only the title and the update time are written: the page's copy of the chat is older than
    // the cloud's counters and last message, which the messages keep moving on.
    const AiChat chat = *m_chat;
    const QString uid = chat.userId;
    const QString chatId = *chat.id;
    const CloudTimestamp updatedAt = CloudTimestamp::fromDate(Clock::instance().now());
    try {
        co_await AiChatService::instance().renameChat(uid, chatId, trimmed, updatedAt);
        if (!self)
            co_return;
        // Another chat may be open by now. The copy is made from the present m_chat, so other
        // changes made to it during the wait are kept.
        if (m_chat && m_chat->id == chatId) {
            m_chat = m_chat->copyWith({.title = trimmed, .updatedAt = updatedAt});
            emit chatChanged();
        }
    } catch (const std::exception &e) {
        if (self)
            showError(texts().aiRenameError(chatErrorText(e)));
    }
}

void AiChatPageState::openHistory()
{
    auto showing = showHistory();
}

QCoro::Task<void> AiChatPageState::showHistory()
{
    QPointer<AiChatPageState> self(this);
    // Opens at 70 % of the screen; the student drags it between 40 % and 90 %.
    const SheetOptions options = SheetOptions::draggable({0.4, 0.7, 0.9}, 0.7);
    const QVariant picked = co_await SheetHost::instance()->open(QUrl(QString::fromLatin1("qrc:/Quillora/pages/ai/ChatHistorySheet.qml")),
        QVariantMap(), options);
    // A sheet closed without a choice yields no chat, and the page stays as it is.
    if (self && picked.canConvert<AiChat>())
        switchToChat(picked.value<AiChat>());
}

void AiChatPageState::switchToChat(const AiChat &chat)
{
    // A send still running belongs to the old chat: its late result must not touch this one.
    ++m_sendSeq;
    m_chat = chat;
    m_messages.clear();
    m_waitingForAnswer = false;
    m_knownIds.clear();
    m_waitTimer.stop();
    setLoading(false);
    // Needed besides setLoading, which returns early when loading was already off and would leave
    // the old chat's rows in the list.
    refreshRows();
    emit chatChanged();
    emit messagesChanged();
    showChatAtNewest();
    listenToMessages();
}

void AiChatPageState::leaveDeletedChat()
{
    // As on a page opened without a chat: the next send starts a new one. A send still running
    // belongs to the deleted chat and must not touch the page.
    ++m_sendSeq;
    // No new stream takes the place of this one, so it has to go here: a late list would fill the
    // emptied page again.
    stopListening();
    m_chat.reset();
    m_messages.clear();
    m_waitingForAnswer = false;
    m_knownIds.clear();
    m_waitTimer.stop();
    setLoading(false);
    refreshRows();
    emit chatChanged();
    emit messagesChanged();
    showChatAtNewest();
}

void AiChatPageState::openDocuments()
{
    std::optional<QString> subjectId;
    if (m_subject && m_subject->contains(QString::fromLatin1("id")))
        subjectId = m_subject->value(QString::fromLatin1("id")).toString();
    auto opening = AiDocumentsPageState::show(this, subjectId);
}

void AiChatPageState::attachFromCamera()
{
    auto attaching = attachImage(true);
}

void AiChatPageState::attachFromGallery()
{
    auto attaching = attachImage(false);
}

// No file means that nothing was picked; that is no error and adds nothing.
QCoro::Task<void> AiChatPageState::attachImage(bool camera)
{
    QPointer<AiChatPageState> self(this);
    try {
        const std::optional<QString> file = co_await ai_pages::pickPhoto(this, camera);
        if (self && file)
            addImage(*file);
    } catch (const std::exception &e) {
        if (self)
            showError(texts().aiImageLoadError(chatErrorText(e)));
    }
}

// Works during a send too: sendMessage removes only the photos it copied, so one added later waits
// for the next message.
void AiChatPageState::addImage(const QString &file)
{
    m_images << file;
    emit imagesChanged();
}

void AiChatPageState::removeImage(int index)
{
    // The photos of a message being stored are on their way.
    if (m_sending || index < 0 || index >= m_images.size())
        return;
    m_images.removeAt(index);
    emit imagesChanged();
}

// Takes a row's sourceIndex, not its place in the reversed list. The message is passed by value
// because the stream may replace m_messages while the viewer is being opened.
void AiChatPageState::openDocument(int index)
{
    if (index < 0 || index >= m_messages.size())
        return;
    auto opening = openSpecialContent(m_messages.at(index));
}

// Opens the viewer with the message's metadata, completed by the related result where the type
// needs one. When that result is absent or fails to load, the viewer still opens with the metadata
// alone; a failure shows its error first.
QCoro::Task<void> AiChatPageState::openSpecialContent(AiMessage message)
{
    QPointer<AiChatPageState> self(this);
    QVariantMap data = message.metadata;
    if (ai_pages::needsRelatedResult(message.type, data) && m_chat) {
        setBusy(true);
        try {
            const std::optional<QVariantMap> result = co_await AiChatService::instance().getAiResult(m_chat->userId,
                data.value(QString::fromLatin1("relatedResultId")).toString());
            if (!self)
                co_return;
            setBusy(false);
            // Fields of the result win over metadata of the same name: with title A in the
            // metadata and B in the result, the viewer gets B.
            if (result)
                for (auto it = result->cbegin(); it != result->cend(); ++it)
                    data.insert(it.key(), it.value());
        } catch (const std::exception &e) {
            if (!self)
                co_return;
            setBusy(false);
            showError(texts().aiLoadDataError(chatErrorText(e)));
        }
    }
    const ai_pages::ChatCardStyle style = ai_pages::chatCardStyle(texts(), message.type);
    co_await ai_pages::openDocumentViewer(this, style.viewer, data, style.title, message.content);
}

// Needs a chat with an id and does nothing otherwise. The old stream is released first, because
// onMessages does not ask which chat a list belongs to. m_streamPrimed is cleared before
// connecting, so that the first list of the new stream is treated as its first.
void AiChatPageState::listenToMessages()
{
    if (!m_chat || !m_chat->id)
        return;
    stopListening();
    m_streamPrimed = false;
    m_stream = AiChatService::instance().getChatMessages(m_chat->userId, *m_chat->id);
    connect(m_stream.get(), &AiMessageStream::messagesChanged, this, &AiChatPageState::onMessages);
}

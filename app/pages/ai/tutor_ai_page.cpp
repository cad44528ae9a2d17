/*
 * Runs the tutor page of one diary event: it finds or creates the event's chat, follows the
 * documents stored in that chat and sends requests for new ones. The event has to be set before
 * start(), which looks up the subject name and chat from it. watchDocuments() then subscribes to
 * the chat, and the lists it delivers go through onDocuments(), which refreshes the cards, updates
 * the event's flag and ends a wait. Plain slots launch coroutines and let the task go, so a
 * coroutine checks a QPointer to the page after waiting, before it touches members again.
 */
#include "pages/ai/tutor_ai_page.h"

#include "classes/subject.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/sheet_host.h"
#include "pages/ai/ai_chat_page.h"
#include "pages/ai/ai_document_viewers.h"
#include "pages/ai/ai_page_support.h"
#include "services/ai/ai_chat_service.h"
#include "services/auth/auth_service.h"
#include "services/database/local_database_service.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/firestore/firestore_service.h"
#include "services/profiles/profile_registry_service.h"
#include "utils/ui/ui_texts.h"

#include <QColor>
#include <QDebug>
#include <QUrl>

using ui_texts::texts;

namespace {

// Returned by reference so setDocumentWaitMs() can overwrite the value. It is one value for the
// whole process, shared by all pages, not a setting of one page.
int &documentWaitSlot()
{
    static int ms = TutorAiPageState::kDefaultDocumentWaitMs;
    return ms;
}

// The numbers are positions in the list built by tools(), and the same index travels through
// openCreateSheet() to submitCreate(). Reordering one place without the other would send the wrong
// kind of request. An index outside 0 to 2 gives no tool, and both callers then do nothing.
std::optional<TutorAiPageState::Tool> toolAt(int index)
{
    switch (index) {
    case 0:
        return TutorAiPageState::Tool::Summary;
    case 1:
        return TutorAiPageState::Tool::LearningMaterials;
    case 2:
        return TutorAiPageState::Tool::SolveExercise;
    default:
        return std::nullopt;
    }
}

// The cloud scope of the profile the diary shows now.
CloudScope activeCloudScope()
{
    try {
        if (const auto profile = ProfileRegistryService::instance().getActiveProfile())
            return CloudScope::of(profile->isLegacyRoot, profile->id);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Tutor: profilo attivo non leggibile: " + QString::fromUtf8(e.what());
    }
    // Reached both when no profile is active and when reading it threw, so the caller gets a scope
    // either way.
    return CloudScope::root();
}

} // namespace

TutorAiPageState::TutorAiPageState(QObject *parent)
    : QObject(parent)
{
    // The timeout only ends the waiting state. The request is not cancelled, and a document that
    // comes later still appears through onDocuments().
    connect(&m_waitTimer, &quillora::platform::ClockTimer::timeout, this, [this] { setWaiting(false); });
    // The event's chat deleted from the history: the page has no chat any more, and "Chat" or a
    // new document makes a new one.
    connect(&AiChatNotifier::instance(), &AiChatNotifier::chatDeleted, this,
        [this](const QString &, const QString &chatId) {
            // A chat that has no id yet compares unequal to every chat id, so it is left alone
            // here.
            if (!m_chat || m_chat->id != chatId)
                return;
            // The chat and its stream go first and the wait ends next, so the empty list passed
            // below is handled as a page without a chat. That call clears the cards and schedules
            // the event flag to be set to false.
            m_chat.reset();
            m_stream.reset();
            setWaiting(false);
            emit chatChanged();
            onDocuments({});
        });
}

TutorAiPageState::~TutorAiPageState() = default;

QCoro::Task<void> TutorAiPageState::show(QPointer<QObject>, EventDiary event)
{
    const QVariantMap properties{{QString::fromLatin1("event"), QVariant::fromValue(event)}};
    co_await SheetHost::instance()->open(QUrl(kPageUrl), properties, SheetOptions::fullScreenPage());
}

void TutorAiPageState::setDocumentWaitMs(int ms)
{
    // Zero or a negative number restores the default. A wait already running keeps its length,
    // because create() reads the value only when it starts the timer.
    documentWaitSlot() = ms > 0 ? ms : kDefaultDocumentWaitMs;
}

QString TutorAiPageState::relayTool(Tool tool)
{
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when a Tool is added. Until it gets its own case, a new tool would be sent as
    // "solve_exercise".
    switch (tool) {
    case Tool::Summary:
        return QString::fromLatin1("create_summary");
    case Tool::LearningMaterials:
        return QString::fromLatin1("create_learning_materials");
    case Tool::SolveExercise:
        break;
    }
    return QString::fromLatin1("solve_exercise");
}

QString TutorAiPageState::sheetTitle(Tool tool)
{
    const AppLocalizations &catalog = texts();
    switch (tool) {
    case Tool::Summary:
        return catalog.tutorAiGenerateSummaryTitle();
    case Tool::LearningMaterials:
        return catalog.tutorAiGenerateMaterialsTitle();
    case Tool::SolveExercise:
        break;
    }
    return catalog.aiSolveExercise();
}

QString TutorAiPageState::prompt(Tool tool, const QString &subject, const QString &topic)
{
    const AppLocalizations &catalog = texts();
    switch (tool) {
    case Tool::Summary:
        return catalog.tutorAiPromptSummary(subject, topic);
    case Tool::LearningMaterials:
        return catalog.tutorAiPromptMaterials(subject, topic);
    case Tool::SolveExercise:
        break;
    }
    return catalog.tutorAiPromptSolveExercise(subject, topic);
}

void TutorAiPageState::setEventValue(const QVariant &event)
{
    // A value of another type is ignored and the current event stays.
    if (event.canConvert<EventDiary>())
        setEvent(event.value<EventDiary>());
}

void TutorAiPageState::setEvent(const EventDiary &event)
{
    // Only the event is replaced here; the chat, the documents and the subject name are loaded by
    // start().
    m_event = event;
    emit eventChanged();
}

std::optional<QString> TutorAiPageState::eventId() const
{
    // A missing id and one made only of spaces both count as no id, while " 42 " becomes "42".
    // Without an id the page neither looks up nor creates a chat and leaves the event flag alone.
    const QString id = m_event.id.value_or(QString()).trimmed();
    return id.isEmpty() ? std::nullopt : std::optional<QString>(id);
}

std::optional<QString> TutorAiPageState::subjectKey() const
{
    // The key can be a catalog id or the number of a local subject row; loadSubjectName() tries
    // both readings.
    const QString key = m_event.subjectId.value_or(QString()).trimmed();
    return key.isEmpty() ? std::nullopt : std::optional<QString>(key);
}

QString TutorAiPageState::displayTitle() const
{
    // A blank title falls back to the category's name. ensureChat() also uses the result as the
    // title of a new chat, so a change here shows up there too.
    const QString title = m_event.title.value_or(QString()).trimmed();
    return title.isEmpty() ? EventDiary::getCategoryTitle(texts(), m_event.category) : title;
}

QString TutorAiPageState::notesText() const
{
    // Trimming only decides whether there is anything to show; the notes themselves are returned
    // with their spacing and line breaks intact.
    const QString notes = m_event.notes.trimmed();
    return notes.isEmpty() ? texts().eventNoNotes() : m_event.notes;
}

bool TutorAiPageState::signedIn() const
{
    return AuthService::instance().currentUser().has_value();
}

// Builds the cards from m_documents, so that list must be up to date before the call. A document
// without an id gets an empty "id", which open() and requestDelete() cannot match to any document.
QVariantList TutorAiPageState::documentRows() const
{
    const AppLocalizations &catalog = texts();
    QVariantList rows;
    rows.reserve(m_documents.size());
    for (const AiMessage &document : m_documents) {
        const ai_pages::DocumentStyle style = ai_pages::tutorDocumentStyle(catalog, document.type);
        rows << QVariantMap{
            {QString::fromLatin1("id"), document.id.value_or(QString())},
            {QString::fromLatin1("title"), ai_pages::documentTitle(document.metadata, style.fallbackTitle, true)},
            {QString::fromLatin1("time"), ai_pages::tutorDocumentTime(catalog, document.createdAt.toDate())},
            {QString::fromLatin1("description"), document.content.isEmpty() ? catalog.aiNoDescription() : document.content},
            {QString::fromLatin1("from"), style.from},
            {QString::fromLatin1("to"), style.to},
            {QString::fromLatin1("icon"), style.icon},
        };
    }
    return rows;
}

QVariantList TutorAiPageState::tools() const
{
    const AppLocalizations &catalog = texts();
    const auto tool = [](const QString &label, const QColor &color, const QString &icon) {
        return QVariantMap{{QString::fromLatin1("label"), label}, {QString::fromLatin1("color"), color}, {QString::fromLatin1("icon"), icon}};
    };
    // The order must match toolAt(), which turns a position in this list back into a tool.
    return {tool(catalog.aiSummary(), QColor(0xFF4CAF50), QString::fromLatin1("summarize")),
        tool(catalog.aiStudyMaterials(), QColor(0xFF009688), QString::fromLatin1("school")),
        tool(catalog.aiSolveExercise(), QColor(0xFFFF9800), QString::fromLatin1("calculate"))};
}

QStringList TutorAiPageState::draftImageUrls() const
{
    // The drafts are kept as plain file paths, which create() sends, and become file URLs only for
    // display. The order is the same, so an index in this list fits removeDraftImage().
    QStringList urls;
    for (const QString &file : m_draftImages)
        urls << QUrl::fromLocalFile(file).toString();
    return urls;
}

void TutorAiPageState::setWaiting(bool waiting)
{
    // Ending a wait clears the timer and the tool even when no wait is running, so the timeout, a
    // new document and a failed request can all call this in any order. The signal goes out only
    // on a real change.
    if (!waiting) {
        m_waitTimer.stop();
        m_waitingTool.reset();
    }
    if (waiting == m_waiting)
        return;
    m_waiting = waiting;
    emit waitingChanged();
}

void TutorAiPageState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void TutorAiPageState::start()
{
    loadSubjectName();
    // The task is released at the end of this method, but the coroutine goes on by itself; QCoro
    // does not tie its life to the task object.
    auto loading = loadChat();
}

QCoro::Task<void> TutorAiPageState::loadChat()
{
    QPointer<TutorAiPageState> self(this);
    const auto user = AuthService::instance().currentUser();
    const std::optional<QString> id = eventId();
    // With nobody signed in or no event id the lookup is skipped, and the page simply stops
    // loading without a chat.
    if (user && id) {
        std::optional<AiChat> chat;
        try {
            chat = co_await AiChatService::instance().getChatForEvent(*id, user->uid);
        } catch (const std::exception &) {
            // A failed lookup is treated like an event that has no chat: the page still opens, and
            // ensureChat() may create one later.
            chat.reset();
        }
        if (!self)
            co_return;
        m_chat = chat;
        emit chatChanged();
        watchDocuments();
    }
    m_loading = false;
    emit loadingChanged();
}

void TutorAiPageState::loadSubjectName()
{
    const std::optional<QString> key = subjectKey();
    if (!key)
        return;
    // The catalog is asked first. Only if it has no name and the key is a number is the local
    // subject table read: "12" looks up row 12, while "abc" leaves the name empty. With an empty
    // name create() puts the raw key in the prompt.
    QString name = Subject::getNameById(*key, &texts()).trimmed();
    if (name.isEmpty()) {
        bool numeric = false;
        const qint64 rowId = key->toLongLong(&numeric);
        if (numeric) {
            try {
                if (const auto row = LocalDatabaseService::instance().getSubject(rowId)) {
                    // A null stableId is passed on as no value, not as an empty string, so a row
                    // without one stays distinguishable.
                    const QVariant stable = row->value(QString::fromLatin1("stableId"));
                    name = localizedSubjectName(texts(), row->value(QString::fromLatin1("subject")).toString(),
                        stable.isNull() ? std::nullopt : std::optional<QString>(stable.toString()));
                }
            } catch (const std::exception &e) {
                qDebug().noquote() << "Tutor: materia non leggibile: " + QString::fromUtf8(e.what());
            }
        }
    }
    m_subjectName = name;
    emit subjectNameChanged();
}

void TutorAiPageState::watchDocuments()
{
    const auto user = AuthService::instance().currentUser();
    // Without a user or a chat id there is nothing to follow, so an earlier stream is dropped as
    // well.
    if (!user || !m_chat || !m_chat->id) {
        m_stream.reset();
        return;
    }
    // Stays set until the first list arrives in onDocuments(). Meanwhile syncEventFlag() does not
    // take the old or empty m_documents as an answer.
    m_documentsLoading = true;
    emit documentsChanged();
    m_stream = AiChatService::instance().watchChatDocuments(*m_chat->id, user->uid);
    connect(m_stream.get(), &AiMessageStream::messagesChanged, this, &TutorAiPageState::onDocuments);
}

void TutorAiPageState::onDocuments(const QList<AiMessage> &documents)
{
    m_documentsLoading = false;
    m_documents = documents;
    // The ids are rebuilt from the whole list, so deleted documents drop out. create() copies this
    // set as the baseline for its wait.
    m_shownIds.clear();
    for (const AiMessage &document : documents)
        if (document.id)
            m_shownIds.insert(*document.id);
    // Each document keeps its card while the list follows the cloud (see RecordListModel).
    m_documentModel.setRows(documentRows());
    emit documentsChanged();
    const bool hasDocuments = !documents.isEmpty();
    bool arrived = false;
    // Any id outside the baseline ends the wait. With baseline {a, b}, the list {a, b, c} ends it
    // because of c, while {a} after a deletion does not. The comparison is made now, against this
    // list, and only its result is carried into the timer callback.
    if (m_waiting)
        for (const QString &id : std::as_const(m_shownIds))
            arrived = arrived || !m_baselineIds.contains(id);
    // After the frame, as the list is drawn first.
    QTimer::singleShot(0, this, [this, hasDocuments, arrived] {
        auto syncing = syncEventFlag(hasDocuments);
        if (arrived)
            setWaiting(false);
    });
}

QCoro::Task<void> TutorAiPageState::syncEventFlag(bool value)
{
    QPointer<TutorAiPageState> self(this);
    const std::optional<QString> id = eventId();
    // Only one write runs at a time. A call that comes during a write returns here, and the check
    // at the end of the running one picks up the newer list. An event whose flag already matches
    // costs no database or cloud access.
    if (m_syncing || m_event.hasTutorAiDocuments == value || !id)
        co_return;
    m_syncing = true;
    try {
        LocalDatabaseService &db = LocalDatabaseService::instance();
        // The page's copy of the event is as old as the page: only the flag of the stored row
        // changes, whatever else was edited meanwhile.
        if (const std::optional<EventDiary> stored = db.getEvent(*id)) {
            if (stored->hasTutorAiDocuments != value)
                db.updateEvent(stored->copyWith({.hasTutorAiDocuments = value}));
        }
        m_event.hasTutorAiDocuments = value;
        if (const auto user = AuthService::instance().currentUser()) {
            const QString remoteId = db.resolveEventRemoteId(*id);
            co_await FirestoreService::instance().patchEventHasTutorAiDocuments(user->uid, activeCloudScope(), remoteId, value);
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Tutor: flag documenti non aggiornato: " + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    // Must be cleared before the repeated call below, which would otherwise return at its first
    // check.
    m_syncing = false;
    // A list that came while the flag was written may have changed the answer.
    if (m_stream && !m_documentsLoading && m_event.hasTutorAiDocuments != !m_documents.isEmpty())
        co_await syncEventFlag(!m_documents.isEmpty());
}

void TutorAiPageState::openChat()
{
    auto opening = openEventChat();
}

QCoro::Task<void> TutorAiPageState::openEventChat()
{
    QPointer<TutorAiPageState> self(this);
    std::optional<AiChat> chat;
    try {
        chat = co_await ensureChat();
    } catch (const std::exception &e) {
        // Creating the chat failed (the cloud refused or could not be reached): the student is
        // told, as when there is no chat to open.
        qDebug().noquote() << "Tutor: chat non creata: " + QString::fromUtf8(e.what());
    }
    // The toast needs a living page as its context, so the check comes before any message.
    if (!self)
        co_return;
    if (!chat || !chat->id) {
        AppToast::error(this, texts().tutorAiChatOpenError());
        co_return;
    }
    AiChatPageArgs args;
    args.existingChat = chat;
    args.subjectId = subjectKey();
    // Every argument a named local: GCC 12 destroys a temporary passed to a coroutine twice.
    QPointer<QObject> context(this);
    co_await AiChatPageState::show(context, args);
}

// Gives back the known chat or creates one, and is shared by openEventChat() and create(). No
// value means nobody is signed in or the event has no id. A failure to create the chat is thrown
// on to the caller, and both callers catch it.
QCoro::Task<std::optional<AiChat>> TutorAiPageState::ensureChat()
{
    QPointer<TutorAiPageState> self(this);
    const auto user = AuthService::instance().currentUser();
    const std::optional<QString> id = eventId();
    if (!user || !id)
        co_return std::nullopt;
    if (m_chat && m_chat->id) {
        // A copy: this compiler moves a member named in co_return out of the page, which then
        // held the chat with an empty id and user (and opened the chat page on nothing).
        std::optional<AiChat> existing = m_chat;
        co_return existing;
    }
    const AiChat created = co_await AiChatService::instance().createChat(displayTitle(), user->uid, id, subjectKey());
    // The chat now exists even though the page is gone, so it is still returned, but no member is
    // touched.
    if (!self)
        co_return created;
    m_chat = created;
    emit chatChanged();
    // Subscribes before create() sends its message, so the documents made for that request arrive
    // through the stream.
    watchDocuments();
    co_return created;
}

void TutorAiPageState::openCreateSheet(int tool)
{
    const std::optional<Tool> chosen = toolAt(tool);
    if (!chosen)
        return;
    // The drafts belong to the page, not to the sheet, so images left from an earlier opening are
    // cleared before a new one.
    m_draftImages.clear();
    emit draftImagesChanged();
    SheetOptions options;
    options.fullHeight = true;
    auto showing = SheetHost::instance()->open(QUrl(kSheetUrl),
        {{QString::fromLatin1("pageState"), QVariant::fromValue<QObject *>(this)}, {QString::fromLatin1("tool"), tool},
            {QString::fromLatin1("title"), sheetTitle(*chosen)}, {QString::fromLatin1("initialTopic"), m_event.notes.trimmed()}},
        options);
}

void TutorAiPageState::submitCreate(int tool, const QString &topic)
{
    if (const std::optional<Tool> chosen = toolAt(tool))
        auto creating = create(*chosen, topic);
}

// Sends the request for a document, but does not receive the document itself: that comes through
// the chat's stream. The sheet is asked to close only once the topic, the user and the chat are
// all there, so after an earlier error the student's input stays open.
QCoro::Task<void> TutorAiPageState::create(Tool tool, QString topic)
{
    QPointer<TutorAiPageState> self(this);
    const AppLocalizations &catalog = texts();
    const QString trimmedTopic = topic.trimmed();
    if (trimmedTopic.isEmpty()) {
        AppToast::error(this, catalog.tutorAiTopicRequired());
        co_return;
    }
    const auto user = AuthService::instance().currentUser();
    if (!user) {
        AppToast::error(this, catalog.tutorAiRequiresLogin());
        co_return;
    }
    std::optional<AiChat> chat;
    try {
        chat = co_await ensureChat();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Tutor: chat non creata: " + QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!chat || !chat->id) {
        AppToast::error(this, texts().tutorAiChatCreateError());
        co_return;
    }
    // Falls back to the raw subject key, and to an empty text when the event has no subject.
    const QString subject = !m_subjectName.isEmpty() ? m_subjectName : subjectKey().value_or(QString());
    const QString text = prompt(tool, subject, trimmedTopic);
    // A copy, because opening the sheet again clears m_draftImages while this request may still be
    // on its way.
    const QStringList images = m_draftImages;

    emit createSheetCloseRequested();
    // Taken before anything is sent, so whatever the request produces is missing from it and
    // counts as new in onDocuments().
    m_baselineIds = m_shownIds;
    setWaiting(true);
    m_waitingTool = tool;
    m_waitTimer.start(documentWaitSlot());

    // Built before the co_await: a conditional temporary inside a co_await expression is
    // mishandled by this compiler.
    std::optional<QStringList> imageFiles;
    if (!images.isEmpty())
        imageFiles = images;
    try {
        // The message is stored first, because the request uses the image URLs of the stored
        // message rather than the local paths. Between the two calls only local values are used,
        // so the request still goes out if the page is closed in the meantime.
        const AiMessage stored = co_await AiChatService::instance().addMessage(*chat->id, text, user->uid, imageFiles);
        const AiResponse response = co_await AiChatService::instance().generateAIResponse(*chat->id, text, relayTool(tool),
            stored.imageUrls);
        if (!self)
            co_return;
        // A refusal arrives as a normal response, not as an exception, so the wait has to be ended
        // here too. A blank text is replaced by the general error message.
        if (response.type == QLatin1String("error")) {
            setWaiting(false);
            const QString message = response.text.trimmed();
            AppToast::error(this, message.isEmpty() ? texts().tutorAiGenerateError() : message);
        } else {
            // The wait goes on after this message; a new document or the timer ends it.
            AppToast::success(this, texts().tutorAiRequestSent());
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Tutor: richiesta non inviata: " + QString::fromUtf8(e.what());
        if (!self)
            co_return;
        setWaiting(false);
        AppToast::error(this, texts().tutorAiGenerateError());
    }
}

void TutorAiPageState::attachDraftFromCamera()
{
    auto attaching = attachDraft(true);
}

void TutorAiPageState::attachDraftFromGallery()
{
    auto attaching = attachDraft(false);
}

QCoro::Task<void> TutorAiPageState::attachDraft(bool camera)
{
    QPointer<TutorAiPageState> self(this);
    try {
        const std::optional<QString> file = co_await ai_pages::pickPhoto(this, camera);
        // No file and no exception leaves the drafts as they are, without a message.
        if (self && file)
            addDraftImage(*file);
    } catch (const std::exception &e) {
        if (self)
            AppToast::error(this, texts().aiImageLoadError(QString::fromUtf8(e.what())));
    }
}

void TutorAiPageState::addDraftImage(const QString &file)
{
    m_draftImages << file;
    emit draftImagesChanged();
}

void TutorAiPageState::removeDraftImage(int index)
{
    // With two images only 0 and 1 are valid; any other index is ignored.
    if (index < 0 || index >= m_draftImages.size())
        return;
    m_draftImages.removeAt(index);
    emit draftImagesChanged();
}

// The pointer leads into m_documents and is valid only until the next list replaces it. That is
// why open() and requestDelete() pass the document on by value to coroutines that outlast the
// call.
const AiMessage *TutorAiPageState::documentWithId(const QString &documentId) const
{
    for (const AiMessage &document : m_documents) {
        if (document.id && *document.id == documentId)
            return &document;
    }
    return nullptr;
}

void TutorAiPageState::open(const QString &documentId)
{
    if (const AiMessage *document = documentWithId(documentId)) {
        auto opening = openDocument(*document);
    }
}

QCoro::Task<void> TutorAiPageState::openDocument(AiMessage document)
{
    QPointer<TutorAiPageState> self(this);
    const auto user = AuthService::instance().currentUser();
    if (!user)
        co_return;
    setBusy(true);
    try {
        const QVariantMap data = co_await ai_pages::documentData(user->uid, document.metadata, false);
        if (!self)
            co_return;
        // Busy covers only the loading of the data. It is cleared before the viewer opens, as the
        // wait below can last as long as the viewer does.
        setBusy(false);
        const ai_pages::DocumentStyle style = ai_pages::tutorDocumentStyle(texts(), document.type);
        co_await ai_pages::openDocumentViewer(this, style.viewer, data,
            ai_pages::documentTitle(document.metadata, style.fallbackTitle, true), document.content);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore apertura documento: " + QString::fromUtf8(e.what());
        if (self) {
            // The error may also come from the viewer, after busy was cleared; setBusy() then
            // changes nothing.
            setBusy(false);
            AppToast::error(this, texts().aiOpenDocumentError());
        }
    }
}

void TutorAiPageState::requestDelete(const QString &documentId)
{
    if (const AiMessage *document = documentWithId(documentId)) {
        auto deleting = deleteDocument(*document);
    }
}

QCoro::Task<void> TutorAiPageState::deleteDocument(AiMessage document)
{
    QPointer<TutorAiPageState> self(this);
    const AppLocalizations &catalog = texts();
    const auto user = AuthService::instance().currentUser();
    if (!user || !m_chat || !m_chat->id || !document.id) {
        AppToast::error(this, catalog.tutorAiDeleteDocumentError());
        co_return;
    }
    // Copied before the dialog, because m_chat can be reset while the question is open if the chat
    // is deleted from the history.
    const QString chatId = *m_chat->id;
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(catalog.tutorAiDeleteDocumentTitle(),
        catalog.tutorAiDeleteDocumentMessage(), catalog.delete_(), catalog.cancel());
    // Goes on only with an explicit yes: both "no" and a dialog that returns no value stop here.
    if (!self || confirmed != true)
        co_return;
    try {
        // The card is not removed here; m_documents changes only when a list reaches
        // onDocuments().
        co_await AiChatService::instance().deleteMessage(chatId, *document.id, user->uid);
        if (self)
            AppToast::success(this, texts().tutorAiDocumentDeleted());
    } catch (const std::exception &) {
        if (self)
            AppToast::error(this, texts().tutorAiDeleteDocumentError());
    }
}

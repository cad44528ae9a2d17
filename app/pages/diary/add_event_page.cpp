/*
 * Runs the sheet that creates, edits or deletes one diary event, and the static helpers that open
 * it and await its answer. Inputs are accepted until start() copies them into form fields; edits
 * then go through setters that call changed() for the view. Saving, deleting, the study plan and
 * the AI chat share one route: validate, write the database row, then commit staged files and set
 * the reminder. m_isSaving blocks overlapping actions, and m_eventToEdit decides between insert
 * and update. Coroutines hold a QPointer to the page, because the sheet may be destroyed while
 * they are suspended.
 */
#include "pages/diary/add_event_page.h"

#include "utils/ui/ui_texts.h"
#include "platform/cloud/cloud_types.h"

#include "app_localizations.h"
#include "classes/subject.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/kit_format.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "pages/ai/study_plan_config_sheet.h"
#include "pages/ai/study_plan_flow.h"
#include "pages/ai/study_plan_preview_page.h"
#include "pages/diary/event_attachment_actions.h"
#include "platform/clock/clock.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "utils/row_merge.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/notification/notification_service.h"
#include "services/review/app_review_service.h"
#include "utils/localized_date_time_format.h"
#include "utils/unbroken_text.h"

#include <QDebug>
#include <QLocale>

#include <exception>

using quillora::platform::Clock;

namespace {

// Both ends bound the event date picker. The reminder picker shares the upper end but starts from
// today.
const QDate kFirstPickableDay(2020, 1, 1);
const QDate kLastPickableDay(2030, 1, 1);

// The icon font's name for a category's glyph.
QString categoryIcon(const QString &category)
{
    // Categories without a case here, "reminder" among them, fall through to the notifications
    // glyph.
    if (category == QLatin1String("homework"))
        return QStringLiteral("assignment");
    if (category == QLatin1String("test"))
        return QStringLiteral("quiz");
    if (category == QLatin1String("study_plan"))
        return QStringLiteral("school");
    return QStringLiteral("notifications");
}

using ui_texts::texts;

// The id a stored subject row is chosen by: its stable id, else its row id, else empty.
QString rowIdOf(const QVariantMap &row)
{
    const QVariant stable = row.value(QStringLiteral("stableId"));
    if (!stable.isNull() && stable.isValid())
        return stable.toString();
    const QVariant id = row.value(QStringLiteral("id"));
    if (!id.isNull() && id.isValid())
        return id.toString();
    return {};
}

// Rethrows the stored exception to get back its type, since an exception_ptr cannot be inspected
// directly. The pointer must not be null, which is why callers test it before asking for the text.
QString describe(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Commits the staged files to the saved event; a failure is reported as a warning, never stops
// the save. Runs on values only, so it completes even when the sheet has gone meanwhile.
QCoro::Task<void> commitStagedAttachments(QPointer<QObject> sheet, QStringList staged, QString remoteId)
{
    if (staged.isEmpty())
        co_return;
    int failed = 0;
    std::exception_ptr error;
    try {
        failed = co_await EventAttachmentActions::instance().commitStaged(staged, remoteId);
    } catch (...) {
        // When the whole commit throws, no count comes back, so every staged file is counted as
        // failed: with three staged files the warning reports 3.
        error = std::current_exception();
        failed = int(staged.size());
    }
    if (error)
        qDebug().noquote() << "Errore salvataggio allegati:" << describe(error);
    // The sheet may have been destroyed during the await. The commit has run by then, and only the
    // warning is dropped.
    if (failed > 0 && sheet)
        AppToast::warning(sheet.data(), texts().attachmentsSaveFailed(failed));
}

// Schedules the saved event's reminder, or cancels a pending one when it has none, then refreshes
// the daily homework check. Notification failures end as a warning, never as a failed save.
QCoro::Task<void> applyLocalNotificationAfterSave(QPointer<QObject> sheet, QString eventId, EventDiary saved)
{
    // The parameters are taken by value, so the coroutine owns its copies and keeps working after
    // the caller's page is gone. The sheet pointer is needed just for the permission request and
    // the warnings.
    NotificationService &notifications = NotificationService::instance();
    std::exception_ptr error;
    bool denied = false;
    try {
        // Both the active flag and a time are needed to schedule. A flag without a time goes to
        // the cancel branch, which also clears a reminder left from before the edit.
        if (saved.localNotificationActive && saved.localNotification) {
            if (co_await notifications.ensurePermissions(sheet))
                co_await notifications.scheduleEventNotification(saved);
            else
                denied = true;
        } else {
            co_await notifications.cancelEventNotification(eventId);
        }
    } catch (...) {
        error = std::current_exception();
    }
    // A refusal is not an exception: the event stays saved with its reminder data, and the student
    // is told that permission is missing.
    if (denied && sheet)
        AppToast::warning(sheet.data(), texts().notificationToastDeniedMessage(), texts().settingsSectionNotifications());
    if (error) {
        qDebug().noquote() << "Error applying local notification for event" << eventId + QStringLiteral(":")
                           << describe(error);
        if (sheet)
            AppToast::warning(sheet.data(), texts().errorNotificationPermissions(), texts().settingsSectionNotifications());
    }
    // Has its own try, so the refresh runs even when scheduling or cancelling failed above. A
    // failure here is logged without a toast.
    try {
        co_await notifications.refreshDailyHomeworkCheckNotifications();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore aggiornamento controllo compiti:" << e.what();
    }
}

// Set when a sheet stored a new event: the store-review question is asked once that sheet has
// closed, never over it.
bool &reviewCheckDue()
{
    // A function-local static shared by every sheet in the process. saveEvent and runAiEntry raise
    // it for a new event, and showAsBottomSheet reads and clears it in one step, so one sheet
    // leads to at most one question.
    static bool due = false;
    return due;
}

// Started without being awaited, so exceptions are caught here: no caller is left to receive them.
QCoro::Task<void> askForReviewAfterSheet(QPointer<QObject> context)
{
    try {
        co_await AppReviewService::instance().checkEventSatisfaction(context);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore richiesta recensione:" << e.what();
    }
}

// Holds the callback that opens the AI chat, so this code needs no include of the chat page. Until
// setAiChatPage fills it, the slot is empty and runAiEntry skips the chat step.
AddEventPageState::AiChatOpener &aiChatOpenerSlot()
{
    static AddEventPageState::AiChatOpener opener;
    return opener;
}

} // namespace

void AddEventPageState::setAiChatPage(AiChatOpener opener)
{
    aiChatOpenerSlot() = std::move(opener);
}

AddEventPageState::AddEventPageState(QObject *parent) : QObject(parent) {}

AddEventPageState::~AddEventPageState()
{
    // Closing by any means leaves nothing in staging: after a save the files were committed first.
    for (const QString &file : std::as_const(m_stagedFiles)) {
        // The try sits inside the loop so that one file that cannot be discarded does not keep the
        // rest in staging. An exception leaving a destructor would also end the program.
        try {
            EventAttachmentActions::instance().discardStaged(file);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Errore eliminazione allegato temporaneo:" << e.what();
        }
    }
}

// Sets the inputs directly and then starts the form. It has to come before any other start(),
// because a second start() returns at once and the new inputs would not reach the form fields.
void AddEventPageState::open(const QDateTime &selectedDate, const std::optional<EventDiary> &eventToEdit,
    const std::optional<QString> &initialCategory)
{
    m_inputDate = selectedDate;
    m_eventToEdit = eventToEdit;
    m_initialCategory = initialCategory;
    start();
}

void AddEventPageState::start()
{
    // The form is filled once. A repeated call would overwrite what the student has already typed
    // with the original values.
    if (m_started)
        return;
    m_started = true;
    // An invalid date means that none was given, so the form falls back to the current moment. For
    // an edited event, loadEventData replaces both the date and the category set here.
    m_selectedDate = m_inputDate.isValid() ? m_inputDate : Clock::instance().now();
    m_selectedCategory = m_initialCategory && !m_initialCategory->isEmpty() ? *m_initialCategory : kHomework;
    // Not awaited: the form is filled without waiting for the notification service to be ready.
    auto initializing = NotificationService::instance().initialize();
    // Subjects come first, because validation and the subject list depend on whether m_subjects is
    // empty. One changed() at the end announces the whole form.
    loadSubjects();
    loadEventData();
    loadAttachments();
    changed();
}

void AddEventPageState::setDate(const QDateTime &date)
{
    // Inputs are frozen once the form has started. A late write would change m_inputDate without
    // touching m_selectedDate, leaving the two out of step.
    if (m_started)
        return;
    m_inputDate = date;
}

QVariant AddEventPageState::eventToEditValue() const
{
    return m_eventToEdit ? QVariant::fromValue(*m_eventToEdit) : QVariant();
}

void AddEventPageState::setEventToEditValue(const QVariant &value)
{
    if (m_started)
        return;
    // The exact type check goes beyond canConvert, which also accepts values that merely have a
    // conversion. Anything else, including an invalid variant, means that a new event is being
    // created.
    if (value.canConvert<EventDiary>() && value.metaType() == QMetaType::fromType<EventDiary>())
        m_eventToEdit = value.value<EventDiary>();
    else
        m_eventToEdit.reset();
}

void AddEventPageState::setInitialCategory(const QString &category)
{
    if (m_started)
        return;
    // An empty string stands for no preference, and start() then picks homework.
    m_initialCategory = category.isEmpty() ? std::nullopt : std::optional<QString>(category);
}

void AddEventPageState::setScreenHeight(qreal height)
{
    if (qFuzzyCompare(height, m_screenHeight))
        return;
    m_screenHeight = height;
    changed();
}

// A failed read leaves the list empty, the same state as a database without subjects. subjectItems
// and validatedSubjectId both switch to the built-in subjects in that case, so the form stays
// usable.
void AddEventPageState::loadSubjects()
{
    try {
        m_subjects = LocalDatabaseService::instance().getSubjects();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento materie:" << e.what();
        m_subjects.clear();
    }
}

void AddEventPageState::loadEventData()
{
    // A new event keeps the field defaults and the date and category chosen in start(). It only
    // needs a suggested reminder time.
    if (!m_eventToEdit) {
        updateDefaultSchedule();
        return;
    }
    const EventDiary &event = *m_eventToEdit;
    m_selectedCategory = event.category;
    m_selectedDate = event.date;
    m_notes = event.notes;
    // A study-plan event without notes shows its title in the notes field instead of an empty box.
    if (event.category == kStudyPlan && event.notes.isEmpty() && event.title && !event.title->isEmpty())
        m_notes = *event.title;
    m_selectedSubjectId = event.subjectId;
    m_isDone = event.done;
    m_isScheduled = event.scheduled;
    m_isImportant = event.important;
    // The reminder time is loaded alongside the on/off state in m_isScheduled. saveEvent uses the
    // time only while that switch is on.
    m_scheduledDateTime = event.localNotificationDate();
    m_durationMinutes = event.duration;
    m_links = event.links;
}

void AddEventPageState::loadAttachments()
{
    // An event without an id has no stored row, hence no saved attachments to look up.
    if (!m_eventToEdit || !m_eventToEdit->id)
        return;
    try {
        LocalDatabaseService &db = LocalDatabaseService::instance();
        // Attachments are stored under the event's remote id, not its row id, so the id has to be
        // resolved before the query.
        const QString remoteId = db.resolveEventRemoteId(*m_eventToEdit->id);
        QList<AttachmentEntry> entries;
        for (const EventAttachment &attachment : db.getAttachmentsForEvent(remoteId))
            entries << AttachmentEntry::fromSaved(attachment);
        setAttachments(entries);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento allegati:" << e.what();
    }
}

void AddEventPageState::showSavedAttachments(const QString &remoteId)
{
    // Every staged file has been committed or dropped by now; the rows become what is stored.
    try {
        QList<AttachmentEntry> entries;
        for (const EventAttachment &attachment : LocalDatabaseService::instance().getAttachmentsForEvent(remoteId))
            entries << AttachmentEntry::fromSaved(attachment);
        setAttachments(entries);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento allegati:" << e.what();
        // If the stored list cannot be read, rows still marked as staged are dropped and the saved
        // ones kept. Leaving the staged rows in would make setAttachments register their files for
        // another commit.
        QList<AttachmentEntry> saved;
        for (const AttachmentEntry &entry : std::as_const(m_attachments))
            if (!entry.staged)
                saved << entry;
        setAttachments(saved);
    }
}

void AddEventPageState::setAttachments(const QList<AttachmentEntry> &entries)
{
    // Replaces the rows and rebuilds m_stagedFiles from them, so the list of files to commit or
    // discard matches what the sheet displays.
    m_attachments = entries;
    // Staged copies are committed on save and discarded when the sheet goes.
    m_stagedFiles.clear();
    for (const AttachmentEntry &entry : entries)
        if (entry.staged)
            m_stagedFiles << entry.staged->file;
    emit attachmentsChanged();
}

// Suggests 16:00 on the event's day, or one hour from now when that day is today and 16:00 has
// passed. At 17:20 today the result is 18:20; at exactly 16:00 it is still 16:00; for tomorrow it
// is 16:00 whatever the time is now. After 23:00 the extra hour lands on the next day.
QDateTime AddEventPageState::defaultScheduleFor(const QDateTime &selectedDate, const QDateTime &now)
{
    const QDate day = selectedDate.date();
    const QDateTime fourPm(day, QTime(16, 0));
    if (day == now.date() && now > fourPm)
        return now.addSecs(3600);
    return fourPm;
}

void AddEventPageState::updateDefaultSchedule()
{
    m_scheduledDateTime = defaultScheduleFor(m_selectedDate, Clock::instance().now());
}

const EventCategoryConfig &AddEventPageState::config() const
{
    // Looked up from the current category on each call, so m_selectedCategory must be set before
    // asking which fields exist or are required.
    return EventDiary::getCategoryConfig(m_selectedCategory);
}

QColor AddEventPageState::accentColor() const
{
    // fromRgba keeps the alpha byte of the stored colour; the QColor constructor that takes a QRgb
    // would ignore it.
    return QColor::fromRgba(QRgb(config().color));
}

QVariantList AddEventPageState::categoryTabs() const
{
    const AppLocalizations &texts = ui_texts::texts();
    const QList<QPair<QString, QString>> tabs = {{kHomework, texts.homework()},
        {QStringLiteral("test"), texts.test()}, {QStringLiteral("reminder"), texts.schoolLevelOther()},
        {kStudyPlan, texts.studyPlan()}};
    QVariantList out;
    for (const auto &[key, label] : tabs) {
        // Each tab carries its own category's icon and colour. The accent colour, by contrast,
        // follows the selected category.
        const EventCategoryConfig &tab = EventDiary::getCategoryConfig(key);
        const bool selected = key == m_selectedCategory;
        out << QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), label},
            {QStringLiteral("selected"), selected}, {QStringLiteral("glyph"), categoryIcon(key)},
            {QStringLiteral("mirrored"), tab.icon.mirrored},
            {QStringLiteral("color"), QColor::fromRgba(QRgb(tab.color))}};
    }
    return out;
}

bool AddEventPageState::showsLinkedHeader() const
{
    // Needs an edited study-plan event that points to another event. A new study plan has no link
    // yet and shows the normal header.
    return m_selectedCategory == kStudyPlan && m_eventToEdit && m_eventToEdit->linkedEventId.has_value();
}

QString AddEventPageState::linkedHeaderText() const
{
    // Upper-cases by the rules of the app's language, which can differ from the system locale and
    // from plain QString::toUpper.
    return QLocale(L10n::instance()->localeCode()).toUpper(EventDiary::getCategoryTitle(texts(), kStudyPlan));
}

QString AddEventPageState::linkedHeaderGlyph() const
{
    return categoryIcon(kStudyPlan);
}

QString AddEventPageState::dateText() const
{
    return LocalizedDateTimeFormat::formatDate(L10n::instance()->localeCode(), QStringLiteral("yMMMMEEEEd"), m_selectedDate.date());
}

bool AddEventPageState::showsSubjectField() const
{
    return config().hasField(QStringLiteral("subjectId"));
}

bool AddEventPageState::subjectRequired() const
{
    return config().isRequired(QStringLiteral("subjectId"));
}

QVariantList AddEventPageState::subjectItems() const
{
    QVariantList out;
    const AppLocalizations &texts = ui_texts::texts();
    // Stored subjects replace the built-in ones as a whole; the two lists are not mixed.
    // validatedSubjectId and this method must make the same choice, or a listed subject could fail
    // validation.
    if (!m_subjects.isEmpty()) {
        for (const QVariantMap &row : m_subjects) {
            const QString value = rowIdOf(row).trimmed();
            // A row without an id could not be selected or saved, so it is left out of the list.
            if (value.isEmpty())
                continue;
            const QVariant color = row.value(QStringLiteral("color"));
            // A colour that is not an integer becomes an opaque grey instead of an arbitrary
            // conversion result.
            const QRgb argb = quillora::platform::isIntegerValue(color) ? QRgb(color.toLongLong()) : QRgb(0xFF9E9E9E);
            const QString name = localizedSubjectName(texts, row.value(QStringLiteral("subject")).toString().trimmed(), value);
            out << QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("name"), name},
                {QStringLiteral("color"), QColor::fromRgba(argb)}};
        }
        return out;
    }
    for (const Subject &subject : Subject::getDefaultSubjects(&texts)) {
        out << QVariantMap{{QStringLiteral("value"), subject.id}, {QStringLiteral("name"), subject.name},
            {QStringLiteral("color"), QColor::fromRgba(QRgb(subject.color))}};
    }
    return out;
}

// Finds the selection's position in subjectItems(), or -1 for no selection. A selected id that is
// no longer among the subjects also gives -1, even though m_selectedSubjectId still holds it.
int AddEventPageState::subjectIndex() const
{
    const std::optional<QString> valid = validatedSubjectId(m_selectedSubjectId);
    if (!valid)
        return -1;
    const QVariantList items = subjectItems();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).toMap().value(QStringLiteral("value")).toString() == *valid)
            return i;
    return -1;
}

// Returns the trimmed id if it belongs to a known subject, otherwise nothing. This keeps an id
// whose subject was removed from being written to the event, and makes validate() ask for a new
// choice when the subject is required.
std::optional<QString> AddEventPageState::validatedSubjectId(const std::optional<QString> &id) const
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (!m_subjects.isEmpty()) {
        for (const QVariantMap &row : m_subjects)
            if (rowIdOf(row) == trimmed)
                return trimmed;
        return std::nullopt;
    }
    for (const Subject &subject : Subject::getDefaultSubjects(&texts()))
        if (subject.id == trimmed)
            return trimmed;
    return std::nullopt;
}

QString AddEventPageState::resolveSubjectName(const std::optional<QString> &id) const
{
    // Gives the display name, or an empty string when there is no id. Callers treat the empty
    // string as "no subject", so no placeholder text is returned.
    if (!id)
        return {};
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return {};
    for (const QVariantMap &row : m_subjects) {
        if (rowIdOf(row) != trimmed)
            continue;
        const QString name = row.value(QStringLiteral("subject")).toString().trimmed();
        if (!name.isEmpty()) {
            const QVariant stable = row.value(QStringLiteral("stableId"));
            return localizedSubjectName(texts(), name,
                stable.isNull() || !stable.isValid() ? std::nullopt : std::optional<QString>(stable.toString()));
        }
        // The row was found but its name is blank. Searching further is pointless, so the built-in
        // name for that id is tried next.
        break;
    }
    return Subject::getNameById(trimmed, &texts()).trimmed();
}

QString AddEventPageState::generateTitle() const
{
    // An edited study-plan event keeps its stored title, because a generated one would replace it
    // with the bare category name.
    if (m_eventToEdit && m_selectedCategory == kStudyPlan)
        return m_eventToEdit->title.value_or(QString());
    const QString categoryTitle = EventDiary::getCategoryTitle(texts(), m_selectedCategory);
    // Joins category and subject with a dash: category "Homework" and subject "Maths" give
    // "Homework - Maths". If the category has no subject field, or the name cannot be resolved,
    // the category title stands alone without the dash.
    if (config().hasField(QStringLiteral("subjectId")) && m_selectedSubjectId && !m_selectedSubjectId->isEmpty()) {
        const QString name = resolveSubjectName(m_selectedSubjectId);
        if (!name.isEmpty())
            return categoryTitle + QStringLiteral(" - ") + name;
    }
    return categoryTitle;
}

bool AddEventPageState::showsNotes() const
{
    return config().hasField(QStringLiteral("notes"));
}

void AddEventPageState::setNotes(const QString &notes)
{
    // Cuts to the limit before comparing. Unchanged text returns early, so a view that writes the
    // same value back causes no further change signal. Real edits also clear the error left by
    // validate().
    const QString limited = notes.left(kNotesMaxLength);
    if (limited == m_notes)
        return;
    m_notes = limited;
    m_notesError.clear();
    changed();
}

bool AddEventPageState::notesRequired() const
{
    return config().isRequired(QStringLiteral("notes"));
}

QString AddEventPageState::durationText() const
{
    if (!m_durationMinutes)
        return texts().addEventMinNotAvailable();
    return unbrokenText(QStringLiteral("%1 %2").arg(*m_durationMinutes).arg(texts().addEventMinLabel()));
}

// Accepts ASCII digits with optional outer spaces, within kMinDuration and kMaxDuration. " 45 "
// parses to 45 if that range allows it, while "-5", "4h" and an empty text give nothing.
std::optional<qint64> AddEventPageState::parseDuration(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    for (const QChar c : trimmed)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // The digit check does not limit the length, so a number too large for 64 bits still gets this
    // far and is refused through ok.
    const qint64 minutes = trimmed.toLongLong(&ok);
    if (!ok || minutes < kMinDuration || minutes > kMaxDuration)
        return std::nullopt;
    return minutes;
}

bool AddEventPageState::applyDurationText(const QString &text)
{
    // Refused text leaves the previous duration in place, and the false result lets the caller
    // react to it.
    const std::optional<qint64> minutes = parseDuration(text);
    if (!minutes)
        return false;
    m_durationMinutes = minutes;
    changed();
    return true;
}

bool AddEventPageState::showsScheduleCard() const
{
    return config().hasField(QStringLiteral("scheduled"));
}

QString AddEventPageState::scheduleSubtitle() const
{
    if (!m_scheduledDateTime)
        return texts().noSchedule();
    return texts().scheduled() + QStringLiteral(": ") + LocalizedDateTimeFormat::formatDateTime(texts(), *m_scheduledDateTime);
}

QString AddEventPageState::scheduleTimeText() const
{
    if (!m_scheduledDateTime)
        return texts().tapToSet();
    return LocalizedDateTimeFormat::formatDateTime(texts(), *m_scheduledDateTime);
}

void AddEventPageState::setLinks(const QList<EventLink> &links)
{
    if (links == m_links)
        return;
    m_links = links;
    changed();
}

// Links cross to the view as plain maps. setLinksJson turns them back into EventLink values and
// goes through setLinks, which ignores an unchanged list.
QVariantList AddEventPageState::linksJson() const
{
    QVariantList out;
    for (const EventLink &link : m_links)
        out << link.toJson();
    return out;
}

void AddEventPageState::setLinksJson(const QVariantList &links)
{
    QList<EventLink> list;
    for (const QVariant &value : links)
        list << EventLink::fromJson(value.toMap());
    setLinks(list);
}

void AddEventPageState::selectCategory(const QString &key)
{
    // While a save runs the category is fixed, since steps after its first await still read
    // m_selectedCategory.
    if (key == m_selectedCategory || m_isSaving)
        return;
    m_selectedCategory = key;
    // config() already describes the new category here. If that category has no subject field, the
    // choice is dropped, so switching back later starts without a subject.
    if (!config().hasField(QStringLiteral("subjectId")))
        m_selectedSubjectId.reset();
    m_subjectError.clear();
    m_notesError.clear();
    changed();
}

void AddEventPageState::selectSubject(const QString &value)
{
    m_selectedSubjectId = value;
    m_subjectError.clear();
    changed();
}

void AddEventPageState::pickDate()
{
    // The view needs a plain void call, so the task is kept in a local and not awaited. A QCoro
    // coroutine starts at once and runs on after its handle is destroyed. The other short
    // wrappers, such as save() and requestDelete(), work the same way.
    auto picking = selectDate();
}

QCoro::Task<void> AddEventPageState::selectDate()
{
    QPointer<AddEventPageState> self(this);
    const std::optional<QDate> picked
        = co_await PickerDialogs::pickDate(m_selectedDate.date(), kFirstPickableDay, kLastPickableDay, QString(), accentColor());
    // self is tested first, because m_selectedDate must not be read once the page is gone. Picking
    // the same day again changes nothing, so a reminder time already chosen survives.
    if (!self || !picked || *picked == m_selectedDate.date())
        co_return;
    // The picker returns a bare day, so the event's time of day becomes midnight.
    m_selectedDate = QDateTime(*picked, QTime(0, 0));
    // An edited event with its reminder on keeps the time it has, even on another day.
    if (!editing() || !m_isScheduled)
        updateDefaultSchedule();
    changed();
}

void AddEventPageState::setScheduled(bool on)
{
    auto toggling = toggleScheduled(on);
}

QCoro::Task<void> AddEventPageState::toggleScheduled(bool on)
{
    QPointer<AddEventPageState> self(this);
    // Permission is asked for only when switching on. Switching off has nothing to await and
    // finishes within the call.
    if (on) {
        const bool allowed = co_await NotificationService::instance().ensurePermissions(self.data());
        if (!self)
            co_return;
        if (!allowed) {
            changed(); // the switch goes back off
            co_return;
        }
    }
    m_isScheduled = on;
    // A time that is already set is kept, so turning the reminder off and on again does not lose
    // it.
    if (on && !m_scheduledDateTime)
        updateDefaultSchedule();
    changed();
}

void AddEventPageState::pickScheduleTime()
{
    auto picking = selectScheduleTime();
}

QCoro::Task<void> AddEventPageState::selectScheduleTime()
{
    // Asks for the day and then the time, and writes m_scheduledDateTime after both are answered.
    // Cancelling the time picker therefore leaves the old reminder untouched, even if a new day
    // was picked.
    QPointer<AddEventPageState> self(this);
    const QDateTime now = Clock::instance().now();
    const QDate initialDay = m_scheduledDateTime ? m_scheduledDateTime->date() : m_selectedDate.date();
    // The picker opens on the nearest allowed day when the initial one lies outside today..2030-01-01.
    const std::optional<QDate> day
        = co_await PickerDialogs::pickDate(initialDay, now.date(), kLastPickableDay, QString(), accentColor());
    if (!self || !day)
        co_return;
    const QTime initialTime = m_scheduledDateTime ? m_scheduledDateTime->time() : now.time();
    // Seconds are dropped both for the picker and for its result: a current time of 16:45:30 opens
    // the picker at 16:45.
    const std::optional<QTime> time
        = co_await PickerDialogs::pickTime(QTime(initialTime.hour(), initialTime.minute()), QString(), accentColor());
    if (!self || !time)
        co_return;
    m_scheduledDateTime = QDateTime(*day, QTime(time->hour(), time->minute()));
    changed();
}

void AddEventPageState::setSaving(bool saving)
{
    // The flag is the lock for the whole sheet: cancel, category changes, saving, deleting and
    // both AI entries check it. Each path that sets it must clear it again while the page exists,
    // or the sheet could no longer be cancelled.
    if (m_isSaving == saving)
        return;
    m_isSaving = saving;
    changed();
}

bool AddEventPageState::validate()
{
    const EventCategoryConfig &form = config();
    // Old errors are cleared first and both fields are checked without an early return, so the
    // student sees both problems at once. Notes made of spaces count as empty.
    m_subjectError.clear();
    m_notesError.clear();
    if (form.isRequired(QStringLiteral("subjectId")) && !validatedSubjectId(m_selectedSubjectId))
        m_subjectError = texts().selectSubject();
    if (form.hasField(QStringLiteral("notes")) && form.isRequired(QStringLiteral("notes")) && m_notes.trimmed().isEmpty())
        m_notesError = texts().insertNotes();
    // Sent on success too, so that errors from an earlier attempt disappear from the view.
    changed();
    return m_subjectError.isEmpty() && m_notesError.isEmpty();
}

void AddEventPageState::close(const QVariant &result)
{
    // Only the first close counts, so closeRequested is emitted at most once. An invalid result
    // means cancelled and leaves m_result alone; showAsBottomSheet turns it into no result.
    if (m_closed)
        return;
    m_closed = true;
    if (result.isValid())
        m_result = result.toBool();
    emit closeRequested(result);
}

void AddEventPageState::cancel()
{
    // Closing during a save is refused; the running save closes the sheet itself when it finishes.
    if (m_isSaving)
        return;
    close(QVariant());
}

void AddEventPageState::save()
{
    auto saving = saveEvent();
}

QCoro::Task<void> AddEventPageState::saveEvent()
{
    // m_closed is tested as well, because a second tap can arrive after a finished save while the
    // sheet is still going away, and for a new event it would insert a second row.
    if (m_isSaving || m_closed)
        co_return;
    if (!validate())
        co_return;
    QPointer<AddEventPageState> self(this);
    setSaving(true);

    const QDateTime now = Clock::instance().now();
    const CloudTimestamp stamp = CloudTimestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch());
    // Title, subject and reminder are worked out before the first await, so the row is built from
    // one consistent state of the form.
    const QString title = generateTitle();
    const std::optional<QString> subjectId
        = config().hasField(QStringLiteral("subjectId")) ? validatedSubjectId(m_selectedSubjectId) : std::nullopt;
    const QString subjectName = resolveSubjectName(subjectId);
    // The reminder needs both the switch and a time. With the switch off, a time still held by the
    // form is not written.
    const std::optional<CloudTimestamp> reminder = m_isScheduled && m_scheduledDateTime
        ? std::optional<CloudTimestamp>(CloudTimestamp::fromMillisecondsSinceEpoch(m_scheduledDateTime->toMSecsSinceEpoch()))
        : std::nullopt;
    const bool isNew = !m_eventToEdit;

    EventDiary record;
    QString eventId;
    bool deletedElsewhere = false;
    try {
        record = formRecord(title, m_isDone, subjectId, reminder, stamp);
        if (m_eventToEdit) {
            eventId = m_eventToEdit->id.value_or(QString());
            // Another device may have changed the event since the sheet opened: only what the
            // student changed here goes over the stored row. One deleted meanwhile is not
            // brought back without asking.
            if (const std::optional<EventDiary> stored = LocalDatabaseService::instance().getEvent(eventId)) {
                record = EventDiary::fromMap(row_merge::editedOnto(m_eventToEdit->toMap(), record.toMap(), stored->toMap()));
                LocalDatabaseService::instance().updateEvent(record);
            } else {
                deletedElsewhere = true;
            }
        } else {
            // The row id exists only after the insert. It is put into the record because the
            // notification step below receives that record.
            const qint64 id = LocalDatabaseService::instance().insertEvent(record);
            eventId = QString::number(id);
            record.id = eventId;
        }
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore salvataggio evento:" << e.what();
        AppToast::error(this, texts().eventSavedError());
        // The lock is released and the sheet stays open, so the student can try again with the
        // form intact.
        setSaving(false);
        co_return;
    }
    if (deletedElsewhere) {
        // The sheet keeps what the student typed; saving it again makes a new event.
        const bool asNew = co_await CustomDialog::askSaveDeletedAsNew();
        if (!self)
            co_return;
        // Without m_eventToEdit the next run takes the insert path and counts as a new event,
        // analytics included.
        if (asNew == true)
            m_eventToEdit.reset();
        // The lock must be released before the nested call, because saveEvent returns at once
        // while m_isSaving is set.
        setSaving(false);
        if (asNew == true)
            co_await saveEvent();
        co_return;
    }

    // The event is written. Every step below runs whatever happened in the one before, so the
    // files and the reminder are never lost to a failing review prompt or analytics call.
    const QStringList staged = m_stagedFiles;
    if (isNew) {
        try {
            AnalyticsService::instance().logEvent(QStringLiteral("diary_event_created"),
                {{QStringLiteral("screen_name"), QStringLiteral("diary")},
                    {QStringLiteral("origin"), QStringLiteral("add_event_page")},
                    {QStringLiteral("source"), QStringLiteral("manual")},
                    {QStringLiteral("subject_id"), subjectId ? QVariant(*subjectId) : QVariant()},
                    {QStringLiteral("subject_name"), subjectName},
                    {QStringLiteral("event_type"), m_selectedCategory}});
        } catch (const std::exception &e) {
            qDebug().noquote() << "Errore salvataggio evento:" << e.what();
        }
        // Separate from the analytics try, so a failed log entry does not also lose the count of
        // inserted events.
        try {
            AppReviewService::instance().incrementInsertedEventsCount();
        } catch (const std::exception &e) {
            qDebug().noquote() << "Errore salvataggio evento:" << e.what();
        }
        // The store-review question waits until the sheet has closed (see showAsBottomSheet).
        reviewCheckDue() = true;
    }

    // Starts as the row id and stays so if the lookup fails; the attachments are then committed
    // under that id instead of being dropped.
    QString remoteId = eventId;
    try {
        remoteId = LocalDatabaseService::instance().resolveEventRemoteId(eventId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore salvataggio evento:" << e.what();
    }
    // Committed files leave staging; what is left there is discarded when the sheet goes.
    co_await commitStagedAttachments(self.data(), staged, remoteId);
    // Runs with a null sheet pointer too, so the reminder is set even if the page disappeared
    // while files were being committed. Page members are not touched again until self has been
    // tested.
    co_await applyLocalNotificationAfterSave(self.data(), eventId, record);
    if (!self)
        co_return;
    setSaving(false);
    close(true);
}

void AddEventPageState::requestDelete()
{
    auto confirming = showDeleteConfirmation();
}

QCoro::Task<void> AddEventPageState::showDeleteConfirmation()
{
    // Nothing to delete for a new event. deleteEvent repeats the test, as the state can change
    // while the dialog is open.
    if (!m_eventToEdit || m_isSaving)
        co_return;
    QPointer<AddEventPageState> self(this);
    const AppLocalizations &texts = ui_texts::texts();
    QString name = m_eventToEdit->title.value_or(QString()).trimmed();
    if (name.isEmpty())
        name = texts.eventDefaultTitle();
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(
        texts.deleteEventTitle(), texts.deleteEventMessage(name), texts.delete_(), texts.cancel());
    // The answer is optional: dismissing the dialog gives no value, which differs from true and so
    // counts as a refusal.
    if (!self || confirmed != true)
        co_return;
    co_await deleteEvent();
}

QCoro::Task<void> AddEventPageState::deleteEvent()
{
    if (!m_eventToEdit || m_isSaving || m_closed)
        co_return;
    QPointer<AddEventPageState> self(this);
    setSaving(true);
    const QString eventId = m_eventToEdit->id.value_or(QString());
    QString remoteId;
    try {
        // Resolved while the row still exists, since the attachments are removed by this id after
        // the row has gone.
        remoteId = LocalDatabaseService::instance().resolveEventRemoteId(eventId);
        // The row goes first: an interruption then leaves orphaned files at worst, never a live
        // event without its files.
        LocalDatabaseService::instance().deleteEvent(eventId);
    } catch (const std::exception &e) {
        // Nothing further has been removed at this point, so the sheet stays open with the event
        // and its files, and deletion can be tried again.
        qDebug().noquote() << "Errore eliminazione evento:" << e.what();
        AppToast::error(this, texts().eventDeleteError());
        setSaving(false);
        co_return;
    }

    // The event is gone: whatever fails from here on, the sheet closes as deleted, so a later
    // Update cannot bring the event back.
    std::exception_ptr error;
    // Each clean-up step has its own try so that a failure does not skip the next one. They share
    // one error variable, so if several fail, the last one is logged.
    try {
        co_await EventAttachmentActions::instance().removeAllForEvent(remoteId);
    } catch (...) {
        error = std::current_exception();
    }
    NotificationService &notifications = NotificationService::instance();
    try {
        co_await notifications.cancelEventNotification(eventId);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        co_await notifications.refreshDailyHomeworkCheckNotifications();
    } catch (...) {
        error = std::current_exception();
    }
    if (error)
        qDebug().noquote() << "Errore eliminazione evento:" << describe(error);
    // The clean-up above works on local copies and runs to its end without the page. Only the
    // closing steps need it.
    if (!self)
        co_return;
    setSaving(false);
    close(true);
}

QVariantMap AddEventPage::sheetProperties(const QDateTime &date, const std::optional<EventDiary> &eventToEdit,
    const std::optional<QString> &initialCategory)
{
    // A missing category travels as an empty string and a missing event as an invalid variant, the
    // forms that setInitialCategory and setEventToEditValue read back as "none".
    QVariantMap properties;
    properties.insert(QStringLiteral("date"), date);
    properties.insert(QStringLiteral("initialCategory"), initialCategory.value_or(QString()));
    properties.insert(QStringLiteral("eventToEdit"), eventToEdit ? QVariant::fromValue(*eventToEdit) : QVariant());
    return properties;
}

QCoro::Task<std::optional<bool>> AddEventPage::showAsBottomSheet(QPointer<QObject> context, QDateTime date,
    std::optional<EventDiary> eventToEdit, std::optional<QString> initialCategory)
{
    // Opens at 92 % of the screen; the student drags it between half the screen and 95 %.
    const SheetOptions options = SheetOptions::draggable({0.5, 0.92, 0.95}, 0.92);
    const QVariant result
        = co_await SheetHost::instance()->open(QUrl(kSheetUrl), sheetProperties(date, eventToEdit, initialCategory), options);
    // The sheet has gone: now the review question may come (it is not awaited, so the caller
    // reloads at once).
    if (std::exchange(reviewCheckDue(), false))
        auto asking = askForReviewAfterSheet(context);
    // Callers receive true or nothing, never false: a saved or deleted event gives true, a
    // cancelled sheet gives no value.
    if (!result.isValid() || !result.toBool())
        co_return std::nullopt;
    co_return true;
}

// ---- study-plan and AI entries -----------------------------------------------------------------

bool AddEventPageState::showsStudyPlanBanner() const
{
    return m_selectedCategory == kHomework || m_selectedCategory == QLatin1String("test");
}

QString AddEventPageState::generateAiPrompt() const
{
    // Builds the chat prompt from the generated title and adds the notes only if something is left
    // after trimming.
    const QString notes = m_notes.trimmed();
    const QString title = generateTitle();
    return notes.isEmpty() ? title : title + texts().aiPromptDetailsSuffix(notes);
}

EventDiary AddEventPageState::formRecord(const QString &title, bool done, const std::optional<QString> &subjectId,
    const std::optional<CloudTimestamp> &reminder, const CloudTimestamp &stamp) const
{
    EventDiary record;
    // An edited event starts from a copy of the opened one, so fields the form does not show are
    // carried along. createdAt is set only for a new event; an edit moves updatedAt alone.
    if (m_eventToEdit) {
        EventDiary::Changes changes;
        changes.category = m_selectedCategory;
        changes.title = title;
        changes.notes = m_notes.trimmed();
        changes.date = m_selectedDate;
        changes.done = done;
        changes.scheduled = m_isScheduled;
        changes.important = m_isImportant;
        changes.subjectId = subjectId;
        changes.localNotification = reminder;
        changes.localNotificationActive = m_isScheduled;
        changes.updatedAt = stamp;
        changes.duration = m_durationMinutes;
        changes.links = m_links;
        record = m_eventToEdit->copyWith(changes);
        // A reminder switched off keeps no time: the stored row has no active flag of its own
        // (a stored time reads back as an active reminder), so a kept time would bring the
        // reminder back the next time the event is read.
        if (!m_isScheduled)
            record.localNotification.reset();
        return record;
    }
    record.category = m_selectedCategory;
    record.title = title;
    record.notes = m_notes.trimmed();
    record.date = m_selectedDate;
    record.done = done;
    record.scheduled = m_isScheduled;
    record.important = m_isImportant;
    record.subjectId = subjectId;
    record.localNotification = reminder;
    record.localNotificationActive = m_isScheduled;
    record.createdAt = stamp;
    record.updatedAt = stamp;
    record.duration = m_durationMinutes;
    record.links = m_links;
    return record;
}

// Writes the form to the database before the study-plan or AI flow starts, since both need an
// event with an id. It throws when the write fails or the event has been deleted, so callers must
// catch, and it leaves m_eventToEdit unchanged in that case.
EventDiary AddEventPageState::storeForEntry(bool done, const CloudTimestamp &stamp)
{
    const std::optional<QString> subjectId
        = config().hasField(QStringLiteral("subjectId")) ? validatedSubjectId(m_selectedSubjectId) : std::nullopt;
    const std::optional<CloudTimestamp> reminder = m_isScheduled && m_scheduledDateTime
        ? std::optional<CloudTimestamp>(CloudTimestamp::fromMillisecondsSinceEpoch(m_scheduledDateTime->toMSecsSinceEpoch()))
        : std::nullopt;
    EventDiary record = formRecord(generateTitle(), done, subjectId, reminder, stamp);
    if (m_eventToEdit) {
        // As a save does: only what the student changed goes over the stored row, and an event
        // deleted on another device is not brought back.
        LocalDatabaseService &db = LocalDatabaseService::instance();
        const std::optional<EventDiary> stored = db.getEvent(m_eventToEdit->id.value_or(QString()));
        if (!stored)
            throw std::runtime_error("event deleted on another device");
        record = EventDiary::fromMap(row_merge::editedOnto(m_eventToEdit->toMap(), record.toMap(), stored->toMap()));
        db.updateEvent(record);
    } else
        record.id = QString::number(LocalDatabaseService::instance().insertEvent(record));
    // From here on the sheet edits the stored event. A later save updates this row instead of
    // inserting a second one, and compares the form with what was just written.
    m_eventToEdit = record;
    m_isDone = done;
    return record;
}

void AddEventPageState::openStudyPlanFlow()
{
    auto running = runStudyPlanFlow();
}

QCoro::Task<void> AddEventPageState::runStudyPlanFlow()
{
    // validate() comes last so that a blocked call does not make error messages appear in the
    // form.
    if (m_isSaving || m_closed || !validate())
        co_return;
    QPointer<AddEventPageState> self(this);
    const CloudTimestamp stamp = CloudTimestamp::fromMillisecondsSinceEpoch(Clock::instance().nowMs());
    const std::optional<QString> subjectId
        = config().hasField(QStringLiteral("subjectId")) ? validatedSubjectId(m_selectedSubjectId) : std::nullopt;
    setSaving(true);

    EventDiary stored;
    QString remoteId;
    try {
        // The event is stored as not done, whatever the form held, while runAiEntry passes the
        // current m_isDone.
        stored = storeForEntry(false, stamp);
        remoteId = LocalDatabaseService::instance().resolveEventRemoteId(*stored.id);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore salvataggio evento:" << e.what();
        setSaving(false);
        AppToast::error(this, texts().addEventSaveError());
        co_return;
    }
    // The stored event keeps the files picked in the sheet and its own reminder, as a plain save
    // would. The committed files are the event's now: the sheet lists them as saved rows, so a
    // later save does not commit them twice and removing one removes it from the event.
    const QStringList staged = std::exchange(m_stagedFiles, QStringList());
    co_await commitStagedAttachments(self.data(), staged, remoteId);
    if (self && !staged.isEmpty())
        self->showSavedAttachments(remoteId);
    co_await applyLocalNotificationAfterSave(self.data(), *stored.id, stored);
    if (!self)
        co_return;
    // The lock is released before the configuration sheet opens. If the student leaves that sheet
    // without options, this one is usable again, with its event already stored.
    setSaving(false);
    changed();

    const QString trimmedNotes = m_notes.trimmed();
    const std::optional<StudyPlanOptions> options
        = co_await StudyPlanConfigSheet::show(m_selectedDate, trimmedNotes, accentColor());
    if (!self || !options)
        co_return;

    // The description can be edited in the configuration sheet, and a changed text is taken over
    // as the event's notes.
    if (options->descrizione != trimmedNotes) {
        m_notes = options->descrizione;
        changed();
        try {
            stored.notes = options->descrizione;
            LocalDatabaseService::instance().updateEvent(stored);
            // Updated only after the write succeeded. If the write fails, m_eventToEdit keeps the
            // old notes, so the next save still sees the new text as a change. The plan is
            // generated either way.
            m_eventToEdit = stored;
        } catch (const std::exception &e) {
            qDebug().noquote() << "Errore salvataggio evento:" << e.what();
        }
    }

    const QString subjectName = resolveSubjectName(subjectId);
    StudyPlanRequest request;
    request.title = subjectName;
    request.category = m_selectedCategory;
    request.date = m_selectedDate;
    request.descrizione = options->descrizione;
    request.livelloAnsia = options->livelloAnsia;
    request.difficolta = options->difficolta;
    request.saltaWeekend = options->saltaWeekend;
    request.includiOggi = options->includiOggi;
    request.schoolLevel = SchoolLevel::other;

    // The exception is stored and reported after the try block, where self is tested again because
    // the page may have gone during one of the awaits.
    std::exception_ptr error;
    try {
        const QList<StudyPlanSession> sessions
            = co_await StudyPlanFlow::generateWithLoadingPage(self.data(), request, accentColor());
        if (!self)
            co_return;
        // No sessions is reported as an error and the sheet stays open, so the student can start
        // again.
        if (sessions.isEmpty()) {
            AppToast::error(this, texts().addEventNoSessionsAvailable());
            co_return;
        }
        const StudyPlanPreviewInput preview{
            sessions, remoteId, subjectName, subjectId, accentColor(), m_selectedDate, m_notes.trimmed()};
        const std::optional<QList<EventDiary>> events = co_await StudyPlanPreviewPage::show(preview);
        // No value means the preview was left without a decision, and this sheet stays open. An
        // empty list is an answer: nothing is saved, and the sheet closes with true because the
        // event itself was stored.
        if (!self || !events)
            co_return;
        if (events->isEmpty()) {
            close(true);
            co_return;
        }
        const QList<EventDiary> saved = co_await StudyPlanFlow::saveSessions(*events);
        if (!self)
            co_return;
        // The number in the message comes from what saveSessions returned, not from what the
        // preview offered.
        AppToast::success(this, texts().addEventPlanSaved(int(saved.size())));
        close(true);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qDebug().noquote() << "Errore generazione piano:" << describe(error);
        if (self)
            AppToast::error(self.data(), texts().addEventPlanError());
    }
}

void AddEventPageState::openAiWithPrompt()
{
    auto running = runAiEntry();
}

QCoro::Task<void> AddEventPageState::runAiEntry()
{
    if (m_isSaving || m_closed || !validate())
        co_return;
    QPointer<AddEventPageState> self(this);
    const std::optional<QString> subjectId
        = config().hasField(QStringLiteral("subjectId")) ? validatedSubjectId(m_selectedSubjectId) : std::nullopt;
    const QString subjectName = resolveSubjectName(subjectId);
    const QVariantMap parameters{{QStringLiteral("screen_name"), QStringLiteral("diary")},
        {QStringLiteral("origin"), QStringLiteral("add_event_page")},
        {QStringLiteral("subject_id"), subjectId ? QVariant(*subjectId) : QVariant()},
        {QStringLiteral("subject_name"), subjectName}, {QStringLiteral("event_type"), m_selectedCategory}};
    QVariantMap askParameters = parameters;
    askParameters.insert(QStringLiteral("ai_entrypoint"), QStringLiteral("add_event_page"));
    // Logged before the event is stored, so it counts the tap even if the write then fails.
    AnalyticsService::instance().logEvent(QStringLiteral("ai_ask_clicked"), askParameters);
    setSaving(true);

    const CloudTimestamp stamp = CloudTimestamp::fromMillisecondsSinceEpoch(Clock::instance().nowMs());
    // Must be read before storeForEntry, which fills m_eventToEdit and would make every event look
    // like an edited one.
    const bool isNew = !m_eventToEdit;
    std::exception_ptr error;
    try {
        const EventDiary stored = storeForEntry(m_isDone, stamp);
        const QString remoteId = LocalDatabaseService::instance().resolveEventRemoteId(*stored.id);
        if (isNew) {
            // Has the same fields as the manual save's log entry, but with the source "ai", so the
            // two ways of creating an event can be told apart.
            QVariantMap created = parameters;
            created.insert(QStringLiteral("source"), QStringLiteral("ai"));
            AnalyticsService::instance().logEvent(QStringLiteral("diary_event_created"), created);
            AppReviewService::instance().incrementInsertedEventsCount();
            reviewCheckDue() = true;
        }
        // As in the study-plan flow, the files leave m_stagedFiles before the commit is awaited,
        // so a page destroyed meanwhile does not discard them.
        const QStringList staged = self ? std::exchange(self->m_stagedFiles, QStringList()) : QStringList();
        co_await commitStagedAttachments(self.data(), staged, remoteId);
        co_await applyLocalNotificationAfterSave(self.data(), *stored.id, stored);
        if (!self)
            co_return;
        setSaving(false);
        // Built after the self test because it reads the form. The notes and title in the prompt
        // are those held at this moment, after the attachments and the reminder are done.
        const AiChatArgs args{m_selectedSubjectId, generateAiPrompt(), QStringLiteral("create_learning_materials")};
        // With no opener registered, this step is skipped and the sheet closes as saved. With one,
        // the sheet stays open beneath the chat until the opener's task completes.
        if (aiChatOpenerSlot())
            co_await aiChatOpenerSlot()(self.data(), args);
        if (self)
            close(true);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        qDebug().noquote() << "Errore salvataggio evento:" << describe(error);
        // Releases the lock and keeps the sheet open. If the row was stored before the failure,
        // m_eventToEdit already points to it, so another attempt updates that row.
        if (self) {
            setSaving(false);
            AppToast::error(self.data(), texts().eventSavedError());
        }
    }
}

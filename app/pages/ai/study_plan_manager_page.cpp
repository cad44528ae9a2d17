/*
 * Runs a start sheet that collects the data for a new study plan, and a page that lists saved
 * plans as cards, deletes them and creates new ones. Creation is one coroutine chain: newPlan()
 * opens the sheet, its closing map becomes a StudyPlanInitResult, and createPlan() stores the
 * parent event, asks for options, then generates, previews and saves the sessions. The page draws
 * its cards from two maps keyed by the parent's remote id, which load() replaces together.
 * Coroutines hold a QPointer to their state because it may be destroyed while a dialog or sheet is
 * open.
 */
#include "pages/ai/study_plan_manager_page.h"

#include "classes/subject.h"
#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/kit/kit_format.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "pages/ai/study_plan_config_sheet.h"
#include "pages/ai/study_plan_flow.h"
#include "pages/ai/study_plan_preview_page.h"
#include "pages/diary/diary_page.h"
#include "platform/clock/clock.h"
#include "platform/cloud/cloud_types.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/database/subject_catalog_matcher.h"
#include "services/notification/notification_service.h"
#include "utils/qml_values.h"
#include "utils/ui/ui_texts.h"
#include "utils/localized_date_time_format.h"

#include <QDebug>

#include <algorithm>
#include <exception>

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

const QString kManagerScreen = QStringLiteral("study_plan_manager");

// The id a stored subject row is chosen by: its stable id, else its row id.
QString planSubjectRowId(const QVariantMap &row)
{
    const QVariant stable = row.value(QStringLiteral("stableId"));
    // A null, invalid or empty stable id falls through to the row id. A row with neither gives an
    // empty string, and subjectItems() leaves such a row out.
    if (!stable.isNull() && stable.isValid() && !stable.toString().isEmpty())
        return stable.toString();
    const QVariant id = row.value(QStringLiteral("id"));
    return id.isNull() || !id.isValid() ? QString() : id.toString();
}

// Reads the message by rethrowing, since an exception_ptr cannot be inspected directly. The
// pointer must not be null, because rethrowing a null one is undefined behaviour; both callers
// test it first.
QString planErrorText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString planDate(const QDateTime &date)
{
    return LocalizedDateTimeFormat::formatDate(texts(), QStringLiteral("yMMMd"), date.date());
}

// Takes the full-screen preset and squares its corners, as the page covers the window to its
// edges.
SheetOptions planPageOptions()
{
    SheetOptions options = SheetOptions::fullScreenPage();
    options.cornerRadius = 0;
    return options;
}

} // namespace

// ---- start sheet -------------------------------------------------------------------------------

StudyPlanInitSheetState::StudyPlanInitSheetState(QObject *parent) : QObject(parent) {}

void StudyPlanInitSheetState::start()
{
    // Adding days keeps the current time of day, and selectDate() carries that time over when
    // another day is picked.
    m_eventDate = Clock::instance().now().addDays(3);
    try {
        m_subjects = LocalDatabaseService::instance().getSubjects();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento materie:" << e.what();
        // With no rows, subjectItems() offers the default subjects, so a failed read still leaves
        // something to choose from.
        m_subjects.clear();
    }
    emit changed();
}

// Computed from the category on each read, so selectCategory() has only to emit changed() for the
// colour to follow.
QColor StudyPlanInitSheetState::accentColor() const
{
    return QColor::fromRgba(QRgb(EventDiary::getCategoryConfig(m_category).color));
}

QString StudyPlanInitSheetState::dateText() const
{
    return LocalizedDateTimeFormat::formatDate(texts(), QStringLiteral("yMMMMEEEEd"), m_eventDate.date());
}

// Builds the picker entries. The "value" of an entry is what selectSubject() stores, so it must
// stay the same from one call to the next.
QVariantList StudyPlanInitSheetState::subjectItems() const
{
    QVariantList out;
    if (!m_subjects.isEmpty()) {
        for (const QVariantMap &row : m_subjects) {
            const QString value = planSubjectRowId(row);
            if (value.isEmpty())
                continue;
            const QVariant color = row.value(QStringLiteral("color"));
            // Read as 64 bits because an opaque ARGB value exceeds a signed 32-bit int: 0xFF9E9E9E
            // is 4288585374. A colour that is missing or not an integer becomes that same grey.
            const QRgb argb = quillora::platform::isIntegerValue(color) ? QRgb(color.toLongLong()) : QRgb(0xFF9E9E9E);
            out << QVariantMap{{QStringLiteral("value"), value},
                {QStringLiteral("name"), localizedSubjectName(texts(), row.value(QStringLiteral("subject")).toString().trimmed(), value)},
                {QStringLiteral("color"), QColor::fromRgba(argb)}};
        }
        return out;
    }
    // The defaults stand in for an empty profile and are never mixed with stored rows. If rows
    // exist but none has an id, the list stays empty.
    for (const Subject &subject : Subject::getDefaultSubjects(&texts()))
        out << QVariantMap{{QStringLiteral("value"), subject.id}, {QStringLiteral("name"), subject.name},
            {QStringLiteral("color"), QColor::fromRgba(QRgb(subject.color))}};
    return out;
}

// Searches the same list the picker shows, so the index fits its entries. The result is -1 when
// nothing is chosen or when the chosen id is no longer listed.
int StudyPlanInitSheetState::subjectIndex() const
{
    if (!m_subjectId)
        return -1;
    const QVariantList items = subjectItems();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).toMap().value(QStringLiteral("value")).toString() == *m_subjectId)
            return i;
    return -1;
}

void StudyPlanInitSheetState::setNotes(const QString &notes)
{
    // The limit counts UTF-16 units, so an emoji outside the basic plane uses two of the 500.
    const QString limited = notes.left(kNotesMaxLength);
    // Compared after cutting: if 501 characters shorten to the 500 already held, nothing is stored
    // or signalled. This also stops a two-way binding from signalling in circles.
    if (limited == m_notes)
        return;
    m_notes = limited;
    emit changed();
}

void StudyPlanInitSheetState::selectCategory(const QString &category)
{
    // Other values are ignored, which keeps m_category to the two kinds of event that this sheet
    // can create.
    if (category != QLatin1String("test") && category != QLatin1String("homework"))
        return;
    m_category = category;
    emit changed();
}

void StudyPlanInitSheetState::selectSubject(const QString &value)
{
    m_subjectId = value;
    // A new choice removes the message left by an earlier failed Continue.
    m_subjectError.clear();
    emit changed();
}

void StudyPlanInitSheetState::setEventDate(const QDateTime &date)
{
    m_eventDate = date;
    emit changed();
}

// QML cannot await a task, so the handle is dropped here. The coroutine runs up to its first wait
// within this call and then finishes on its own.
void StudyPlanInitSheetState::pickDate()
{
    auto picking = selectDate();
}

QCoro::Task<void> StudyPlanInitSheetState::selectDate()
{
    QPointer<StudyPlanInitSheetState> self(this);
    const QDate today = Clock::instance().now().date();
    // The starting day must lie within the picker's range, today to 365 days ahead. A stored day
    // before today, for instance after midnight passes, is raised to today.
    const std::optional<QDate> day = co_await PickerDialogs::pickDate(
        std::clamp(m_eventDate.date(), today, today.addDays(365)), today, today.addDays(365), QString(), accentColor());
    // An empty result means no day was picked and leaves the date as it was. Otherwise only the
    // day changes: 18:20 stays 18:20.
    if (self && day)
        setEventDate(QDateTime(*day, m_eventDate.time()));
}

// Tries stored subjects by stable id first, so the profile's own name is used before
// Subject::getNameById() is asked.
QString StudyPlanInitSheetState::subjectNameOf(const QString &key) const
{
    for (const QVariantMap &row : m_subjects) {
        const QVariant stable = row.value(QStringLiteral("stableId"));
        if (!stable.isNull() && stable.toString() == key)
            return localizedSubjectName(texts(), row.value(QStringLiteral("subject")).toString().trimmed(), key).trimmed();
    }
    return Subject::getNameById(key, &texts()).trimmed();
}

// The subject is the one field that can block the sheet; notes may be empty and are trimmed here,
// not while the user types.
std::optional<StudyPlanInitResult> StudyPlanInitSheetState::result() const
{
    if (!m_subjectId || m_subjectId->isEmpty())
        return std::nullopt;
    return StudyPlanInitResult{*m_subjectId, subjectNameOf(*m_subjectId), m_eventDate, m_category, m_notes.trimmed()};
}

void StudyPlanInitSheetState::continueToPlan()
{
    // After a successful Continue, a second tap does nothing, so the caller receives one result.
    if (m_closed)
        return;
    const std::optional<StudyPlanInitResult> values = result();
    if (!values) {
        // The sheet stays open with the message under the subject, and m_closed is still false, so
        // the user can choose one and try again.
        m_subjectError = texts().studyPlanInitRequiredField();
        emit changed();
        return;
    }
    m_closed = true;
    // runNewPlanFlow() reads these same keys back. A key renamed on one side only would arrive
    // there as an empty value.
    emit closeRequested(QVariantMap{{QStringLiteral("subjectId"), values->subjectId},
        {QStringLiteral("subjectName"), values->subjectName}, {QStringLiteral("eventDate"), values->eventDate},
        {QStringLiteral("category"), values->category}, {QStringLiteral("description"), values->description}});
}

// ---- manager page ------------------------------------------------------------------------------

StudyPlanManagerPageState::StudyPlanManagerPageState(QObject *parent) : QObject(parent) {}

QCoro::Task<void> StudyPlanManagerPageState::show(QPointer<QObject>)
{
    co_await SheetHost::instance()->open(QUrl(kPageUrl), QVariantMap(), planPageOptions());
}

void StudyPlanManagerPageState::start()
{
    AnalyticsService::instance().logEvent(QStringLiteral("study_plan_viewed"), {{QStringLiteral("screen_name"), kManagerScreen}});
    load();
}

// Also called after a plan is deleted or saved. It emits changed() twice, first to show the
// loading state and then to show the outcome.
void StudyPlanManagerPageState::load()
{
    m_loading = true;
    emit changed();
    try {
        LocalDatabaseService &db = LocalDatabaseService::instance();
        QMap<QString, QList<EventDiary>> groups = db.getAllStudyPlanGroups();
        QMap<QString, EventDiary> parents;
        // A group whose parent event is not found still gets a card, with a default title and no
        // date.
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
            if (std::optional<EventDiary> parent = db.getEventByRemoteId(it.key()))
                parents.insert(it.key(), *parent);
        }
        // Both maps are replaced only after the reads have succeeded. If one throws, the previous
        // cards stay on screen, and sessions never pair with parents from another load.
        m_groups = std::move(groups);
        m_parents = std::move(parents);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento piani di studio:" << e.what();
    }
    // Reached after a failure too, since the handler above swallows it; otherwise the page would
    // stay in its loading state.
    m_loading = false;
    emit changed();
}

// Works out the cards anew on each read from the two maps and the clock, so a session can become
// overdue without a reload, once the property is read again.
QVariantList StudyPlanManagerPageState::plans() const
{
    const AppLocalizations &t = texts();
    // Overdue is judged by day: a session from this morning is not overdue tonight, while one from
    // yesterday evening is.
    const QDateTime todayStart = Clock::instance().now().date().startOfDay();
    QVariantList out;
    for (auto it = m_groups.cbegin(); it != m_groups.cend(); ++it) {
        const QList<EventDiary> &sessions = it.value();
        const auto parent = m_parents.constFind(it.key());
        const bool hasParent = parent != m_parents.constEnd();
        QString title = hasParent ? parent->title.value_or(QString()) : QString();
        if (title.isEmpty())
            title = t.studyPlanManagerDefaultEventTitle();

        QList<EventDiary> open;
        for (const EventDiary &s : sessions)
            if (!s.done)
                open << s;
        const int total = int(sessions.size());
        const int remaining = int(open.size());
        // The fraction is truncated, so 2 of 3 sessions done gives 66 and 100 is kept for a
        // finished plan. The zero test avoids dividing by an empty group.
        const int percent = total == 0 ? 0 : int(double(total - remaining) / total * 100);

        QString next;
        bool overdue = false;
        if (!open.isEmpty()) {
            // Sorts the local copy, leaving m_groups alone. The earliest open session comes first,
            // and sessions at the same moment keep their stored order.
            std::stable_sort(open.begin(), open.end(), [](const EventDiary &a, const EventDiary &b) { return a.date < b.date; });
            const EventDiary &first = open.first();
            QString sessionTitle = first.title.value_or(QString());
            if (sessionTitle.isEmpty())
                sessionTitle = t.studyPlanManagerDefaultSessionTitle();
            overdue = first.date < todayStart;
            next = overdue ? t.studyPlanManagerOverdueSession(sessionTitle, planDate(first.date))
                           : t.studyPlanManagerNextSession(sessionTitle, planDate(first.date));
        }
        out << QVariantMap{{QStringLiteral("key"), it.key()}, {QStringLiteral("title"), title},
            {QStringLiteral("dateText"), hasParent ? t.studyPlanManagerEventDateLabel(planDate(parent->date)) : QString()},
            {QStringLiteral("progressText"),
                remaining == 0 ? t.studyPlanManagerCompleted() : t.studyPlanManagerRemainingSessions(remaining, total)},
            {QStringLiteral("percentText"), QString::number(percent) + QLatin1Char('%')},
            {QStringLiteral("fraction"), total == 0 ? 0.0 : double(total - remaining) / total},
            {QStringLiteral("nextText"), next}, {QStringLiteral("overdue"), overdue}};
    }
    return out;
}

void StudyPlanManagerPageState::deletePlan(const QString &key)
{
    auto deleting = deletePlanOf(key);
}

// The key is taken by value because the coroutine outlives the call, and a reference to QML's
// argument would dangle after the first wait.
QCoro::Task<void> StudyPlanManagerPageState::deletePlanOf(QString key)
{
    QPointer<StudyPlanManagerPageState> self(this);
    const AppLocalizations &t = texts();
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(
        t.studyPlanManagerDeleteTitle(), t.studyPlanManagerDeleteMessage(), t.delete_(), t.cancel());
    // The answer is optional: both a refusal and a dialog closed without an answer stop here.
    if (confirmed != true)
        co_return;
    const QList<EventDiary> sessions = m_groups.value(key);
    std::exception_ptr error;
    try {
        // Notifications are cancelled while the session ids are still at hand. If a cancellation
        // throws, the rows below are not deleted and the plan stays listed.
        for (const EventDiary &s : sessions)
            if (s.id)
                co_await NotificationService::instance().cancelEventNotification(*s.id);
        LocalDatabaseService::instance().deleteStudyPlanSessions(key);
        AnalyticsService::instance().logEvent(QStringLiteral("study_plan_deleted"),
            {{QStringLiteral("screen_name"), kManagerScreen}, {QStringLiteral("sessions_count"), int(sessions.size())}});
    } catch (...) {
        // Stored and handled after the block, so a failed cancellation and a failed delete share
        // one path.
        error = std::current_exception();
    }
    if (error) {
        qDebug().noquote() << "Errore eliminazione piano:" << planErrorText(error);
        if (self)
            AppToast::error(self.data(), texts().studyPlanManagerDeleteError());
        co_return;
    }
    // The deletion is already done at this point; what follows only refreshes the screens, and
    // needs the page alive.
    if (!self)
        co_return;
    AppToast::success(this, texts().studyPlanManagerPlanDeletedToast());
    load();
    DiaryPage::reloadEvents();
}

void StudyPlanManagerPageState::newPlan()
{
    auto flowing = runNewPlanFlow();
}

QCoro::Task<void> StudyPlanManagerPageState::runNewPlanFlow()
{
    QPointer<StudyPlanManagerPageState> self(this);
    AnalyticsService::instance().logEvent(QStringLiteral("study_plan_new_clicked"), {{QStringLiteral("screen_name"), kManagerScreen}});
    SheetOptions options;
    options.fullHeight = true;
    const QVariant values = co_await SheetHost::instance()->open(QUrl(kInitSheetUrl), QVariantMap(), options);
    // A sheet closed without Continue gives no map, and the flow ends before anything is stored.
    if (!self || !values.isValid() || !values.canConvert<QVariantMap>())
        co_return;
    const QVariantMap map = qml_values::rowFrom(values);
    StudyPlanInitResult init{map.value(QStringLiteral("subjectId")).toString(), map.value(QStringLiteral("subjectName")).toString(),
        map.value(QStringLiteral("eventDate")).toDateTime(), map.value(QStringLiteral("category")).toString(),
        map.value(QStringLiteral("description")).toString()};
    if (init.subjectId.isEmpty() || !init.eventDate.isValid())
        co_return;
    co_await createPlan(init);
}

// Each step needs the one before it. The parent event goes in first because the sessions refer to
// its remote id, so it is already in the diary while the options and the preview are open.
QCoro::Task<void> StudyPlanManagerPageState::createPlan(StudyPlanInitResult init)
{
    QPointer<StudyPlanManagerPageState> self(this);
    const QColor accent = QColor::fromRgba(QRgb(EventDiary::getCategoryConfig(init.category).color));
    // One timestamp serves both fields, so a new event starts with equal creation and update
    // times.
    const CloudTimestamp now = CloudTimestamp::fromMillisecondsSinceEpoch(Clock::instance().nowMs());

    EventDiary parent;
    parent.category = init.category;
    parent.title = texts().studyPlanManagerTestOf(init.subjectName);
    parent.notes = init.description;
    parent.date = init.eventDate;
    parent.subjectId = init.subjectId;
    parent.createdAt = now;
    parent.updatedAt = now;
    parent.duration = 60;
    QString parentRemoteId;
    try {
        // The new row id is kept in the parent because updateEvent() further down receives a copy
        // of this object.
        parent.id = QString::number(LocalDatabaseService::instance().insertEvent(parent));
        // Sessions point at the parent by its remote id, which is what the cloud knows it by.
        parentRemoteId = LocalDatabaseService::instance().resolveEventRemoteId(*parent.id);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore creazione evento collegato:" << e.what();
        if (self)
            AppToast::error(self.data(), texts().studyPlanManagerCreateEventError());
        co_return;
    }
    // Shows the parent event in the diary now, whatever the user decides in the next steps.
    DiaryPage::reloadEvents();

    const std::optional<StudyPlanOptions> options = co_await StudyPlanConfigSheet::show(init.eventDate, init.description, accent);
    if (!self || !options)
        co_return;
    // The options sheet can edit the notes, so changed text is written back to the parent. Empty
    // text leaves the stored notes alone.
    if (!options->descrizione.isEmpty() && options->descrizione != init.description) {
        try {
            EventDiary updated = parent;
            updated.notes = options->descrizione;
            LocalDatabaseService::instance().updateEvent(updated);
        } catch (const std::exception &e) {
            // Only logged: the plan can still be generated, because the request below takes the
            // text from the options.
            qDebug().noquote() << "Errore aggiornamento note:" << e.what();
        }
    }

    StudyPlanRequest request;
    request.title = init.subjectName;
    request.category = init.category;
    request.date = init.eventDate;
    request.descrizione = options->descrizione;
    request.livelloAnsia = options->livelloAnsia;
    request.difficolta = options->difficolta;
    request.saltaWeekend = options->saltaWeekend;
    request.includiOggi = options->includiOggi;
    request.schoolLevel = SchoolLevel::other;

    std::exception_ptr error;
    try {
        const QList<StudyPlanSession> sessions = co_await StudyPlanFlow::generateWithLoadingPage(self.data(), request, accent);
        if (!self)
            co_return;
        // An empty plan is reported here, so the preview does not open with nothing in it.
        if (sessions.isEmpty()) {
            AppToast::error(this, texts().studyPlanManagerNoSessionsGenerated());
            co_return;
        }
        AnalyticsService::instance().logEvent(QStringLiteral("study_plan_generated"),
            {{QStringLiteral("screen_name"), kManagerScreen}, {QStringLiteral("subject_name"), init.subjectName},
                {QStringLiteral("sessions_count"), int(sessions.size())}});
        const StudyPlanPreviewInput preview{
            sessions, parentRemoteId, init.subjectName, init.subjectId, accent, init.eventDate, options->descrizione};
        const std::optional<QList<EventDiary>> events = co_await StudyPlanPreviewPage::show(preview);
        // The preview has three outcomes: no value means it was cancelled and this page stays
        // open, an empty list means it was confirmed with no sessions left, and a filled list is
        // saved.
        if (!self || !events)
            co_return;
        if (events->isEmpty()) {
            close();
            co_return;
        }
        co_await StudyPlanFlow::saveSessions(*events);
        // Logged before the page is tested, because the save has happened even if the page is gone
        // by now. It uses only values held by the coroutine.
        AnalyticsService::instance().logEvent(QStringLiteral("study_plan_saved"),
            {{QStringLiteral("screen_name"), kManagerScreen}, {QStringLiteral("subject_name"), init.subjectName},
                {QStringLiteral("sessions_count"), int(events->size())}});
        if (!self)
            co_return;
        AppToast::success(this, texts().studyPlanManagerPlanSavedSuccess());
        load();
        DiaryPage::reloadEvents();
        close();
    } catch (...) {
        // Catches failures from generating, previewing and saving alike, so they share one
        // analytics event and one message.
        error = std::current_exception();
    }
    if (error) {
        const QString text = planErrorText(error);
        qDebug().noquote() << "Errore generazione piano:" << text;
        AnalyticsService::instance().logEvent(QStringLiteral("study_plan_generate_failed"),
            {{QStringLiteral("screen_name"), kManagerScreen}, {QStringLiteral("subject_name"), init.subjectName},
                {QStringLiteral("error_code"), text}});
        if (self)
            AppToast::error(self.data(), texts().studyPlanManagerGenericError());
    }
}

void StudyPlanManagerPageState::close()
{
    if (m_closed)
        return;
    // Set before the signal, so a handler that calls close() again returns at the test above.
    m_closed = true;
    emit closeRequested(true);
}

/*
 * Holds one diary day: its events as card rows, the week strip around it, and the actions on a
 * card. Requests to load set flags through scheduleLoad(), and a single queued run, or loadNow(),
 * hands them to runLoad(), which reads the database and refills the card and week models. Card
 * actions look the event up by id, work on a copy in a coroutine and then reload. Those coroutines
 * may outlive the page, so members are used after a wait only through a checked QPointer. start()
 * connects the reload signals; before it, a date change only moves the strip.
 */
#include "pages/diary/day_diary_state.h"

#include "utils/shown_state.h"
#include "utils/ui/ui_texts.h"

#include "app_localizations.h"
#include "components/dialogs/custom_dialog.h"
#include "components/diary/event_card.h"
#include "components/kit/kit_format.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "redux/app_flags.h"
#include "pages/diary/add_event_page.h"
#include "pages/diary/diary_page.h"
#include "pages/diary/event_attachment_actions.h"
#include "platform/clock/clock.h"
#include "utils/day_watcher.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/notification/notification_service.h"
#include "utils/localized_date_time_format.h"

#include <QDebug>
#include <QLocale>
#include <QTimer>

#include <exception>

using quillora::platform::Clock;

namespace {

// One opener shared by all day pages. Being a local static, it is built on first use, so it can be
// set before a page exists; until then it is empty and tests false.
DayDiaryState::EventAction &tutorSlot()
{
    static DayDiaryState::EventAction opener;
    return opener;
}

using ui_texts::texts;

QString localeTag()
{
    return L10n::instance()->localeCode();
}

// Flattens a cell into plain values for QML. Upper-casing goes through QLocale so that it follows
// the rules of the app's language rather than the system's.
QVariantMap cellMap(const WeekStripLayout::Cell &cell)
{
    QVariantList dots;
    for (const CalendarDot &dot : cell.dots)
        dots << QVariantMap{{QStringLiteral("color"), dot.color}, {QStringLiteral("ring"), dot.ring}};
    const QString tag = localeTag();
    return {
        {QStringLiteral("iso"), cell.date.toString(Qt::ISODate)},
        {QStringLiteral("day"), kit_format::formatNumber(tag, cell.date.day())},
        {QStringLiteral("weekday"), QLocale(tag).toUpper(LocalizedDateTimeFormat::formatDate(tag, QStringLiteral("EEE"), cell.date))},
        // For rows too narrow for the abbreviated names (Arabic has no abbreviations): the short
        // names, and the narrow ones (a letter) where even those do not fit.
        {QStringLiteral("weekdayShort"), QLocale(tag).toUpper(LocalizedDateTimeFormat::formatDate(tag, QStringLiteral("EEEEEE"), cell.date))},
        {QStringLiteral("weekdayNarrow"), QLocale(tag).toUpper(LocalizedDateTimeFormat::formatDate(tag, QStringLiteral("EEEEE"), cell.date))},
        {QStringLiteral("selected"), cell.selected},
        {QStringLiteral("today"), cell.today},
        {QStringLiteral("allDone"), cell.allDone},
        {QStringLiteral("dots"), dots},
        {QStringLiteral("borderColor"), cell.borderColor},
        {QStringLiteral("borderWidth"), cell.borderWidth},
        {QStringLiteral("fillColor"), cell.fillColor},
        {QStringLiteral("numberColor"), cell.numberColor},
        {QStringLiteral("labelColor"), cell.labelColor},
    };
}

// Handles its own failures, so a problem with the notifications does not turn a completed toggle
// or delete into a failed one. It uses no page state and can finish after the page has gone.
QCoro::Task<void> refreshDailyCheck()
{
    try {
        co_await NotificationService::instance().refreshDailyHomeworkCheckNotifications();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore aggiornamento controllo compiti:" << e.what();
    }
}

} // namespace

DayDiaryState::DayDiaryState(QObject *parent) : QObject(parent), m_date(Clock::instance().now().date())
{
    // A new date moves the "today" marks: the header's, "Back to today" and the strip's.
    connect(&DayWatcher::instance(), &DayWatcher::dateChanged, this, [this] {
        emit dateChanged();
        showWeek();
    });
    // Shows the dates of the current week at once; the dots come with the first load.
    showWeek();
}

void DayDiaryState::setDate(const QDate &date)
{
    if (!date.isValid() || date == m_date)
        return;
    // Must be compared before m_date is overwritten. From Sunday 16 to Monday 17 March 2025 the
    // week start moves from the 10th to the 17th and the week is loaded again; from the 14th to
    // the 16th it is not.
    const bool weekChanged = diary_calendar::weekStart(date) != diary_calendar::weekStart(m_date);
    m_date = date;
    emit dateChanged();
    // Moves the strip's marks straight away. After a change of week the old week's events are
    // still held here, and the queued load replaces them.
    showWeek();
    if (m_started)
        scheduleLoad(weekChanged);
}

bool DayDiaryState::isToday() const
{
    return m_date == Clock::instance().now().date();
}

QString DayDiaryState::monthTitle() const
{
    const QString month = LocalizedDateTimeFormat::formatDate(localeTag(), QStringLiteral("MMMM"), m_date);
    // Some languages write month names in lower case, so the first letter is raised for the title:
    // Italian "marzo" becomes "Marzo". The rest of the name is left as it is.
    return month.isEmpty() ? month : QLocale(localeTag()).toUpper(month.left(1)) + month.mid(1);
}

QString DayDiaryState::dayNumber() const
{
    return LocalizedDateTimeFormat::formatDate(localeTag(), QStringLiteral("d"), m_date);
}

QString DayDiaryState::weekdayName() const
{
    return LocalizedDateTimeFormat::formatDate(localeTag(), QStringLiteral("EEEE"), m_date);
}

QVariantList DayDiaryState::cards() const
{
    // The key joins the load counter and the language, for example "3|it". Cards are rebuilt only
    // when one of them differs, so code that changes m_events or m_subjects must also raise
    // m_loadRevision, or the old cards are returned.
    const QString key = QStringLiteral("%1|%2").arg(m_loadRevision).arg(localeTag());
    if (key != m_cardsKey) {
        m_cards.clear();
        for (const EventDiary &event : m_events)
            m_cards << EventCard::cardData(event, m_subjects, texts());
        m_cardsKey = key;
    }
    return m_cards;
}

QVariantList DayDiaryState::weekCellsAt(int offset) const
{
    QVariantList out;
    // Only the day's own week is loaded; other weeks show their dates without dots.
    const EventsByDay events = offset == 0 ? m_weekEvents : EventsByDay();
    for (const WeekStripLayout::Cell &cell :
        WeekStripLayout::cells(m_date, offset, Clock::instance().now().date(), events, m_subjects.colorById))
        out << cellMap(cell);
    return out;
}

QVariantMap DayDiaryState::weekCellMetrics(qreal rowWidth) const
{
    const qreal size = WeekStripLayout::cellSize(rowWidth);
    return {{QStringLiteral("cellSize"), size}, {QStringLiteral("numberSize"), WeekStripLayout::dayNumberSize(size)},
        {QStringLiteral("labelSize"), WeekStripLayout::weekdayLabelSize(size)}};
}

bool DayDiaryState::showsTutorColumn()
{
    // Both flags must be off: either restricted mode or an offline start hides the column.
    return !AppFlags::restrictedMode && !AppFlags::startedOffline;
}

void DayDiaryState::start()
{
    if (m_started)
        return;
    m_started = true;
    // A reload of the same day keeps its cards on screen: no spinner over them.
    connect(DiaryPage::notifier(), &DiaryPage::reloadRequested, this, [this] { scheduleLoad(true, false); });
    // Events changed here or pulled from the cloud show at once (a new subject colour too).
    StoreChanges::followActive(this, {"subjects"}, [this] { loadSubjects(); });
    // The cards stay on screen while they reload.
    StoreChanges::followActive(this, {"diary", "subjects"}, [this] { scheduleLoad(true, false); });
    loadSubjects();
    scheduleLoad(true);
}

void DayDiaryState::loadSubjects()
{
    try {
        m_subjects = buildSubjectDisplayMaps(LocalDatabaseService::instance().getSubjects());
        // Raised only after a successful read; a failed one keeps the old subjects and the cards
        // built from them.
        ++m_loadRevision;
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento materie:" << e.what();
    }
}

void DayDiaryState::scheduleLoad(bool withWeek, bool showLoading)
{
    // Requests add up: a day-only request after one with the week must not cancel the week. Calls
    // with true and then false in the same turn end in one run that loads both.
    m_pendingWeek = m_pendingWeek || withWeek;
    m_loadDue = true;
    // Announces only the step from idle to loading; repeated requests stay quiet, and so does the
    // first load, as m_loading begins true.
    if (showLoading && !m_loading) {
        m_loading = true;
        emit eventsChanged();
    }
    // One queued run serves every request made before it runs, with the day as it is then. A
    // queued run dropped for each newer request never ran while sync wrote on every turn.
    if (m_loadQueued)
        return;
    m_loadQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the load, so a request made while it runs can queue another timer. If
        // loadNow() has already done the work, m_loadDue is false and this turn does nothing.
        m_loadQueued = false;
        if (m_loadDue)
            runLoad(m_pendingWeek);
    });
}

void DayDiaryState::loadNow()
{
    // A timer may still be waiting from scheduleLoad(); runLoad() clears m_loadDue, so that timer
    // finds nothing left to do.
    runLoad(m_pendingWeek);
}

void DayDiaryState::runLoad(bool withWeek)
{
    // Both flags go down before the database is read, so a request arriving during the load counts
    // as a new one. The week choice was passed by value and is not lost.
    m_loadDue = false;
    m_pendingWeek = false;
    // The cards and the week strip's days keep their rows (see RecordListModel).
    const ShownState shownCards(this, &DayDiaryState::eventsChanged);
    LocalDatabaseService &db = LocalDatabaseService::instance();
    try {
        m_events = db.getEventsByDate(QDateTime(m_date, QTime(0, 0)));
        ++m_loadRevision;
    } catch (const std::exception &e) {
        // The events of the last good read stay, and the code below still ends the loading state.
        qDebug().noquote() << "Errore caricamento eventi:" << e.what();
    }
    m_loading = false;
    // The rows are replaced before eventsChanged goes out, so a view that reacts to the signal
    // already finds the new cards.
    m_cardModel.setRows(cards());
    if (shownCards.changed())
        emit eventsChanged();
    if (!withWeek)
        return;
    const QDate monday = diary_calendar::weekStart(m_date);
    try {
        const QDateTime from(monday, QTime(0, 0));
        // For Friday 14 March 2025 the range runs from Monday the 10th at 00:00 to Sunday the 16th
        // at 23:59:59.999.
        const QDateTime to = QDateTime(monday.addDays(7), QTime(0, 0)).addMSecs(-1);
        m_weekEvents = diary_calendar::groupByDay(db.getEventsByDateRange(from, to));
        ++m_loadRevision;
        showWeek();
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento settimana:" << e.what();
    }
}

void DayDiaryState::showWeek()
{
    m_weekModel.setRows(weekCellsAt(0));
}

std::optional<EventDiary> DayDiaryState::eventWithId(const QString &id) const
{
    // An empty id never names an event, and an event without an id cannot match a text, so neither
    // can be opened from a card.
    if (id.isEmpty())
        return std::nullopt;
    for (const EventDiary &event : m_events)
        if (event.id == id)
            return event;
    return std::nullopt;
}

void DayDiaryState::edit(const QString &id)
{
    // The event is copied into the coroutine, so a reload that replaces m_events meanwhile does
    // not affect it.
    if (const auto event = eventWithId(id))
        auto editing = editEvent(*event);
}

QCoro::Task<void> DayDiaryState::editEvent(EventDiary event)
{
    QPointer<DayDiaryState> self(this);
    const std::optional<bool> saved = co_await AddEventPage::showAsBottomSheet(this, event.date, event);
    // Both a sheet closed without an answer and one that answers false leave the diary as it is.
    if (saved != true)
        co_return;
    if (self) {
        // Scheduling sets the due flag and loadNow() uses it up at once, so the day is fresh
        // without waiting for the event loop. The week's dots follow from the reload signal below.
        self->scheduleLoad(false);
        self->loadNow();
    }
    // Sent even if this page has gone, because the change concerns the other started day pages
    // too.
    DiaryPage::reloadEvents();
}

void DayDiaryState::toggleDone(const QString &id)
{
    if (const auto event = eventWithId(id))
        auto toggling = toggleEventDone(*event);
}

QCoro::Task<void> DayDiaryState::toggleEventDone(EventDiary event)
{
    QPointer<DayDiaryState> self(this);
    try {
        // The card may show an older copy (another device changed the event since): the stored
        // row as it is now takes the new flag, so nothing else of it goes back to what the card
        // showed. An event deleted meanwhile stays deleted.
        LocalDatabaseService &db = LocalDatabaseService::instance();
        const std::optional<EventDiary> stored = db.getEvent(event.id.value_or(QString()));
        // The card belongs to an event that is no longer stored; the reload takes it, and its dot,
        // off the screen.
        if (!stored) {
            scheduleLoad(true);
            loadNow();
            co_return;
        }
        EventDiary::Changes changes;
        // The new flag is the opposite of what the card showed, not of what is stored. If the card
        // shows an open task that another device has already completed, the tap leaves it
        // completed.
        changes.done = !event.done;
        db.updateEvent(stored->copyWith(changes));
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore aggiornamento evento:" << e.what();
        co_return;
    }
    // Nothing above suspends the coroutine, so the page can be used directly here. A co_await
    // added before this point would need a check of self first.
    scheduleLoad(true);
    loadNow();
    if (event.category == QLatin1String("homework"))
        co_await refreshDailyCheck();
}

void DayDiaryState::requestDelete(const QString &id)
{
    if (const auto event = eventWithId(id))
        auto deleting = showDeleteConfirmation(*event);
}

QCoro::Task<void> DayDiaryState::showDeleteConfirmation(EventDiary event)
{
    QPointer<DayDiaryState> self(this);
    const AppLocalizations &texts = ui_texts::texts();
    QString name = event.title.value_or(QString()).trimmed();
    // A title that is missing or holds only spaces would leave a gap in the question, so the
    // default title stands in.
    if (name.isEmpty())
        name = texts.eventDefaultTitle();
    const std::optional<bool> confirmed = co_await CustomDialog::showConfirmDialog(
        texts.deleteEventTitle(), texts.deleteEventMessage(name), texts.delete_(), texts.cancel());
    // Only a clear yes goes on; a dialog closed without an answer counts as no. The page may also
    // have gone while the dialog was open.
    if (confirmed != true || !self)
        co_return;
    co_await deleteEvent(event);
}

QCoro::Task<void> DayDiaryState::deleteEvent(EventDiary event)
{
    QPointer<DayDiaryState> self(this);
    const QString eventId = event.id.value_or(QString());
    QString remoteId;
    try {
        // Read while the event is still stored, since the file removal below needs this id after
        // the row is deleted. If either call throws, files and notification are left alone.
        remoteId = LocalDatabaseService::instance().resolveEventRemoteId(eventId);
        LocalDatabaseService::instance().deleteEvent(eventId);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore eliminazione evento:" << e.what();
        co_return;
    }
    // The event's files go with it, the same way the sheet's delete removes them; the row went
    // first, so an interruption never leaves a live event without its files.
    std::exception_ptr error;
    // Each cleanup step catches its own error, so a failed file removal does not keep the
    // notification alive. If both fail, the later error is the one logged.
    try {
        co_await EventAttachmentActions::instance().removeAllForEvent(remoteId);
    } catch (...) {
        error = std::current_exception();
    }
    try {
        co_await NotificationService::instance().cancelEventNotification(eventId);
    } catch (...) {
        error = std::current_exception();
    }
    if (error) {
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            qDebug().noquote() << "Errore eliminazione evento:" << e.what();
        }
    }
    if (self) {
        // Loads the week as well, because the strip may have to lose a dot.
        self->scheduleLoad(true);
        self->loadNow();
    }
    if (event.category == QLatin1String("homework"))
        co_await refreshDailyCheck();
}

void DayDiaryState::openTutor(const QString &id)
{
    const auto event = eventWithId(id);
    if (!event || !tutorSlot())
        return;
    // The page and the event are parameters, not captures: a coroutine keeps its parameters in its
    // own frame, while captures would vanish with this temporary lambda at the end of the
    // statement.
    auto opening = [](QPointer<DayDiaryState> self, EventDiary event) -> QCoro::Task<void> {
        co_await tutorSlot()(self.data(), event);
        if (self) {
            self->scheduleLoad(true);
            self->loadNow();
        }
    }(this, *event);
}

void DayDiaryState::setTutorPage(EventAction opener)
{
    // Applies to all day pages at once; an empty function makes openTutor() do nothing.
    tutorSlot() = std::move(opener);
}

void DayDiaryState::openMonth()
{
    auto opening = openMonthPage();
}

QCoro::Task<void> DayDiaryState::openMonthPage()
{
    QPointer<DayDiaryState> self(this);
    SheetOptions options;
    options.fullHeight = true;
    options.dismissible = false;
    options.cornerRadius = 0;
    QVariantMap properties;
    // Handed over as ISO text, the form the month page's initialDate property parses.
    properties.insert(QStringLiteral("initialDate"), m_date.toString(Qt::ISODate));
    co_await SheetHost::instance()->open(QUrl(QStringLiteral("qrc:/Quillora/pages/diary/CalendarMonthPage.qml")), properties, options);
    if (self) {
        // Only the day is read again here; an event saved on the month page has already asked for
        // the week through DiaryPage::reloadEvents().
        self->scheduleLoad(false);
        self->loadNow();
    }
}

/*
 * Keeps the state behind a month grid and the selected day's event list, and feeds both to QML
 * through two row models. A load reads the month from the local database, groups the events by
 * day, sorts each day and refills the models. Month changes, store changes and saved sheets take a
 * new number from m_generation, and a run whose number is no longer current does nothing.
 * gridChanged is wired to showCells(), so whatever the grid reads must be set before that signal.
 * start() runs once for the subjects and the first load; setInitialDate() works only before it.
 */
#include "pages/diary/calendar_month_page.h"

#include "utils/shown_state.h"
#include "utils/ui/ui_texts.h"

#include "app_localizations.h"
#include "components/diary/event_card.h"
#include "components/kit/kit_format.h"
#include "l10n_qml.h"
#include "pages/diary/add_event_page.h"
#include "pages/diary/diary_page.h"
#include "platform/clock/clock.h"
#include "utils/day_watcher.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "utils/localized_date_time_format.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <exception>

using quillora::platform::Clock;

namespace {

using ui_texts::texts;

// Keeps m_currentMonth on the first day of its month: 2025-03-14 gives 2025-03-01. Stepping by
// months from day 1 never has to shorten a date, as 31 March minus one month would.
QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

} // namespace

CalendarMonthPageState::CalendarMonthPageState(QObject *parent)
    : QObject(parent), m_currentMonth(firstOfMonth(Clock::instance().now().date())),
      m_selectedDate(Clock::instance().now().date())
{
    // A new date moves the grid's "today" mark.
    connect(&DayWatcher::instance(), &DayWatcher::dateChanged, this, &CalendarMonthPageState::gridChanged);
    // Wired here so that each gridChanged, whether from a new date, a selection or a month change,
    // rebuilds the cell model before the emit returns.
    connect(this, &CalendarMonthPageState::gridChanged, this, &CalendarMonthPageState::showCells);
}

void CalendarMonthPageState::setInitialDate(const QDate &date)
{
    // Once start() has run, a later write from QML cannot move the page off the chosen day. Text
    // that is no ISO date arrives as an invalid date and is dropped as well.
    if (m_started || !date.isValid())
        return;
    m_selectedDate = date;
    m_currentMonth = firstOfMonth(date);
    emit selectionChanged();
    emit monthChanged();
    emit gridChanged();
}

QString CalendarMonthPageState::monthTitle() const
{
    return LocalizedDateTimeFormat::formatDate(L10n::instance()->localeCode(), QStringLiteral("yMMMM"), m_currentMonth);
}

QString CalendarMonthPageState::selectedDateTitle() const
{
    return LocalizedDateTimeFormat::formatDate(L10n::instance()->localeCode(), QStringLiteral("MMMEEEEd"), m_selectedDate);
}

QStringList CalendarMonthPageState::weekdayLetters() const
{
    const AppLocalizations &texts = ui_texts::texts();
    return {texts.weekdayShortMonday(), texts.weekdayShortTuesday(), texts.weekdayShortWednesday(),
        texts.weekdayShortThursday(), texts.weekdayShortFriday(), texts.weekdayShortSaturday(), texts.weekdayShortSunday()};
}

QVariantList CalendarMonthPageState::cells() const
{
    QVariantList out;
    const QString tag = L10n::instance()->localeCode();
    const QDate today = Clock::instance().now().date();
    for (const MonthCalendarGrid::Cell &cell :
        MonthCalendarGrid::cells(m_currentMonth, m_selectedDate, today, m_eventsByDay, m_subjects.colorById)) {
        QVariantList dots;
        for (const QColor &color : cell.dots)
            dots << color;
        // The ISO date is the row key of the cell model, so it stays independent of the language,
        // while the day number is formatted for the app's locale.
        out << QVariantMap{{QStringLiteral("iso"), cell.date.toString(Qt::ISODate)}, {QStringLiteral("day"), kit_format::formatNumber(tag, cell.date.day())},
            {QStringLiteral("inMonth"), cell.inMonth}, {QStringLiteral("selected"), cell.selected},
            {QStringLiteral("today"), cell.today}, {QStringLiteral("dots"), dots}};
    }
    return out;
}

QVariantList CalendarMonthPageState::dayItems() const
{
    QVariantList out;
    for (const EventDiary &event : m_selectedDayEvents)
        out << EventCard::calendarItemData(event, m_subjects, texts());
    return out;
}

void CalendarMonthPageState::showCells()
{
    m_cells.setRows(cells());
}

void CalendarMonthPageState::showDayItems()
{
    m_dayItems.setRows(dayItems());
}

void CalendarMonthPageState::start()
{
    if (m_started)
        return;
    m_started = true;
    // Subjects come before the month load, because the dots and the day's items look up
    // m_subjects.
    loadSubjects();
    // Events and subjects changed here or pulled from the cloud show at once.
    // The month stays on screen while it reloads.
    StoreChanges::followActive(this, {"diary", "subjects"}, [this] {
        // This reload leaves the loading flag alone but still takes a new number: a load queued
        // earlier is dropped, and this run lowers the flag in its place.
        loadSubjects();
        const int generation = ++m_generation;
        QTimer::singleShot(0, this, [this, generation] { runMonthLoad(generation); });
    });
    loadMonth();
}

void CalendarMonthPageState::loadSubjects()
{
    // When the read fails, m_subjects keeps what the last good read gave.
    try {
        m_subjects = buildSubjectDisplayMaps(LocalDatabaseService::instance().getSubjects());
    } catch (const std::exception &e) {
        qDebug().noquote() << "Errore caricamento materie:" << e.what();
    }
}

void CalendarMonthPageState::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

int CalendarMonthPageState::loadMonth()
{
    const int generation = ++m_generation;
    setLoading(true);
    // The database read is synchronous, so it waits for the event loop. Three quick arrow taps
    // queue three timers, and only the third still carries the current number.
    QTimer::singleShot(0, this, [this, generation] { runMonthLoad(generation); });
    return generation;
}

void CalendarMonthPageState::runMonthLoad(int generation)
{
    // An arrow tapped meanwhile asked for another month: this result would show the wrong one.
    if (generation != m_generation)
        return;
    const QDate month = m_currentMonth;
    // The grid's cells and the day's list keep their rows (see RecordListModel); the day's title is
    // announced only when what it shows changes (see ShownState).
    const ShownState shownDay(this, &CalendarMonthPageState::selectionChanged);
    EventsByDay grouped;
    try {
        const QDateTime from(month, QTime(0, 0));
        // The range stops one millisecond before the next month: for March 2025 it runs from 1
        // March 00:00 to 31 March 23:59:59.999.
        const QDateTime to = QDateTime(month.addMonths(1), QTime(0, 0)).addMSecs(-1);
        grouped = diary_calendar::groupByDay(LocalDatabaseService::instance().getEventsByDateRange(from, to));
    } catch (const std::exception &e) {
        // The events already shown stay as they are, but the loading flag must still come down or
        // the page would look busy until the next load.
        qDebug().noquote() << "Errore caricamento mese:" << e.what();
        setLoading(false);
        return;
    }
    for (auto it = grouped.begin(); it != grouped.end(); ++it)
        *it = MonthCalendarGrid::sortedByReminder(*it);
    m_eventsByDay = grouped;
    // This list is a copy from the map, so each load has to renew it. A day without events gives
    // an empty list.
    m_selectedDayEvents = m_eventsByDay.value(m_selectedDate);
    showDayItems();
    showCells();
    setLoading(false);
    if (shownDay.changed())
        emit selectionChanged();
}

void CalendarMonthPageState::selectDate(const QDate &date)
{
    if (!date.isValid())
        return;
    m_selectedDate = date;
    // Days outside the shown month are not in the map; their list is empty until the load that
    // showMonthOf() starts fills it.
    m_selectedDayEvents = m_eventsByDay.value(date);
    showDayItems();
    emit selectionChanged();
    emit gridChanged();
    // The year counts too, since March 2025 and March 2026 share a month number.
    if (date.month() != m_currentMonth.month() || date.year() != m_currentMonth.year())
        showMonthOf(date);
}

void CalendarMonthPageState::showMonthOf(const QDate &date)
{
    m_currentMonth = firstOfMonth(date);
    // The grid of the new month shows no dots of the old one while it loads.
    m_eventsByDay.clear();
    emit monthChanged();
    emit gridChanged();
    loadMonth();
}

void CalendarMonthPageState::previousMonth()
{
    showMonthOf(m_currentMonth.addMonths(-1));
}

void CalendarMonthPageState::nextMonth()
{
    showMonthOf(m_currentMonth.addMonths(1));
}

void CalendarMonthPageState::addEvent()
{
    // The coroutine starts at once and carries on after its Task goes out of scope; dropping the
    // Task does not cancel it.
    auto adding = addEventOnSelectedDay();
}

QCoro::Task<void> CalendarMonthPageState::addEventOnSelectedDay()
{
    // The page can be destroyed while the sheet is open, so it is checked again after the wait.
    QPointer<CalendarMonthPageState> self(this);
    const std::optional<bool> saved = co_await AddEventPage::showAsBottomSheet(this, QDateTime(m_selectedDate, QTime(0, 0)));
    if (self)
        co_await self->reloadAfterSheet(saved == true);
}

void CalendarMonthPageState::editItem(const QString &id)
{
    if (id.isEmpty())
        return;
    for (const EventDiary &event : m_selectedDayEvents) {
        if (event.id == id) {
            auto editing = editEvent(event);
            return;
        }
    }
}

// Takes the event by value: a reload may replace m_selectedDayEvents while the sheet is open, and
// a reference into it would dangle.
QCoro::Task<void> CalendarMonthPageState::editEvent(EventDiary event)
{
    QPointer<CalendarMonthPageState> self(this);
    const std::optional<bool> saved = co_await AddEventPage::showAsBottomSheet(this, event.date, event);
    if (self)
        co_await self->reloadAfterSheet(saved == true);
}

QCoro::Task<void> CalendarMonthPageState::reloadAfterSheet(bool saved)
{
    if (!saved)
        co_return;
    // Running the number just issued loads the month right away instead of on the next turn of the
    // event loop, so this page is current before the day pages are told to reload.
    runMonthLoad(loadMonth());
    DiaryPage::reloadEvents();
}

/*
 * Runs the timetable tab: one object tracks the active timetable, the chosen day and the week
 * layout, and two view models turn stored lessons into ready-made row maps for QML. Store notices
 * first renew the active timetable and then raise the reload counter. The view models get their
 * inputs through setters and build rows only when load() is called. Before a lesson sheet opens,
 * the active timetable is read again, and a sheet that answers true causes a reload. Exceptions
 * from store reads are caught here and logged, so the page goes on with what it has.
 */
#include "pages/schedule/schedule_page_state.h"

#include "utils/ui/ui_texts.h"

#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "services/analytics/analytics_service.h"
#include "services/database/local_database_service.h"
#include "services/database/store_changes.h"
#include "services/database/subject_catalog_matcher.h"
#include "utils/localized_date_time_format.h"
#include "utils/qml_values.h"
#include "utils/shown_state.h"

#include <QColor>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSchedule, "quillora.schedule")

using quillora::platform::Clock;

namespace {

// Holds the page state built last. The QPointer does not own it and turns null by itself if the
// object is destroyed.
QPointer<SchedulePageState> &currentSlot()
{
    static QPointer<SchedulePageState> state;
    return state;
}

using ui_texts::texts;

constexpr quint32 kNoSubjectGrey = 0xFF9E9E9E;

// Reads every subject row once per load, keyed by id, so naming and colouring a cell needs no
// further query.
QHash<qint64, QVariantMap> subjectLookup()
{
    QHash<qint64, QVariantMap> lookup;
    for (const QVariantMap &row : LocalDatabaseService::instance().getSubjects())
        lookup.insert(row.value(QStringLiteral("id")).toLongLong(), row);
    return lookup;
}

// The subject's shown name: "No subject" without one (the day view only; the week view has just
// "Unknown subject"), "Unknown subject" for a deleted one, else its name in the app language.
QString subjectName(const QHash<qint64, QVariantMap> &subjects, const TimetableHour &cell, bool withNoSubject)
{
    if (!cell.subjectId)
        return withNoSubject ? texts().scheduleNoSubject() : texts().scheduleUnknownSubject();
    const auto it = subjects.constFind(*cell.subjectId);
    if (it == subjects.cend())
        return texts().scheduleUnknownSubject();
    // A null stable id is handed over as nullopt, not as an empty string, so that "has none" stays
    // distinct.
    const QVariant stable = it->value(QStringLiteral("stableId"));
    return localizedSubjectName(texts(), it->value(QStringLiteral("subject")).toString(),
        stable.isNull() ? std::nullopt : std::optional<QString>(stable.toString()));
}

// Grey covers three cases: a lesson without a subject, a subject no longer in the table and a
// subject with no colour set.
QColor subjectColor(const QHash<qint64, QVariantMap> &subjects, const TimetableHour &cell)
{
    if (!cell.subjectId)
        return QColor::fromRgba(kNoSubjectGrey);
    const auto it = subjects.constFind(*cell.subjectId);
    if (it == subjects.cend() || it->value(QStringLiteral("color")).isNull())
        return QColor::fromRgba(kNoSubjectGrey);
    // An opaque ARGB value does not fit a signed 32-bit int: 0xFF9E9E9E is 4288585374. It is
    // therefore read as 64 bits and then cut to its low 32, which keeps the alpha byte.
    return QColor::fromRgba(quint32(it->value(QStringLiteral("color")).toLongLong()));
}

QString hourLabel(int hour)
{
    return QString::number(hour) + QString::fromUtf8("°");
}

} // namespace

SchedulePageState::SchedulePageState(QObject *parent)
    : QObject(parent)
{
    currentSlot() = this;
    // The timetable changed here or pulled from the cloud shows at once.
    // The page stays on screen while it reloads; a follow never creates a timetable.
    StoreChanges::followActive(this, {"timetables", "timetable_hours", "subjects"}, [this] {
        // The order matters: views reloading on the counter must already find the new timetable
        // id, or they would read the lessons of the old one.
        followActiveTimetable();
        reloadSchedule();
    });
    initializeData();
    AnalyticsService::instance().logEvent(QStringLiteral("timetable_viewed"),
        {{QStringLiteral("screen_name"), QStringLiteral("timetable")}});
}

SchedulePageState::~SchedulePageState()
{
    // A newer page may have taken the slot before this one is destroyed, and its entry must stay.
    if (currentSlot() == this)
        currentSlot() = nullptr;
}

SchedulePageState *SchedulePageState::current()
{
    return currentSlot();
}

void SchedulePageState::reloadAfterTimetablesDeleted()
{
    // Without a built page there is nothing to renew, since the next one reads its timetable in
    // its constructor.
    if (SchedulePageState *page = current())
        page->refreshAfterSync();
}

QString SchedulePageState::timetableIdText() const
{
    return hasTimetable() ? qml_values::idText(*m_timetable->id) : QString();
}

QString SchedulePageState::shortDayName(const QString &localeTag, int day)
{
    return dayName(localeTag, day, QStringLiteral("EEE"));
}

// Days count from 1 for Monday, so day 3 formats 8 January, a Wednesday, and day 7 formats Sunday
// the 12th.
QString SchedulePageState::dayName(const QString &localeTag, int day, const QString &pattern)
{
    // 6 January 2020 was a Monday.
    QString name = LocalizedDateTimeFormat::formatDate(localeTag, pattern, QDate(2020, 1, 6).addDays(day - 1));
    return name.toUpper().remove(QLatin1Char('.'));
}

QVariantList SchedulePageState::dayNames(const QString &localeTag, bool longWeek)
{
    QVariantList days;
    for (int day = 1; day <= (longWeek ? 7 : 5); ++day)
        // Where a row has no room for the short names (the Arabic ones are whole words), the
        // shorter and the narrow names take their place, in the whole row at once.
        days << QVariantMap{{QStringLiteral("day"), day}, {QStringLiteral("shortName"), shortDayName(localeTag, day)},
            {QStringLiteral("shorterName"), dayName(localeTag, day, QStringLiteral("EEEEEE"))},
            {QStringLiteral("narrowName"), dayName(localeTag, day, QStringLiteral("EEEEE"))}};
    return days;
}

QVariantList SchedulePageState::weekDays() const
{
    // QDate::dayOfWeek also runs from 1 (Monday) to 7 (Sunday), so it compares directly with the
    // "day" entries.
    const int today = Clock::instance().now().date().dayOfWeek();
    QVariantList days = dayNames(texts().localeCode(), m_longWeek);
    for (QVariant &entry : days) {
        QVariantMap map = entry.toMap();
        map.insert(QStringLiteral("today"), map.value(QStringLiteral("day")).toInt() == today);
        // toMap() gives a copy, so the changed map has to be written back into the list.
        entry = map;
    }
    return days;
}

// Unlike followActiveTimetable(), this creates a timetable when none is active. The signal goes
// out twice, so that the page can show the loading state and then the result.
void SchedulePageState::initializeData()
{
    m_loading = true;
    emit timetableChanged();
    try {
        auto &database = LocalDatabaseService::instance();
        database.initializeDefaultSubjectsIfNeeded();
        std::optional<Timetable> timetable = database.getActiveTimetable();
        if (!timetable) {
            Timetable created;
            created.title = texts().scheduleDefaultTitle();
            created.active = true;
            // The new row is read back because the local object has no id yet, and hasTimetable()
            // is false without one.
            timetable = database.getTimetable(database.insertTimetable(created));
        }
        // Assigned only after all store calls went through: if one throws, the timetable held
        // before stays in place, and loading still ends below.
        m_timetable = timetable;
    } catch (const std::exception &e) {
        qCWarning(lcSchedule).noquote() << QStringLiteral("Errore durante l'inizializzazione: ") + QString::fromUtf8(e.what());
    }
    m_loading = false;
    emit timetableChanged();
}

bool SchedulePageState::followActiveTimetable()
{
    try {
        std::optional<Timetable> active = LocalDatabaseService::instance().getActiveTimetable();
        // Deleted (here or on another device) with no other active: the empty state, whose
        // button makes a new one. Another timetable made active: that one.
        if (active != m_timetable) {
            // Only a difference is stored and announced, so a notice about lessons or subjects
            // alone does not disturb bindings on the timetable.
            m_timetable = std::move(active);
            emit timetableChanged();
        }
    } catch (const std::exception &e) {
        // Unreadable: what the page shows stands.
        qCWarning(lcSchedule).noquote() << QStringLiteral("Errore durante l'inizializzazione: ") + QString::fromUtf8(e.what());
    }
    // After a failed read this answers for the timetable still held, so true does not prove that
    // the store was readable.
    return hasTimetable();
}

bool SchedulePageState::showsActiveTimetable()
{
    // Taken before the follow, which may replace m_timetable. With 4 on screen and 7 now active,
    // the page switches to 7 and the answer is false, so a tap meant for 4 writes nothing into 7.
    const qint64 shown = timetableId();
    return followActiveTimetable() && timetableId() == shown;
}

// Goes through initializeData(), so a profile without an active timetable gets a default one here,
// which a plain store notice never does.
void SchedulePageState::refreshAfterSync()
{
    initializeData();
    reloadSchedule();
    ++m_refreshCount;
    emit refreshed();
}

void SchedulePageState::reloadSchedule()
{
    // Raised before the signal, so a binding that reads the counter on reloaded() sees the new
    // value.
    ++m_reloadCounter;
    emit reloaded();
}

void SchedulePageState::toggleWeekView()
{
    m_weekView = !m_weekView;
    emit viewChanged();
}

void SchedulePageState::toggleLongWeek()
{
    m_longWeek = !m_longWeek;
    // Saturday (6) and Sunday (7) vanish from the short week. A selection there falls back to
    // Monday, so the selected day is always one that is shown.
    if (!m_longWeek && m_selectedDay > 5)
        m_selectedDay = 1;
    emit viewChanged();
}

void SchedulePageState::selectDay(int day)
{
    // Days outside the shown week are ignored, not clamped: 6 is accepted in the long week and
    // dropped in the short one.
    if (day < 1 || day > (m_longWeek ? 7 : 5) || day == m_selectedDay)
        return;
    m_selectedDay = day;
    emit viewChanged();
}

void SchedulePageState::addLessonAt(int day, int hour)
{
    // The task is let go at once. A QCoro coroutine runs on without its task object, so the sheet
    // stays open after this call returns.
    auto adding = addLesson(day, hour);
}

// Looks the lesson up in the store instead of taking it from the rows on screen, so the form opens
// with current values. If the hour is empty by now, no sheet opens.
void SchedulePageState::editLessonAt(int day, int hour)
{
    if (!showsActiveTimetable())
        return;
    try {
        for (const TimetableHour &cell : LocalDatabaseService::instance().getTimetableHoursByDay(timetableId(), day)) {
            if (cell.hour == hour) {
                auto editing = editLesson(cell);
                return;
            }
        }
    } catch (const std::exception &e) {
        qCWarning(lcSchedule).noquote() << QStringLiteral("Errore durante il caricamento dei dati: ") + QString::fromUtf8(e.what());
    }
}

QCoro::Task<void> SchedulePageState::addLessonFromExternal()
{
    // With neither day nor hour given, addLesson() uses the selected day, leaves the hour open and
    // accepts whichever timetable is active.
    return addLesson(std::nullopt, std::nullopt);
}

// The sheet's properties are built here, outside the coroutine bodies (braced map initialisers
// inside a coroutine do not compile with this compiler).
QCoro::Task<void> SchedulePageState::addLesson(std::optional<int> day, std::optional<int> hour)
{
    QVariantMap properties;
    // A tapped hour belongs to the timetable on screen; the "+" takes whichever is active.
    if (day ? showsActiveTimetable() : followActiveTimetable()) {
        properties.insert(QStringLiteral("timetableId"), timetableIdText());
        properties.insert(QStringLiteral("preselectedDay"), day.value_or(m_selectedDay));
        if (hour)
            properties.insert(QStringLiteral("preselectedHour"), *hour);
    }
    // If the check above failed, the map is still empty, and openSheet() takes that as the sign to
    // open nothing.
    return openSheet(properties);
}

QCoro::Task<void> SchedulePageState::editLesson(TimetableHour cell)
{
    QVariantMap properties;
    // The cell may have been read earlier by the caller, so its own timetable must also match the
    // one on screen.
    if (showsActiveTimetable() && cell.timetableId == timetableId()) {
        properties.insert(QStringLiteral("timetableId"), timetableIdText());
        properties.insert(QStringLiteral("existingHour"), cell.toMap());
    }
    return openSheet(properties);
}

// The map is taken by value so that it lives in the coroutine frame; a reference could dangle once
// the coroutine is suspended.
QCoro::Task<void> SchedulePageState::openSheet(QVariantMap properties)
{
    // No sheet without a timetable to write into.
    if (properties.isEmpty())
        co_return;
    // The page can be destroyed while the sheet is open, so it is checked again after the wait
    // before being touched.
    QPointer<SchedulePageState> self(this);
    // Opens at 92 % of the screen; the student drags it between half the screen and 95 %.
    const SheetOptions options = SheetOptions::draggable({0.5, 0.92, 0.95}, 0.92);
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kAddLessonSheetUrl), properties, options);
    // The type is checked first because toBool() also turns other values, such as most non-empty
    // strings, into true. Only a real bool true counts as a change.
    if (self && result.metaType() == QMetaType::fromType<bool>() && result.toBool())
        reloadSchedule();
}

// ---------------------------------------------------------------------------------------------

ScheduleDayViewModel::ScheduleDayViewModel(QObject *parent)
    : QObject(parent)
{
}

QVariant ScheduleDayViewModel::timetableIdValue() const
{
    return m_timetableId >= 0 ? qml_values::idText(m_timetableId) : QString();
}

void ScheduleDayViewModel::setTimetableIdValue(const QVariant &id)
{
    // Text that holds no id becomes -1, the same value as "no timetable", which timetableIdValue()
    // gives back as an empty string.
    setTimetableId(qml_values::idFrom(id).value_or(-1));
}

// Only announces the new input. The rows keep their old content until load() runs, so several
// inputs can be set before one read.
void ScheduleDayViewModel::setTimetableId(qint64 id)
{
    if (id == m_timetableId)
        return;
    m_timetableId = id;
    emit inputsChanged();
}

void ScheduleDayViewModel::setDay(int day)
{
    if (day == m_day)
        return;
    m_day = day;
    emit inputsChanged();
}

void ScheduleDayViewModel::load()
{
    // The rows on screen are built anew only when they change: see ShownState.
    const ShownState shown(this, &ScheduleDayViewModel::rowsChanged);
    try {
        m_cells = LocalDatabaseService::instance().getTimetableHoursByDay(m_timetableId, m_day);
        m_subjects = subjectLookup();
    } catch (const std::exception &e) {
        qCWarning(lcSchedule).noquote() << QStringLiteral("Errore durante il caricamento dei dati: ") + QString::fromUtf8(e.what());
    }
    m_rows = buildRows();
    m_loading = false;
    if (shown.changed())
        emit rowsChanged();
}

// If two stored lessons share an hour, the first in store order wins.
std::optional<TimetableHour> ScheduleDayViewModel::cellAt(int hour) const
{
    for (const TimetableHour &cell : m_cells)
        if (cell.hour == hour)
            return cell;
    return std::nullopt;
}

QVariantList ScheduleDayViewModel::buildRows() const
{
    QVariantList rows;
    // Only the first free hour is highlighted: with lessons in hours 1 and 3, row 2 is marked and
    // rows 4 to 8 are not.
    bool firstEmptySeen = false;
    for (int hour = 1; hour <= kRows; ++hour) {
        QVariantMap row{{QStringLiteral("hour"), hour}, {QStringLiteral("label"), hourLabel(hour)}};
        const auto cell = cellAt(hour);
        row.insert(QStringLiteral("hasLesson"), cell.has_value());
        if (!cell) {
            row.insert(QStringLiteral("highlighted"), !firstEmptySeen);
            firstEmptySeen = true;
        } else {
            row.insert(QStringLiteral("highlighted"), false);
            row.insert(QStringLiteral("subject"), subjectName(m_subjects, *cell, true));
            row.insert(QStringLiteral("color"), subjectColor(m_subjects, *cell));
            const QString start = cell->startTime.value_or(QString()).trimmed();
            const QString end = cell->endTime.value_or(QString()).trimmed();
            // A time appears only when both ends are filled in; a lesson with just a start shows
            // none. Blanks count as empty because both were trimmed.
            row.insert(QStringLiteral("time"), start.isEmpty() || end.isEmpty() ? QString()
                    : LocalizedDateTimeFormat::formatTimeFromHHmm(texts(), start) + QStringLiteral(" - ")
                        + LocalizedDateTimeFormat::formatTimeFromHHmm(texts(), end));
            const QString room = cell->classroom.value_or(QString());
            row.insert(QStringLiteral("room"), room.isEmpty() ? QString() : texts().scheduleRoom(room));
            row.insert(QStringLiteral("teacher"), cell->teacher.value_or(QString()));
        }
        rows << row;
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------

ScheduleWeekViewModel::ScheduleWeekViewModel(QObject *parent)
    : QObject(parent)
{
}

QVariant ScheduleWeekViewModel::timetableIdValue() const
{
    return m_timetableId >= 0 ? qml_values::idText(m_timetableId) : QString();
}

void ScheduleWeekViewModel::setTimetableIdValue(const QVariant &id)
{
    setTimetableId(qml_values::idFrom(id).value_or(-1));
}

void ScheduleWeekViewModel::setTimetableId(qint64 id)
{
    if (id == m_timetableId)
        return;
    m_timetableId = id;
    emit inputsChanged();
}

void ScheduleWeekViewModel::setLongWeek(bool longWeek)
{
    if (longWeek == m_longWeek)
        return;
    m_longWeek = longWeek;
    emit inputsChanged();
}

void ScheduleWeekViewModel::load()
{
    const ShownState shown(this, &ScheduleWeekViewModel::rowsChanged);
    try {
        m_cells = LocalDatabaseService::instance().getTimetableHours(m_timetableId);
        m_subjects = subjectLookup();
    } catch (const std::exception &e) {
        qCWarning(lcSchedule).noquote() << QStringLiteral("Errore durante il caricamento: ") + QString::fromUtf8(e.what());
    }
    // The columns and the row count follow the rows: a change of either changes the rows.
    m_rows = buildRows();
    m_loading = false;
    if (shown.changed())
        emit rowsChanged();
}

// Uses the same day order and count as the cells in buildRows(), so column and cell positions
// match.
QVariantList ScheduleWeekViewModel::columns() const
{
    return SchedulePageState::dayNames(texts().localeCode(), m_longWeek);
}

int ScheduleWeekViewModel::rowCount() const
{
    // A stored hour may come from another device: the grid grows to it, but never beyond the
    // lesson hours a day can hold.
    qint64 highest = ScheduleDayViewModel::kRows;
    // The hour is limited as a 64-bit value before the cast to int, so an oversized stored number
    // cannot wrap. Hours below 8 change nothing.
    for (const TimetableHour &cell : m_cells)
        highest = std::max(highest, std::min<qint64>(cell.hour, kMaxRows));
    return int(highest);
}

std::optional<TimetableHour> ScheduleWeekViewModel::cellAt(int day, int hour) const
{
    for (const TimetableHour &cell : m_cells)
        if (cell.day == day && cell.hour == hour)
            return cell;
    return std::nullopt;
}

QVariantList ScheduleWeekViewModel::buildRows() const
{
    const int dayCount = m_longWeek ? 7 : 5;
    const int hours = rowCount();
    // The first stored cell of each shown day and hour, found in one pass.
    QHash<QPair<qint64, qint64>, TimetableHour> shown;
    for (const TimetableHour &cell : m_cells) {
        // Skips hidden weekdays and hours outside the grid. The contains() test keeps the first of
        // two lessons in one slot, as cellAt() does; insert() alone would keep the last.
        if (cell.day >= 1 && cell.day <= dayCount && cell.hour >= 1 && cell.hour <= hours && !shown.contains({cell.day, cell.hour}))
            shown.insert({cell.day, cell.hour}, cell);
    }
    QVariantList rows;
    for (int hour = 1; hour <= hours; ++hour) {
        QVariantList cells;
        for (int day = 1; day <= dayCount; ++day) {
            // Day and hour are set for empty cells too, so each cell tells which slot it stands
            // for.
            QVariantMap entry{{QStringLiteral("day"), day}, {QStringLiteral("hour"), hour}};
            const auto found = shown.constFind({day, hour});
            const std::optional<TimetableHour> cell = found == shown.cend() ? std::nullopt : std::optional<TimetableHour>(*found);
            entry.insert(QStringLiteral("hasLesson"), cell.has_value());
            if (cell) {
                entry.insert(QStringLiteral("subject"), subjectName(m_subjects, *cell, false));
                entry.insert(QStringLiteral("color"), subjectColor(m_subjects, *cell));
                entry.insert(QStringLiteral("room"), cell->classroom.value_or(QString()));
            }
            cells << entry;
        }
        rows << QVariantMap{{QStringLiteral("hour"), hour}, {QStringLiteral("label"), hourLabel(hour)},
            {QStringLiteral("cells"), cells}};
    }
    return rows;
}

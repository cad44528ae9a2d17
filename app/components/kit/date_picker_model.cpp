/*
 * Works out a month grid from four requested dates: the minimum, the maximum, the selection and
 * the month on show. The date setters store the request as it came and call update(), while the
 * getters clamp on every read: the maximum stands alone, the minimum depends on it, and the
 * selection and month depend on both. A bound set later can therefore move an earlier selection,
 * or give it back. update() compares the results with the last ones seen and signals the
 * differences; the weekday and language setters signal for themselves.
 */
#include "components/kit/date_picker_model.h"

#include "components/kit/kit_format.h"
#include "platform/clock/clock.h"
#include "utils/localized_date_time_format.h"

namespace {
const QDate kDefaultMinimum(1900, 1, 1);
const QDate kDefaultMaximum(2100, 12, 31);

QDate firstOfMonth(const QDate &date)
{
    return QDate(date.year(), date.month(), 1);
}

// Read from the clock on each call, so a picker left open past midnight gets the new day at its
// next read.
QDate today()
{
    return quillora::platform::Clock::instance().now().date();
}
} // namespace

DatePickerModel::DatePickerModel(QObject *parent) : QAbstractListModel(parent)
{
    // Records the starting values, so that the first update() signals only what really changed
    // since construction.
    m_lastMinimum = minimumDate();
    m_lastMaximum = maximumDate();
    m_lastSelection = selectedDate();
    m_lastDisplay = displayFirst();
    m_lastToday = today();
}

int DatePickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : kCells;
}

QVariant DatePickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= kCells)
        return QVariant();
    // Cells hold no data of their own; each role is computed from the month on show at the moment
    // of the read.
    const QDate date = cellDate(index.row());
    switch (role) {
    case DateRole:
        return date;
    case IsoRole:
        return date.toString(Qt::ISODate);
    case DayRole:
        return date.day();
    case LabelRole:
    case Qt::DisplayRole:
        return kit_format::formatNumber(m_localeTag, date.day());
    case InMonthRole:
        return date.month() == displayMonth() && date.year() == displayYear();
    case InRangeRole:
        return date >= minimumDate() && date <= maximumDate();
    case SelectedRole:
        return date == selectedDate();
    case TodayRole:
        return date == today();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> DatePickerModel::roleNames() const
{
    return {{DateRole, "date"}, {IsoRole, "iso"}, {DayRole, "day"}, {LabelRole, "label"}, {InMonthRole, "inMonth"},
        {InRangeRole, "inRange"}, {SelectedRole, "selected"}, {TodayRole, "today"}};
}

QDate DatePickerModel::clamp(const QDate &date, const QDate &minimum, const QDate &maximum)
{
    // With the low bound capped first, reversed bounds give the maximum for any date.
    const QDate low = minimum > maximum ? maximum : minimum;
    if (date < low)
        return low;
    if (date > maximum)
        return maximum;
    return date;
}

QDate DatePickerModel::minimumDate() const
{
    const QDate low = m_requestedMinimum.isValid() ? m_requestedMinimum : kDefaultMinimum;
    // maximumDate() must not look at the minimum in turn, or the two would call each other without
    // end. With a minimum of 2024-06-01 and a maximum of 2024-05-01, both read as 2024-05-01.
    const QDate high = maximumDate();
    return low > high ? high : low;
}

QDate DatePickerModel::maximumDate() const
{
    return m_requestedMaximum.isValid() ? m_requestedMaximum : kDefaultMaximum;
}

void DatePickerModel::setMinimumDate(const QDate &date)
{
    m_requestedMinimum = date;
    update();
}

void DatePickerModel::setMaximumDate(const QDate &date)
{
    m_requestedMaximum = date;
    update();
}

QDate DatePickerModel::selectedDate() const
{
    // Today is clamped like a requested day: with no request and a maximum in the past, the
    // selection is that maximum.
    return clamp(m_requestedSelection.isValid() ? m_requestedSelection : today(), minimumDate(), maximumDate());
}

void DatePickerModel::setSelectedDate(const QDate &date)
{
    m_requestedSelection = date;
    m_requestedDisplay = QDate(); // show the selected day's month
    update();
}

void DatePickerModel::setFirstDayOfWeek(int day)
{
    // A number outside 1..7 counts as Monday, so a Sunday given as 0 becomes Monday; Sunday is 7
    // here.
    const int valid = (day >= Qt::Monday && day <= Qt::Sunday) ? day : int(Qt::Monday);
    if (valid == m_firstDayOfWeek)
        return;
    m_firstDayOfWeek = valid;
    emit firstDayOfWeekChanged();
    // The days move to other cells but the count stays 42, so changed data is enough and no model
    // reset is needed. update() would not notice this, as none of its five values depends on the
    // weekday.
    emit dataChanged(index(0), index(kCells - 1));
}

QList<int> DatePickerModel::weekdays() const
{
    // Starting from Sunday (7), the sum (7 - 1 + i) % 7 + 1 gives 7, 1, 2, 3, 4, 5, 6.
    QList<int> days;
    for (int i = 0; i < 7; ++i)
        days << (m_firstDayOfWeek - 1 + i) % 7 + 1;
    return days;
}

QDate DatePickerModel::displayFirst() const
{
    const QDate base = m_requestedDisplay.isValid() ? m_requestedDisplay : selectedDate();
    // The bounds are cut to the first of their months as well; with a minimum of 2024-05-10, May 1
    // would otherwise be pushed to May 10 and no longer be the first of a month.
    return clamp(firstOfMonth(base), firstOfMonth(minimumDate()), firstOfMonth(maximumDate()));
}

bool DatePickerModel::canShowPrevious() const
{
    return displayFirst() > firstOfMonth(minimumDate());
}

bool DatePickerModel::canShowNext() const
{
    return displayFirst() < firstOfMonth(maximumDate());
}

void DatePickerModel::setLocaleTag(const QString &tag)
{
    if (tag == m_localeTag)
        return;
    m_localeTag = tag;
    emit localeTagChanged();
    emit titlesChanged();
    emit dataChanged(index(0), index(kCells - 1), {LabelRole, Qt::DisplayRole});
}

QString DatePickerModel::yearLabel(int year) const
{
    return kit_format::formatNumber(m_localeTag, year);
}

QString DatePickerModel::monthTitle() const
{
    return LocalizedDateTimeFormat::formatDate(m_localeTag, QStringLiteral("yMMMM"), displayFirst());
}

QString DatePickerModel::selectedTitle() const
{
    return LocalizedDateTimeFormat::formatDate(m_localeTag, QStringLiteral("MMMEd"), selectedDate());
}

QDate DatePickerModel::gridStart(int year, int month, int firstDayOfWeek)
{
    const QDate first(year, month, 1);
    // Days of the previous month before the 1st. 2024-05-01 is a Wednesday (3): weeks from Monday
    // give (3 - 1 + 7) % 7 = 2 and a grid from April 29, weeks from Sunday give 3 and April 28.
    // The added 7 keeps the remainder from being negative.
    const int lead = (first.dayOfWeek() - firstDayOfWeek + 7) % 7;
    return first.addDays(-lead);
}

QDate DatePickerModel::cellDate(int index) const
{
    return gridStart(displayYear(), displayMonth(), m_firstDayOfWeek).addDays(index);
}

void DatePickerModel::showPreviousMonth()
{
    // Steps from the clamped month on show, so repeated calls at the edge of the range do not pile
    // up. Month 0 of 2024 becomes December 2023.
    showMonth(displayYear(), displayMonth() - 1);
}

void DatePickerModel::showNextMonth()
{
    showMonth(displayYear(), displayMonth() + 1);
}

void DatePickerModel::showMonth(int year, int month)
{
    // Month numbers outside 1..12 roll into the neighbouring years.
    const QDate target = QDate(year, 1, 1).addMonths(month - 1);
    // QDate has no year 0, for example; such a request leaves the month as it is.
    if (!target.isValid())
        return;
    m_requestedDisplay = target;
    update();
}

void DatePickerModel::showYear(int year)
{
    showMonth(year, displayMonth());
}

bool DatePickerModel::selectCell(int index)
{
    if (index < 0 || index >= kCells)
        return false;
    const QDate date = cellDate(index);
    // Comparing the month alone is enough, because 42 days never reach the same month of another
    // year.
    if (date.month() != displayMonth() || date < minimumDate() || date > maximumDate())
        return false;
    // Stores the clamped month in place of a request that may lie outside the range, and keeps it
    // on show from now on.
    m_requestedDisplay = displayFirst();
    m_requestedSelection = date;
    update();
    return true;
}

void DatePickerModel::update()
{
    const QDate minimum = minimumDate();
    const QDate maximum = maximumDate();
    const QDate selection = selectedDate();
    const QDate display = displayFirst();
    const QDate now = today();
    const bool rangeMoved = minimum != m_lastMinimum || maximum != m_lastMaximum;
    const bool selectionMoved = selection != m_lastSelection;
    const bool displayMoved = display != m_lastDisplay;
    const bool todayMoved = now != m_lastToday;
    // The last values are replaced before any signal goes out: a handler that calls a setter
    // enters update() again and must compare with the new state, or it would signal the same
    // change twice.
    m_lastMinimum = minimum;
    m_lastMaximum = maximum;
    m_lastSelection = selection;
    m_lastDisplay = display;
    m_lastToday = now;

    if (rangeMoved)
        emit rangeChanged();
    if (selectionMoved)
        emit selectedDateChanged();
    if (displayMoved)
        emit displayMonthChanged();
    if (selectionMoved || displayMoved)
        emit titlesChanged();
    // A new day alone also refreshes the cells, since the today mark moves without any of the
    // other values changing.
    if (rangeMoved || selectionMoved || displayMoved || todayMoved)
        emit dataChanged(index(0), index(kCells - 1));
}

#pragma once

#include <QAbstractListModel>
#include "utils/calendar_week.h"

#include <QDate>
#include <QtQml/qqmlregistration.h>

// The state of a month-grid date picker: the bounds, the selected day and the month on show, as a
// list of 42 cells (6 weeks of 7 days) starting on `firstDayOfWeek`. Its weeks start on the day
// the diary's weeks start (calendar_week::kFirstDay, Monday) in every language, so a day stands
// under the same weekday in the picker as in the diary.
//
// Everything is clamped: a selection outside [minimumDate, maximumDate] is moved to the nearer
// bound, a minimum after the maximum is taken as equal to the maximum, days outside the range are
// disabled and the month on show never leaves the months of the range. Missing bounds are
// 1900-01-01 and 2100-12-31. Bounds and selection may be set in any order: the requested values are
// kept and clamped on every read.
class DatePickerModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDate minimumDate READ minimumDate WRITE setMinimumDate NOTIFY rangeChanged)
    Q_PROPERTY(QDate maximumDate READ maximumDate WRITE setMaximumDate NOTIFY rangeChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate WRITE setSelectedDate NOTIFY selectedDateChanged)
    // The same three as ISO text ("2024-05-06"; empty for none), the form QML hands over.
    Q_PROPERTY(QString minimumIso READ minimumIso WRITE setMinimumIso NOTIFY rangeChanged)
    Q_PROPERTY(QString maximumIso READ maximumIso WRITE setMaximumIso NOTIFY rangeChanged)
    Q_PROPERTY(QString selectedIso READ selectedIso WRITE setSelectedIso NOTIFY selectedDateChanged)
    Q_PROPERTY(int firstDayOfWeek READ firstDayOfWeek WRITE setFirstDayOfWeek NOTIFY firstDayOfWeekChanged)
    Q_PROPERTY(QList<int> weekdays READ weekdays NOTIFY firstDayOfWeekChanged)
    Q_PROPERTY(int displayYear READ displayYear NOTIFY displayMonthChanged)
    Q_PROPERTY(int displayMonth READ displayMonth NOTIFY displayMonthChanged)
    Q_PROPERTY(bool canShowPrevious READ canShowPrevious NOTIFY displayMonthChanged)
    Q_PROPERTY(bool canShowNext READ canShowNext NOTIFY displayMonthChanged)
    Q_PROPERTY(int firstYear READ firstYear NOTIFY rangeChanged)
    Q_PROPERTY(int lastYear READ lastYear NOTIFY rangeChanged)
    // A language tag ("en", "ja") for the two titles below and the digits of the days.
    Q_PROPERTY(QString localeTag READ localeTag WRITE setLocaleTag NOTIFY localeTagChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY titlesChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY titlesChanged)
public:
    enum Role { DateRole = Qt::UserRole + 1, IsoRole, DayRole, LabelRole, InMonthRole, InRangeRole, SelectedRole, TodayRole };
    Q_ENUM(Role)
    static constexpr int kCells = 42;

    explicit DatePickerModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QDate minimumDate() const;
    QDate maximumDate() const;
    void setMinimumDate(const QDate &date);
    void setMaximumDate(const QDate &date);
    // The requested selection clamped into the range; an invalid request means today.
    QDate selectedDate() const;
    // Also shows the selected day's month.
    void setSelectedDate(const QDate &date);
    QString minimumIso() const { return minimumDate().toString(Qt::ISODate); }
    QString maximumIso() const { return maximumDate().toString(Qt::ISODate); }
    QString selectedIso() const { return selectedDate().toString(Qt::ISODate); }
    void setMinimumIso(const QString &text) { setMinimumDate(QDate::fromString(text.trimmed(), Qt::ISODate)); }
    void setMaximumIso(const QString &text) { setMaximumDate(QDate::fromString(text.trimmed(), Qt::ISODate)); }
    void setSelectedIso(const QString &text) { setSelectedDate(QDate::fromString(text.trimmed(), Qt::ISODate)); }
    int firstDayOfWeek() const { return m_firstDayOfWeek; }
    void setFirstDayOfWeek(int day);
    // The seven weekdays (1 = Monday .. 7 = Sunday) in column order.
    QList<int> weekdays() const;
    int displayYear() const { return displayFirst().year(); }
    int displayMonth() const { return displayFirst().month(); }
    bool canShowPrevious() const;
    bool canShowNext() const;
    int firstYear() const { return minimumDate().year(); }
    int lastYear() const { return maximumDate().year(); }
    QString localeTag() const { return m_localeTag; }
    void setLocaleTag(const QString &tag);
    QString monthTitle() const;
    QString selectedTitle() const;

    // A year in the locale's digits, for the year list.
    Q_INVOKABLE QString yearLabel(int year) const;

    // The day in cell `index` (0..41) of the grid of `year`/`month`.
    QDate cellDate(int index) const;

    Q_INVOKABLE void showPreviousMonth();
    Q_INVOKABLE void showNextMonth();
    // Shows a month, kept within the months of the range.
    Q_INVOKABLE void showMonth(int year, int month);
    // Shows the same month of another year (kept within the range).
    Q_INVOKABLE void showYear(int year);
    // Selects the day of a cell; false for a day outside the month on show or outside the range.
    Q_INVOKABLE bool selectCell(int index);

    // The first day of the 6x7 grid for a month whose weeks start on `firstDayOfWeek`.
    static QDate gridStart(int year, int month, int firstDayOfWeek);
    // `date` moved into [minimum, maximum]; a minimum after the maximum counts as the maximum.
    static QDate clamp(const QDate &date, const QDate &minimum, const QDate &maximum);

signals:
    void rangeChanged();
    void selectedDateChanged();
    void firstDayOfWeekChanged();
    void displayMonthChanged();
    void localeTagChanged();
    void titlesChanged();

private:
    QDate displayFirst() const; // the first day of the month on show, clamped
    void update(); // re-emits what may have changed after any input change

    QDate m_requestedMinimum;
    QDate m_requestedMaximum;
    QDate m_requestedSelection;
    QDate m_requestedDisplay; // first of a month
    int m_firstDayOfWeek = calendar_week::kFirstDay;
    QString m_localeTag = QStringLiteral("en");

    // Last values seen by update(), to emit only real changes.
    QDate m_lastMinimum, m_lastMaximum, m_lastSelection, m_lastDisplay, m_lastToday;
};

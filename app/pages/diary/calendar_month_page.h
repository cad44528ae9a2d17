#pragma once

#include "classes/event_diary.h"
#include "components/diary/diary_calendar.h"
#include "services/database/subject_catalog_matcher.h"
#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The month calendar page: a grid of the month with the events' dots, arrows to the neighbouring
// months and the selected day's events below. Month loads are queued and numbered: only the
// newest one is applied, so quick arrow taps never show another month's events.
class CalendarMonthPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The day the page opens on, as ISO text ("2025-03-14").
    Q_PROPERTY(QString initialDate READ selectedIso WRITE setInitialIso NOTIFY selectionChanged)
    Q_PROPERTY(QDate currentMonth READ currentMonth NOTIFY monthChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY selectionChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY monthChanged)
    Q_PROPERTY(QString selectedDateTitle READ selectedDateTitle NOTIFY selectionChanged)
    Q_PROPERTY(QStringList weekdayLetters READ weekdayLetters CONSTANT)
    // The grid's cells, one row per day keyed by its ISO date ("iso").
    Q_PROPERTY(RecordListModel *cells READ cellModel CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY monthChanged)
    // The selected day's events, one row per event keyed by its id.
    Q_PROPERTY(RecordListModel *dayItems READ dayItemModel CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    explicit CalendarMonthPageState(QObject *parent = nullptr);

    void setInitialDate(const QDate &date);
    QString selectedIso() const { return m_selectedDate.toString(Qt::ISODate); }
    void setInitialIso(const QString &iso) { setInitialDate(QDate::fromString(iso, Qt::ISODate)); }
    QDate currentMonth() const { return m_currentMonth; }
    QDate selectedDate() const { return m_selectedDate; }
    QString monthTitle() const;
    QString selectedDateTitle() const;
    QStringList weekdayLetters() const;
    QVariantList cells() const;
    RecordListModel *cellModel() { return &m_cells; }
    int rowCount() const { return MonthCalendarGrid::rowCount(m_currentMonth); }
    QList<EventDiary> selectedDayEvents() const { return m_selectedDayEvents; }
    QVariantList dayItems() const;
    RecordListModel *dayItemModel() { return &m_dayItems; }
    bool loading() const { return m_loading; }
    EventsByDay eventsByDay() const { return m_eventsByDay; }

    // Subjects and the first month.
    Q_INVOKABLE void start();
    void selectDate(const QDate &date);
    Q_INVOKABLE void selectIsoDate(const QString &iso) { selectDate(QDate::fromString(iso, Qt::ISODate)); }
    Q_INVOKABLE void previousMonth();
    Q_INVOKABLE void nextMonth();
    // Queues a load of the month on show; returns its number.
    int loadMonth();
    // Runs the load with that number; it changes nothing unless it is still the newest one.
    void runMonthLoad(int generation);
    Q_INVOKABLE void addEvent();
    QCoro::Task<void> addEventOnSelectedDay();
    // A tap on the selected day's event with this id; one no longer on that day opens nothing.
    Q_INVOKABLE void editItem(const QString &id);
    QCoro::Task<void> editEvent(EventDiary event);

signals:
    void monthChanged();
    void selectionChanged();
    void gridChanged();
    void loadingChanged();

private:
    void loadSubjects();
    void showMonthOf(const QDate &date);
    void setLoading(bool loading);
    // Shows the grid's cells and the selected day's events as they are now.
    void showCells();
    void showDayItems();
    QCoro::Task<void> reloadAfterSheet(bool saved);

    QDate m_currentMonth;
    QDate m_selectedDate;
    EventsByDay m_eventsByDay;
    QList<EventDiary> m_selectedDayEvents;
    RecordListModel m_cells{this, QStringLiteral("iso")};
    RecordListModel m_dayItems{this};
    SubjectDisplayMaps m_subjects;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
};

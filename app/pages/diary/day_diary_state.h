#pragma once

#include "classes/event_diary.h"
#include "components/diary/diary_calendar.h"
#include "services/database/subject_catalog_matcher.h"
#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One day page of the diary: the day's events as cards, the week strip's cells and the header
// texts. Loads are queued after the current frame and tagged: a load started for an earlier day
// (or before a newer reload) is dropped, so a slow result never replaces a newer one.
class DayDiaryState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The day as ISO text ("2025-03-14"), the form QML hands over.
    Q_PROPERTY(QString isoDate READ isoDate WRITE setIsoDate NOTIFY dateChanged)
    Q_PROPERTY(bool isToday READ isToday NOTIFY dateChanged)
    Q_PROPERTY(QString monthTitle READ monthTitle NOTIFY dateChanged)
    Q_PROPERTY(QString dayNumber READ dayNumber NOTIFY dateChanged)
    Q_PROPERTY(QString weekdayName READ weekdayName NOTIFY dateChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY eventsChanged)
    // The day's cards, one row per event keyed by its id.
    Q_PROPERTY(RecordListModel *cards READ cardModel CONSTANT)
    // The week strip's cells of the day's own week, one row per day keyed by its ISO date ("iso"):
    // a day whose marks did not change keeps its cell, so a finger on it keeps its tap.
    Q_PROPERTY(RecordListModel *week READ weekModel CONSTANT)
    Q_PROPERTY(bool showsTutorColumn READ showsTutorColumn CONSTANT)

public:
    using EventAction = std::function<QCoro::Task<void>(QPointer<QObject> context, EventDiary event)>;

    explicit DayDiaryState(QObject *parent = nullptr);

    QDate date() const { return m_date; }
    // A new day reloads its events, and its week when the Monday changes.
    void setDate(const QDate &date);
    QString isoDate() const { return m_date.toString(Qt::ISODate); }
    void setIsoDate(const QString &iso) { setDate(QDate::fromString(iso, Qt::ISODate)); }
    bool isToday() const;
    QString monthTitle() const;
    QString dayNumber() const;
    QString weekdayName() const;
    bool loading() const { return m_loading; }
    QList<EventDiary> events() const { return m_events; }
    // Built once for each load and language; the view shows them through cardModel().
    QVariantList cards() const;
    RecordListModel *cardModel() { return &m_cardModel; }
    RecordListModel *weekModel() { return &m_weekModel; }
    // The strip's cells `offset` weeks away (they carry dots only for the loaded week).
    Q_INVOKABLE QVariantList weekCellsAt(int offset) const;
    // Circle, number and label sizes for a strip row of that width.
    Q_INVOKABLE QVariantMap weekCellMetrics(qreal rowWidth) const;
    // The AI tutor beside each card needs the cloud.
    static bool showsTutorColumn();

    // Reads the subjects once and the day's and week's events; every later reload signal of the
    // diary reloads the events.
    Q_INVOKABLE void start();
    // Queues a load of the day's events and, when `withWeek`, of the week's; `showLoading` hides
    // the cards until it is done (a new day), otherwise they stay until the new ones replace them.
    void scheduleLoad(bool withWeek, bool showLoading = true);
    // Runs the queued loads now (tests; the view lets the event loop do it).
    void loadNow();

    // A card's actions name its event by id; an event no longer on the day does nothing.
    Q_INVOKABLE void edit(const QString &id);
    QCoro::Task<void> editEvent(EventDiary event);
    Q_INVOKABLE void toggleDone(const QString &id);
    QCoro::Task<void> toggleEventDone(EventDiary event);
    Q_INVOKABLE void requestDelete(const QString &id);
    QCoro::Task<void> showDeleteConfirmation(EventDiary event);
    Q_INVOKABLE void openTutor(const QString &id);
    Q_INVOKABLE void openMonth();
    QCoro::Task<void> openMonthPage();

    static void setTutorPage(EventAction opener);

signals:
    void dateChanged();
    void eventsChanged();

private:
    void runLoad(bool withWeek);
    // Shows the day's own week as it is now (its dates, today's and the day's marks, the dots).
    void showWeek();
    void loadSubjects();
    QCoro::Task<void> deleteEvent(EventDiary event);
    std::optional<EventDiary> eventWithId(const QString &id) const;

    QDate m_date;
    bool m_started = false;
    bool m_loading = true;
    QList<EventDiary> m_events;
    EventsByDay m_weekEvents;
    SubjectDisplayMaps m_subjects;
    int m_loadRevision = 0; // counts the loads of the day's and week's events and of the subjects
    mutable QString m_cardsKey;
    mutable QVariantList m_cards;
    RecordListModel m_cardModel{this};
    RecordListModel m_weekModel{this, QStringLiteral("iso")};
    bool m_loadDue = false; // a load was asked for and has not run yet
    bool m_pendingWeek = false;
    bool m_loadQueued = false;
};

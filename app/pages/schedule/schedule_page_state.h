#pragma once

#include "classes/timetable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The timetable tab: the active timetable of the profile (created on first opening, then followed
// in the store: deleted with no other active, the page shows its empty state), the day or week
// presentation, the long or short week, the selected weekday and the reload counter the views are
// keyed on. SchedulePage.qml lays it out; every write happens in the lesson sheet.
class SchedulePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY timetableChanged)
    Q_PROPERTY(bool hasTimetable READ hasTimetable NOTIFY timetableChanged)
    // The active timetable's id as text ("" without one): ids cross QML as text.
    Q_PROPERTY(QString timetableId READ timetableIdText NOTIFY timetableChanged)
    Q_PROPERTY(int selectedDay READ selectedDay WRITE selectDay NOTIFY viewChanged)
    Q_PROPERTY(bool longWeek READ longWeek NOTIFY viewChanged)
    Q_PROPERTY(bool weekView READ weekView NOTIFY viewChanged)
    Q_PROPERTY(int reloadCounter READ reloadCounter NOTIFY reloaded)
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshed)
    Q_PROPERTY(QVariantList weekDays READ weekDays NOTIFY viewChanged)
public:
    static inline const QString kAddLessonSheetUrl =
        QStringLiteral("qrc:/Quillora/pages/schedule/AddScheduleSlotBottomSheet.qml");

    // Loads the timetable and logs the page view.
    explicit SchedulePageState(QObject *parent = nullptr);
    ~SchedulePageState() override;

    // The state of the timetable page that is built now; none before the page exists.
    static SchedulePageState *current();
    // Every timetable of the profile was deleted (the settings, the new school year question): the
    // tab that is built reads its timetable again, so no lesson goes under a deleted timetable.
    static void reloadAfterTimetablesDeleted();

    bool loading() const { return m_loading; }
    bool hasTimetable() const { return m_timetable.has_value() && m_timetable->id.has_value(); }
    // -1 without a timetable.
    qint64 timetableId() const { return hasTimetable() ? *m_timetable->id : -1; }
    QString timetableIdText() const;
    const std::optional<Timetable> &timetable() const { return m_timetable; }
    int selectedDay() const { return m_selectedDay; }
    bool longWeek() const { return m_longWeek; }
    bool weekView() const { return m_weekView; }
    int reloadCounter() const { return m_reloadCounter; }
    int refreshCount() const { return m_refreshCount; }
    // The selector's days: "day", "shortName" and "today" per shown weekday.
    QVariantList weekDays() const;

    // Seeds the default subjects, then reads the active timetable or creates the default one.
    Q_INVOKABLE void initializeData();
    // After a sync pass or a profile switch: the timetable is read again and the views reload.
    Q_INVOKABLE void refreshAfterSync();
    Q_INVOKABLE void reloadSchedule();
    Q_INVOKABLE void toggleWeekView();
    Q_INVOKABLE void toggleLongWeek();
    void selectDay(int day);

    Q_INVOKABLE void addLessonAt(int day, int hour);
    Q_INVOKABLE void editLessonAt(int day, int hour);
    // The home page's add button: a new lesson on the selected day, hour still to choose.
    QCoro::Task<void> addLessonFromExternal();
    QCoro::Task<void> addLesson(std::optional<int> day, std::optional<int> hour);
    QCoro::Task<void> editLesson(TimetableHour cell);

    // The weekday's short name in the app language: "EEE" upper-cased without dots ("LUN").
    static QString shortDayName(const QString &localeTag, int day);
    // The same with another pattern: "EEEEEE" (short) or "EEEEE" (narrow).
    static QString dayName(const QString &localeTag, int day, const QString &pattern);
    static QVariantList dayNames(const QString &localeTag, bool longWeek);

signals:
    void timetableChanged();
    void viewChanged();
    void reloaded();
    void refreshed();

private:
    // Shows the active timetable as stored now (none: the empty state); never creates one.
    // Returns whether there is one to show.
    bool followActiveTimetable();
    // Whether the timetable on screen is still the active one stored, read now: a deletion
    // pulled a moment ago may not have been announced yet. The page follows what it read.
    bool showsActiveTimetable();
    QCoro::Task<void> openSheet(QVariantMap properties);

    std::optional<Timetable> m_timetable;
    bool m_loading = true;
    int m_selectedDay = 1;
    int m_reloadCounter = 0;
    int m_refreshCount = 0;
    bool m_longWeek = true;
    bool m_weekView = false;
};

// The numbered hours of one weekday, always rows 1 to 8.
class ScheduleDayViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The timetable's id as text, read back through qml_values::idFrom ("" for none).
    Q_PROPERTY(QVariant timetableId READ timetableIdValue WRITE setTimetableIdValue NOTIFY inputsChanged)
    Q_PROPERTY(int day READ day WRITE setDay NOTIFY inputsChanged)
    // Only until the first load: a reload keeps the rows on screen, so a finger on one stays there.
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
public:
    static constexpr int kRows = 8;
    explicit ScheduleDayViewModel(QObject *parent = nullptr);

    qint64 timetableId() const { return m_timetableId; }
    void setTimetableId(qint64 id);
    QVariant timetableIdValue() const;
    void setTimetableIdValue(const QVariant &id);
    int day() const { return m_day; }
    void setDay(int day);
    bool loading() const { return m_loading; }
    // Per hour 1..8: "hour", "label" ("3°"), "hasLesson", "highlighted" (the first empty row),
    // and for a lesson "subject", "color", "time", "room", "teacher".
    // As of the last load(); rowsChanged only when they changed.
    QVariantList rows() const { return m_rows; }
    std::optional<TimetableHour> cellAt(int hour) const;

    Q_INVOKABLE void load();

signals:
    void inputsChanged();
    void rowsChanged();

private:
    QVariantList buildRows() const;

    qint64 m_timetableId = -1;
    int m_day = 1;
    bool m_loading = true;
    QList<TimetableHour> m_cells;
    QHash<qint64, QVariantMap> m_subjects;
    QVariantList m_rows;
};

// The grid of hour rows by weekday columns.
class ScheduleWeekViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The timetable's id as text, read back through qml_values::idFrom ("" for none).
    Q_PROPERTY(QVariant timetableId READ timetableIdValue WRITE setTimetableIdValue NOTIFY inputsChanged)
    Q_PROPERTY(bool longWeek READ longWeek WRITE setLongWeek NOTIFY inputsChanged)
    // Only until the first load, as in the day view.
    Q_PROPERTY(bool loading READ loading NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList columns READ columns NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
public:
    explicit ScheduleWeekViewModel(QObject *parent = nullptr);

    qint64 timetableId() const { return m_timetableId; }
    void setTimetableId(qint64 id);
    QVariant timetableIdValue() const;
    void setTimetableIdValue(const QVariant &id);
    bool longWeek() const { return m_longWeek; }
    void setLongWeek(bool longWeek);
    bool loading() const { return m_loading; }
    // The shown days with their short names ("day", "shortName").
    QVariantList columns() const;
    // The most lesson hours a day holds: the grid never has more rows.
    static constexpr int kMaxRows = int(TimetableHour::kLastHour);
    // 8, or the highest stored hour when higher (hidden weekend days count too), at most kMaxRows.
    int rowCount() const;
    // Per hour: "hour", "label", "cells" (per column: "day", "hour", "hasLesson", "subject",
    // "color", "room"), as of the last load(); rowsChanged only when they changed.
    QVariantList rows() const { return m_rows; }
    std::optional<TimetableHour> cellAt(int day, int hour) const;

    Q_INVOKABLE void load();

signals:
    void inputsChanged();
    void rowsChanged();

private:
    qint64 m_timetableId = -1;
    QVariantList buildRows() const;

    bool m_longWeek = true;
    bool m_loading = true;
    QList<TimetableHour> m_cells;
    QHash<qint64, QVariantMap> m_subjects;
    QVariantList m_rows;
};

#pragma once

#include "classes/timetable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QSet>
#include <QTime>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <optional>

// The add/edit lesson form: weekday and hour number (fixed once a lesson exists), subject,
// optional start and end time, teacher, room and the lab flag. AddScheduleSlotBottomSheet.qml lays
// it out and closes with true after a save or a delete.
class AddScheduleSlotSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The timetable's id as text, read back through qml_values::idFrom.
    Q_PROPERTY(QVariant timetableId READ timetableIdValue WRITE setTimetableIdValue NOTIFY formChanged)
    Q_PROPERTY(QVariantMap existingHour READ existingHour WRITE setExistingHour NOTIFY formChanged)
    Q_PROPERTY(QVariant preselectedDay READ preselectedDay WRITE setPreselectedDay NOTIFY formChanged)
    Q_PROPERTY(QVariant preselectedHour READ preselectedHour WRITE setPreselectedHour NOTIFY formChanged)
    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY subjectsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QVariantList dayOptions READ dayOptions NOTIFY formChanged)
    Q_PROPERTY(QVariantList hourOptions READ hourOptions NOTIFY formChanged)
    Q_PROPERTY(QVariantList subjectOptions READ subjectOptions NOTIFY subjectsChanged)
    Q_PROPERTY(int dayIndex READ dayIndex NOTIFY formChanged)
    Q_PROPERTY(int hourIndex READ hourIndex NOTIFY formChanged)
    Q_PROPERTY(int subjectIndex READ subjectIndex NOTIFY formChanged)
    Q_PROPERTY(QString startText READ startText NOTIFY formChanged)
    Q_PROPERTY(QString endText READ endText NOTIFY formChanged)
    Q_PROPERTY(QString teacher READ teacher WRITE setTeacher NOTIFY formChanged)
    Q_PROPERTY(QString classroom READ classroom WRITE setClassroom NOTIFY formChanged)
    Q_PROPERTY(bool practice READ practice WRITE setPractice NOTIFY formChanged)
    Q_PROPERTY(QString dayError READ dayError NOTIFY errorsChanged)
    Q_PROPERTY(QString hourError READ hourError NOTIFY errorsChanged)
    Q_PROPERTY(QString subjectError READ subjectError NOTIFY errorsChanged)
    // Set when the timetable the lesson belongs to is no longer stored (deleted on another
    // device while the sheet is open): nothing can be saved under it.
    Q_PROPERTY(QString timetableError READ timetableError NOTIFY errorsChanged)
public:
    explicit AddScheduleSlotSheetState(QObject *parent = nullptr);

    qint64 timetableId() const { return m_timetableId; }
    void setTimetableId(qint64 id);
    QVariant timetableIdValue() const;
    void setTimetableIdValue(const QVariant &id);
    QVariantMap existingHour() const;
    // The lesson to edit, as TimetableHour::toMap gives it (read back through qml_values::rowFrom
    // when it went through QML); its values fill the form.
    void setExistingHour(const QVariantMap &cell);
    void setExistingCell(const TimetableHour &cell);
    QVariant preselectedDay() const;
    void setPreselectedDay(const QVariant &day);
    QVariant preselectedHour() const;
    void setPreselectedHour(const QVariant &hour);
    bool editing() const { return m_existing.has_value(); }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }

    // "value" and "text" per entry; the hours are 1..8, plus the edited lesson's hour when higher.
    QVariantList dayOptions() const;
    QVariantList hourOptions() const;
    // Per subject row: "value" (id), "text" (shown name), "color". An edited lesson whose subject
    // has not been listed since the sheet opened (it has not arrived yet) keeps an "Unknown
    // subject" entry for its id; a subject listed and then gone was deleted and has none.
    QVariantList subjectOptions() const;
    int dayIndex() const;
    int hourIndex() const;
    int subjectIndex() const;
    Q_INVOKABLE void chooseDay(int index);
    Q_INVOKABLE void chooseHour(int index);
    Q_INVOKABLE void chooseSubject(int index);

    std::optional<int> selectedDay() const { return m_day; }
    std::optional<int> selectedHour() const { return m_hour; }
    std::optional<qint64> selectedSubject() const { return m_subjectId; }
    void setSelectedDay(std::optional<int> day);
    void setSelectedHour(std::optional<int> hour);
    void setSelectedSubject(std::optional<qint64> id);
    std::optional<QString> startTime() const { return m_startTime; }
    std::optional<QString> endTime() const { return m_endTime; }
    QString startText() const;
    QString endText() const;
    QString teacher() const { return m_teacher; }
    void setTeacher(const QString &teacher);
    QString classroom() const { return m_classroom; }
    void setClassroom(const QString &classroom);
    bool practice() const { return m_practice; }
    void setPractice(bool practice);
    QString dayError() const { return m_dayError; }
    QString hourError() const { return m_hourError; }
    QString subjectError() const { return m_subjectError; }
    QString timetableError() const { return m_timetableError; }

    // Reads the subject rows; they are read again on each store notice naming the subjects and
    // before a save. The timetable is looked up the same way, on each notice naming the
    // timetables and before a save.
    Q_INVOKABLE void loadData();
    // A picked start sets the end one hour later (wrapping past midnight); a picked end is kept
    // as chosen, even before the start.
    void applyStartTime(QTime picked);
    void applyEndTime(QTime picked);
    // "HH:mm" with two-digit hour and minute.
    static QString toHHmm(QTime time);

    Q_INVOKABLE void pickStartTime();
    Q_INVOKABLE void pickEndTime();
    Q_INVOKABLE void save();
    Q_INVOKABLE void deleteLesson();
    QCoro::Task<void> selectTime(bool start);
    // True after the lesson was stored (the sheet then closes with true).
    QCoro::Task<bool> saveLesson();
    QCoro::Task<bool> removeLesson();

signals:
    void formChanged();
    void subjectsChanged();
    void savingChanged();
    void errorsChanged();
    // The sheet closes with true.
    void done();

private:
    // Stores a picked value and clears its field's error once there is one.
    template <typename T>
    void setChoice(std::optional<T> &field, std::optional<T> value, QString &error);
    bool validate();
    // Reads the subjects again and tells the list and the form.
    void reloadSubjects();
    // Reads whether the timetable is still stored and sets or clears its error; answers it.
    bool followTimetable();
    void setSaving(bool saving);
    // The lesson the form holds now.
    TimetableHour formCell() const;

    qint64 m_timetableId = 0;
    std::optional<TimetableHour> m_existing;
    // The edited lesson as the form showed it when it opened.
    std::optional<TimetableHour> m_opened;
    std::optional<int> m_preselectedDay;
    std::optional<int> m_preselectedHour;
    std::optional<int> m_day;
    std::optional<int> m_hour;
    std::optional<qint64> m_subjectId;
    std::optional<QString> m_startTime;
    std::optional<QString> m_endTime;
    QString m_teacher;
    QString m_classroom;
    bool m_practice = false;
    QList<QVariantMap> m_subjects;
    // Every subject id listed since the sheet opened.
    QSet<qint64> m_listedSubjects;
    bool m_loading = true;
    bool m_saving = false;
    QString m_dayError;
    QString m_hourError;
    QString m_subjectError;
    QString m_timetableError;
};

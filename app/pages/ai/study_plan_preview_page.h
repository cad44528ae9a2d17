#pragma once

#include "classes/event_diary.h"
#include "components/kit/sheet_host.h"
#include "services/ai/study_plan_service.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QTime>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the preview is opened with.
struct StudyPlanPreviewInput {
    QList<StudyPlanSession> sessions;
    QString parentEventId; // the parent event's remote id: the sessions' linkedEventId
    QString subjectName;
    std::optional<QString> subjectId;
    QColor accentColor;
    QDateTime eventDate;
    QString description;
};

// The editable preview of a generated plan: each session's day, title, type, duration and
// reminder; delete, add, one reminder time for all, and confirm. StudyPlanPreviewPage.qml lays it
// out. Confirm closes the page with the sessions converted into diary events (as row maps);
// cancel and back close it with no value. Storing the events is the caller's job.
class StudyPlanPreviewPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant input READ inputValue WRITE setInputValue NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(int count READ count NOTIFY rowsChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowsChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY rowsChanged)
    Q_PROPERTY(QString totalText READ totalText NOTIFY rowsChanged)
    Q_PROPERTY(QString eventDateText READ eventDateText NOTIFY rowsChanged)
    Q_PROPERTY(QString description READ description NOTIFY rowsChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY rowsChanged)
    Q_PROPERTY(QVariantList typeChoices READ typeChoices CONSTANT)
    Q_PROPERTY(QVariantList durationChoices READ durationChoices CONSTANT)
public:
    static inline const QTime kDefaultReminder = QTime(16, 0);

    explicit StudyPlanPreviewPageState(QObject *parent = nullptr);

    void setInput(const StudyPlanPreviewInput &input);
    QVariant inputValue() const;
    void setInputValue(const QVariant &value);

    const QList<StudyPlanSession> &sessions() const { return m_sessions; }
    std::optional<QTime> reminderOf(const QString &id) const;

    // One map per session: "id", "day", "title", "typeIndex", "typeLabel", "typeIcon",
    // "durationText", "reminderOn", "reminderText".
    QVariantList rows() const;
    int count() const { return int(m_sessions.size()); }
    QString title() const;
    QString subtitle() const;
    QString totalText() const;
    QString eventDateText() const;
    QString description() const { return m_input.description; }
    QColor accentColor() const { return m_input.accentColor; }
    QVariantList typeChoices() const;
    QVariantList durationChoices() const;

    // "1 h 50 m"-style total of the minutes, in the catalog's words.
    static QString formatTotal(int minutes);
    static QString typeLabel(StudySessionType type);
    static QString typeIcon(StudySessionType type);

    // Row operations; an id no longer in the list changes nothing.
    Q_INVOKABLE void changeDate(const QString &id, const QDate &day);
    Q_INVOKABLE void changeType(const QString &id, int typeIndex);
    Q_INVOKABLE void changeDuration(const QString &id, int minutes);
    // Stored without redrawing the rows (the field being typed in keeps its cursor).
    Q_INVOKABLE void changeTitle(const QString &id, const QString &title);
    Q_INVOKABLE void deleteSession(const QString &id);
    Q_INVOKABLE void toggleReminder(const QString &id);
    Q_INVOKABLE void setReminderTime(const QString &id, const QTime &time);
    Q_INVOKABLE void addSession();
    // Sets the time for every session; the message to show for it.
    Q_INVOKABLE QString setAllReminders(const QTime &time);

    // Pickers.
    Q_INVOKABLE void pickDate(const QString &id);
    Q_INVOKABLE void pickReminderTime(const QString &id);
    Q_INVOKABLE void pickGlobalReminder();
    QCoro::Task<void> selectDate(QString id);
    QCoro::Task<void> selectReminderTime(QString id);
    QCoro::Task<void> selectGlobalReminder();

    // The sessions as diary events, all stamped with `now`.
    QList<EventDiary> toEvents(const QDateTime &now) const;
    static EventDiary toEvent(const StudyPlanSession &session, const std::optional<QTime> &reminder,
        const StudyPlanPreviewInput &input, const QDateTime &now);

    Q_INVOKABLE void confirm();
    Q_INVOKABLE void cancel();

    // How long the floating message after "reminder for all" stays.
    static constexpr int kMessageMs = 4000;

signals:
    void rowsChanged();
    void closeRequested(const QVariant &result);

private:
    int indexOf(const QString &id) const;
    void sortByDate();

    StudyPlanPreviewInput m_input;
    QList<StudyPlanSession> m_sessions;
    QHash<QString, QTime> m_reminders; // no entry: no reminder
    bool m_closed = false;
};

// The events a confirmed preview closes with, as one value (so the list passes through the QML
// layer untouched).
struct StudyPlanPreviewResult {
    QList<EventDiary> events;
};

Q_DECLARE_METATYPE(StudyPlanPreviewInput)
Q_DECLARE_METATYPE(StudyPlanPreviewResult)

class StudyPlanPreviewPage {
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/StudyPlanPreviewPage.qml");
    // Shows the preview over the whole window; the events on confirm (possibly none), no value on
    // cancel or back.
    static QCoro::Task<std::optional<QList<EventDiary>>> show(StudyPlanPreviewInput input);
    // The page's initial properties and frame (kept out of the coroutine body).
    static QVariantMap pageProperties(const StudyPlanPreviewInput &input);
    static SheetOptions pageOptions();
    // The page's result back into events.
    static std::optional<QList<EventDiary>> eventsFromResult(const QVariant &result);
};

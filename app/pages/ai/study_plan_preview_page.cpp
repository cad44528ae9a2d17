/*
 * Lets the user edit generated study sessions before they become diary events. show() opens the
 * page with an input value, the page state edits its own copy of the sessions, and confirm() turns
 * them into events that travel back through the sheet's result; nothing is written to the database
 * here. Reminder times live in a separate map keyed by session id, where a missing entry means the
 * reminder is off. The session list is kept in date order, so edits address a session by id, not
 * by position.
 */
#include "pages/ai/study_plan_preview_page.h"

#include "components/common/app_toast.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "models/cloud_timestamp.h"
#include "platform/clock/clock.h"
#include "utils/ui/ui_texts.h"
#include "utils/localized_date_time_format.h"
#include "utils/unbroken_text.h"

#include <QLocale>

#include <algorithm>

using quillora::platform::Clock;
using ui_texts::texts;

namespace {

// Only what the picker offers: changeDuration() accepts any positive number of minutes.
const QList<int> kPreviewDurationChoices{15, 30, 45, 60, 90, 120, 180};

// A fixed 24-hour form, whatever the language, because the same text is also stored in the event's
// notificationTime.
QString previewHhmm(const QTime &time)
{
    return time.toString(QStringLiteral("HH:mm"));
}

} // namespace

StudyPlanPreviewPageState::StudyPlanPreviewPageState(QObject *parent) : QObject(parent) {}

// Starts over from the input: earlier edits are dropped and each session gets the default
// reminder. Ids should be unique, because sessions sharing one would share a reminder, and edits
// would reach only the first.
void StudyPlanPreviewPageState::setInput(const StudyPlanPreviewInput &input)
{
    m_input = input;
    m_sessions = input.sessions;
    m_reminders.clear();
    for (StudyPlanSession &session : m_sessions) {
        // The title field starts with the type's name when the session has none, and keeps it.
        if (session.titolo.isEmpty())
            session.titolo = typeLabel(session.type);
        m_reminders.insert(session.id, kDefaultReminder);
    }
    sortByDate();
    emit rowsChanged();
}

QVariant StudyPlanPreviewPageState::inputValue() const
{
    return QVariant::fromValue(m_input);
}

void StudyPlanPreviewPageState::setInputValue(const QVariant &value)
{
    // Demands the exact type, so an unset or foreign value leaves the current sessions untouched.
    if (value.metaType() == QMetaType::fromType<StudyPlanPreviewInput>())
        setInput(value.value<StudyPlanPreviewInput>());
}

std::optional<QTime> StudyPlanPreviewPageState::reminderOf(const QString &id) const
{
    const auto it = m_reminders.constFind(id);
    // An invalid time counts as off too, so callers never receive one they could not format.
    if (it == m_reminders.constEnd() || !it->isValid())
        return std::nullopt;
    return *it;
}

// Gives the first match or -1. The index is good only until the list is next sorted or shortened,
// so each edit looks it up afresh.
int StudyPlanPreviewPageState::indexOf(const QString &id) const
{
    for (int i = 0; i < m_sessions.size(); ++i)
        if (m_sessions.at(i).id == id)
            return i;
    return -1;
}

void StudyPlanPreviewPageState::sortByDate()
{
    // A stable sort leaves sessions with the same date in their existing order, so rows do not
    // swap places when another one is edited.
    std::stable_sort(m_sessions.begin(), m_sessions.end(),
        [](const StudyPlanSession &a, const StudyPlanSession &b) { return a.date < b.date; });
}

QString StudyPlanPreviewPageState::typeLabel(StudySessionType type)
{
    const AppLocalizations &t = texts();
    switch (type) {
    case StudySessionType::teoriaBase: return t.studyPlanPreviewTypeTheory();
    case StudySessionType::teoriaApprofondimento: return t.studyPlanPreviewTypeDeepen();
    case StudySessionType::eserciziBase: return t.studyPlanPreviewTypeExercises();
    case StudySessionType::eserciziAvanzati: return t.studyPlanPreviewTypeHardExercises();
    case StudySessionType::simulazione: return t.studyPlanPreviewTypeSimulation();
    case StudySessionType::ripassoLeggero: return t.studyPlanPreviewTypeReview();
    case StudySessionType::buffer: return t.studyPlanPreviewTypeRelax();
    }
    // Reached only for a value outside the enumeration, which gets an empty label.
    return {};
}

QString StudyPlanPreviewPageState::typeIcon(StudySessionType type)
{
    switch (type) {
    case StudySessionType::teoriaBase: return QStringLiteral("menu_book");
    case StudySessionType::teoriaApprofondimento: return QStringLiteral("auto_stories");
    case StudySessionType::eserciziBase: return QStringLiteral("edit_note");
    case StudySessionType::eserciziAvanzati: return QStringLiteral("fitness_center");
    case StudySessionType::simulazione: return QStringLiteral("timer");
    case StudySessionType::ripassoLeggero: return QStringLiteral("replay");
    case StudySessionType::buffer: return QStringLiteral("spa");
    }
    return {};
}

// Leaves out the minutes when they are zero: 150 gives 2 hours and 30 minutes, 120 gives 2 hours,
// and 45 gives 0 hours and 45 minutes.
QString StudyPlanPreviewPageState::formatTotal(int minutes)
{
    const int hours = minutes / 60;
    const int rest = minutes % 60;
    return unbrokenText(rest > 0 ? texts().studyPlanPreviewDurationHoursMins(hours, rest) : texts().studyPlanPreviewDurationHours(hours));
}

QVariantList StudyPlanPreviewPageState::rows() const
{
    const QString locale = texts().localeCode();
    QVariantList out;
    for (const StudyPlanSession &s : m_sessions) {
        const std::optional<QTime> reminder = reminderOf(s.id);
        out << QVariantMap{{QStringLiteral("id"), s.id},
            {QStringLiteral("day"), LocalizedDateTimeFormat::formatDate(locale, QStringLiteral("MMMEEEEd"), s.date.date())},
            {QStringLiteral("title"), s.titolo}, {QStringLiteral("typeIndex"), int(s.type)},
            {QStringLiteral("typeLabel"), typeLabel(s.type)}, {QStringLiteral("typeIcon"), typeIcon(s.type)},
            {QStringLiteral("durationText"), unbrokenText(texts().studyPlanPreviewMinLabel(s.durataMinuti))},
            {QStringLiteral("reminderOn"), reminder.has_value()},
            {QStringLiteral("reminderText"), reminder ? previewHhmm(*reminder) : QString()}};
    }
    return out;
}

QString StudyPlanPreviewPageState::title() const
{
    return texts().studyPlanPreviewTitle();
}

QString StudyPlanPreviewPageState::totalText() const
{
    int total = 0;
    for (const StudyPlanSession &s : m_sessions)
        total += s.durataMinuti;
    return formatTotal(total);
}

QString StudyPlanPreviewPageState::subtitle() const
{
    return texts().studyPlanPreviewSessionCount(m_input.subjectName, count(), totalText());
}

QString StudyPlanPreviewPageState::eventDateText() const
{
    return texts().studyPlanPreviewEventDate(
        LocalizedDateTimeFormat::formatDate(texts(), QStringLiteral("yMMMd"), m_input.eventDate.date()));
}

QVariantList StudyPlanPreviewPageState::typeChoices() const
{
    QVariantList out;
    // The index is the enumeration's own number, which changeType() converts back.
    for (StudySessionType type : allStudySessionTypes())
        out << QVariantMap{{QStringLiteral("index"), int(type)}, {QStringLiteral("label"), typeLabel(type)},
            {QStringLiteral("icon"), typeIcon(type)}};
    return out;
}

QVariantList StudyPlanPreviewPageState::durationChoices() const
{
    QVariantList out;
    for (int minutes : kPreviewDurationChoices)
        out << QVariantMap{{QStringLiteral("minutes"), minutes},
            {QStringLiteral("label"), unbrokenText(texts().studyPlanPreviewMinutesLabel(minutes))}};
    return out;
}

void StudyPlanPreviewPageState::changeDate(const QString &id, const QDate &day)
{
    const int i = indexOf(id);
    if (i < 0 || !day.isValid())
        return;
    StudyPlanSession::Changes changes;
    // A moved session starts at midnight of the new day, losing its former time.
    changes.date = day.startOfDay();
    m_sessions[i] = m_sessions.at(i).copyWith(changes);
    // The row may move: with sessions on the 1st, 3rd and 5th, moving the first to the 4th makes
    // it second.
    sortByDate();
    emit rowsChanged();
}

void StudyPlanPreviewPageState::changeType(const QString &id, int typeIndex)
{
    const int i = indexOf(id);
    // The cast below would accept any integer, so the range is tested first. This relies on the
    // types being numbered from 0 without gaps.
    if (i < 0 || typeIndex < 0 || typeIndex >= allStudySessionTypes().size())
        return;
    StudyPlanSession::Changes changes;
    changes.type = StudySessionType(typeIndex);
    m_sessions[i] = m_sessions.at(i).copyWith(changes);
    emit rowsChanged();
}

void StudyPlanPreviewPageState::changeDuration(const QString &id, int minutes)
{
    const int i = indexOf(id);
    if (i < 0 || minutes <= 0)
        return;
    StudyPlanSession::Changes changes;
    changes.durataMinuti = minutes;
    m_sessions[i] = m_sessions.at(i).copyWith(changes);
    emit rowsChanged();
}

// Emits no rowsChanged(), unlike the other edits, so a title being typed does not rebuild the
// rows. The new text is in m_sessions at once and goes into the events on confirm().
void StudyPlanPreviewPageState::changeTitle(const QString &id, const QString &title)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    StudyPlanSession::Changes changes;
    changes.titolo = title;
    m_sessions[i] = m_sessions.at(i).copyWith(changes);
}

void StudyPlanPreviewPageState::deleteSession(const QString &id)
{
    const int i = indexOf(id);
    if (i < 0)
        return;
    m_sessions.removeAt(i);
    // Removed together with the session, so the map holds no times for ids that have left the
    // list.
    m_reminders.remove(id);
    emit rowsChanged();
}

void StudyPlanPreviewPageState::toggleReminder(const QString &id)
{
    if (indexOf(id) < 0)
        return;
    // Switching off forgets the chosen time: a reminder set to 18:30, then switched off and on,
    // returns at the default time.
    if (reminderOf(id))
        m_reminders.remove(id);
    else
        m_reminders.insert(id, kDefaultReminder);
    emit rowsChanged();
}

void StudyPlanPreviewPageState::setReminderTime(const QString &id, const QTime &time)
{
    if (indexOf(id) < 0 || !time.isValid())
        return;
    // Cut to whole minutes, as the displayed text shows no seconds; 18:30:45 is stored as 18:30.
    // Setting a time also turns on a reminder that was off.
    m_reminders.insert(id, QTime(time.hour(), time.minute()));
    emit rowsChanged();
}

void StudyPlanPreviewPageState::addSession()
{
    const QDateTime now = Clock::instance().now();
    StudyPlanSession s;
    s.id = QStringLiteral("manual_%1").arg(now.toMSecsSinceEpoch());
    // Two adds within one millisecond still get distinct ids.
    while (indexOf(s.id) >= 0)
        s.id += QLatin1Char('_');
    // Taking the last session's date, the latest in the list, lets the new one be appended without
    // sorting again. An empty list starts from the present moment.
    s.date = m_sessions.isEmpty() ? now : m_sessions.last().date;
    s.type = StudySessionType::teoriaBase;
    s.titolo = texts().studyPlanPreviewNewSession();
    s.durataMinuti = 60;
    m_sessions << s;
    m_reminders.insert(s.id, kDefaultReminder);
    emit rowsChanged();
}

// Overwrites individually chosen times and turns on reminders that were off. Returns the
// confirmation text to show, or an empty string when the time is invalid and nothing changed.
QString StudyPlanPreviewPageState::setAllReminders(const QTime &time)
{
    if (!time.isValid())
        return {};
    const QTime minute(time.hour(), time.minute());
    // The const view stops the loop from detaching, and so copying, the shared list.
    for (const StudyPlanSession &s : std::as_const(m_sessions))
        m_reminders.insert(s.id, minute);
    emit rowsChanged();
    return texts().studyPlanPreviewGlobalNotificationUpdated(LocalizedDateTimeFormat::formatTimeOfDay(texts(), minute));
}

// Drops the task handle, as do the two pickers below; the coroutine carries on by itself after the
// dialog opens.
void StudyPlanPreviewPageState::pickDate(const QString &id)
{
    auto picking = selectDate(id);
}

void StudyPlanPreviewPageState::pickReminderTime(const QString &id)
{
    auto picking = selectReminderTime(id);
}

void StudyPlanPreviewPageState::pickGlobalReminder()
{
    auto picking = selectGlobalReminder();
}

QCoro::Task<void> StudyPlanPreviewPageState::selectDate(QString id)
{
    const int i = indexOf(id);
    if (i < 0)
        co_return;
    QPointer<StudyPlanPreviewPageState> self(this);
    const QDate today = Clock::instance().now().date();
    // The range runs from yesterday to 365 days ahead.
    const std::optional<QDate> day = co_await PickerDialogs::pickDate(
        m_sessions.at(i).date.date(), today.addDays(-1), today.addDays(365), QString(), m_input.accentColor);
    // Passes the id on, not the index found earlier, because the list may have changed while the
    // dialog was open.
    if (self && day)
        changeDate(id, *day);
}

QCoro::Task<void> StudyPlanPreviewPageState::selectReminderTime(QString id)
{
    if (indexOf(id) < 0)
        co_return;
    QPointer<StudyPlanPreviewPageState> self(this);
    // Opens at the session's own time, or at the default when its reminder is off.
    const std::optional<QTime> time
        = co_await PickerDialogs::pickTime(reminderOf(id).value_or(kDefaultReminder), QString(), m_input.accentColor);
    if (self && time)
        setReminderTime(id, *time);
}

QCoro::Task<void> StudyPlanPreviewPageState::selectGlobalReminder()
{
    QPointer<StudyPlanPreviewPageState> self(this);
    const std::optional<QTime> time = co_await PickerDialogs::pickTime(
        kDefaultReminder, texts().studyPlanPreviewGlobalNotificationTime(), m_input.accentColor);
    if (!self || !time)
        co_return;
    // A floating message over the page for 4 s.
    const QString message = setAllReminders(*time);
    emit ToastHost::instance()->shown(ToastHost::Success, AppToast::defaultTitle(ToastHost::Success), message, kMessageMs,
        AppToast::accent(ToastHost::Success));
}

// Builds an unsaved event from its arguments and the current texts, without setting a row id. The
// present moment is passed in, so the result does not depend on reading the clock.
EventDiary StudyPlanPreviewPageState::toEvent(const StudyPlanSession &s, const std::optional<QTime> &reminder,
    const StudyPlanPreviewInput &input, const QDateTime &now)
{
    const CloudTimestamp stamp = CloudTimestamp::fromMillisecondsSinceEpoch(now.toMSecsSinceEpoch());
    EventDiary e;
    e.category = QStringLiteral("study_plan");
    e.title = texts().studyPlanPreviewTitle();
    // The session's own title goes into the notes, followed by a blank line and the note if there
    // is one.
    e.notes = s.nota.isEmpty() ? s.titolo : s.titolo + QStringLiteral("\n\n") + s.nota;
    e.date = s.date;
    e.subjectId = input.subjectId;
    // The manager page fills this with the parent's remote id, the kind of id by which it later
    // looks up the parent of each group.
    e.linkedEventId = input.parentEventId;
    e.duration = s.durataMinuti;
    e.scheduled = reminder.has_value();
    e.localNotificationActive = reminder.has_value();
    if (reminder) {
        // Joins the session's day with the reminder's time in local time: a session on 12 May at
        // 00:00 with an 18:30 reminder notifies on 12 May at 18:30.
        const QDateTime moment(s.date.date(), *reminder);
        e.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(moment.toMSecsSinceEpoch());
        e.notificationTime = previewHhmm(*reminder);
    } else {
        e.notificationTime = QString();
    }
    e.createdAt = stamp;
    e.updatedAt = stamp;
    return e;
}

// Keeps the list's date order and gives the events one shared timestamp.
QList<EventDiary> StudyPlanPreviewPageState::toEvents(const QDateTime &now) const
{
    QList<EventDiary> events;
    for (const StudyPlanSession &s : m_sessions)
        events << toEvent(s, reminderOf(s.id), m_input, now);
    return events;
}

void StudyPlanPreviewPageState::confirm()
{
    if (m_closed)
        return;
    // Set before the signal, so confirm() and cancel() together send one result, even if a handler
    // calls either again.
    m_closed = true;
    emit closeRequested(QVariant::fromValue(StudyPlanPreviewResult{toEvents(Clock::instance().now())}));
}

void StudyPlanPreviewPageState::cancel()
{
    if (m_closed)
        return;
    m_closed = true;
    // The invalid value is what tells a cancelled page from one confirmed with an empty list.
    emit closeRequested(QVariant());
}

QVariantMap StudyPlanPreviewPage::pageProperties(const StudyPlanPreviewInput &input)
{
    return {{QStringLiteral("input"), QVariant::fromValue(input)}};
}

SheetOptions StudyPlanPreviewPage::pageOptions()
{
    SheetOptions options = SheetOptions::fullScreenPage();
    options.cornerRadius = 0;
    return options;
}

std::optional<QList<EventDiary>> StudyPlanPreviewPage::eventsFromResult(const QVariant &result)
{
    // Gives no value for anything but a confirmed result, which may itself hold an empty list.
    // Callers must treat the two cases differently.
    if (result.metaType() != QMetaType::fromType<StudyPlanPreviewResult>())
        return std::nullopt;
    return result.value<StudyPlanPreviewResult>().events;
}

// Takes the input by value, so the coroutine owns it however long the page stays open.
QCoro::Task<std::optional<QList<EventDiary>>> StudyPlanPreviewPage::show(StudyPlanPreviewInput input)
{
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kPageUrl), pageProperties(input), pageOptions());
    co_return eventsFromResult(result);
}

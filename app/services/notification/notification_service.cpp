/*
 * Keeps the system's pending notifications in step with the diary's events and the weekday
 * homework check. The scheduling and cancelling coroutines go through ensureInitialized, which
 * resolves the zone, starts the client and connects the taps. Event reminders are then built by
 * reminderFor, which gives a complete notification or none. Ids are computed rather than stored: a
 * hash of the event id, or a slot counted from kDailyCheckBaseId, so a later call can find and
 * cancel what an earlier one scheduled. Taps run the other way, from the client through handleTap
 * to notificationClicked, and wait in m_keptTaps while nobody listens.
 */
#include "services/notification/notification_service.h"

#include "app_localizations.h"
#include "components/common/mascot_pose.h"
#include "components/dialogs/custom_dialog.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/prefs/preferences.h"
#include "services/language/app_language_service.h"
#include "services/notification/notification_payload.h"

#include <QFile>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QSet>
#include <QTimer>

Q_LOGGING_CATEGORY(lcNotify, "quillora.notifications")

using quillora::platform::Clock;
using quillora::platform::LocalNotifications;
using quillora::platform::Preferences;
using quillora::platform::ScheduledNotification;

namespace {

// One query shared by every instance of the service. A function-local static is built on first
// use, so connecting it does not depend on the order in which globals are initialized.
NotificationService::EventsOfDayQuery &eventsOfDayQuery()
{
    static NotificationService::EventsOfDayQuery query;
    return query;
}

QList<EventDiary> eventsOfDay(const QDateTime &dayStart)
{
    const auto &query = eventsOfDayQuery();
    // Without a query the day comes back empty, and dailyCheckBody words an empty day as "all
    // done"; the warning tells that case apart from a day that really has no homework.
    if (!query) {
        qCWarning(lcNotify) << "No events query connected; the daily check sees no homework";
        return {};
    }
    return query(dayStart);
}

constexpr int kMaxNotesLength = 100;

} // namespace

NotificationService &NotificationService::instance()
{
    // Created on first use and not deleted, so no destructor runs at exit, when other statics it
    // relies on may already be gone.
    static NotificationService *service = new NotificationService();
    return *service;
}

NotificationService::NotificationService(LocalNotifications *client, QObject *parent)
    : QObject(parent), m_client(client), m_zone(kFallbackTimeZone.toUtf8())
{
}

void NotificationService::setEventsOfDayQuery(EventsOfDayQuery query)
{
    eventsOfDayQuery() = std::move(query);
}

LocalNotifications &NotificationService::client() const
{
    return m_client ? *m_client : LocalNotifications::instance();
}

int NotificationService::notificationIdFor(const QString &eventId)
{
    // Unsigned on purpose: overflow wraps at 2^32, where a signed int would be undefined
    // behaviour. For "ab" the steps give 97, then 31 * 97 + 98 = 3105. The result has to be the
    // same in every run, because reminders scheduled by an earlier run are matched by it; another
    // formula would leave them impossible to find.
    quint32 h = 0;
    for (const QChar c : eventId)
        h = 31u * h + c.unicode();
    return int(h % 2147483647u);
}

QDateTime NotificationService::atLocalTime(QDate date, QTime time, const QTimeZone &zone)
{
    // Validity alone is not enough: Qt may answer a time inside a gap with a shifted one, so the
    // date and time are compared with what was asked for.
    const QDateTime exact(date, time, zone);
    if (exact.isValid() && exact.date() == date && exact.time() == time)
        return exact;
    // Inside a gap: walk the wall clock forward a minute at a time to the first time that exists.
    const QDateTime wall(date, QTime(time.hour(), time.minute()), Qt::UTC);
    // For 02:30 in Europe/Rome on the night clocks go forward, 02:31 to 02:59 do not exist either,
    // and step 30 gives 03:00. The wall clock is held in UTC, which has no gaps, so each step is
    // exactly one minute and rolls over midnight by itself. After a full day without a match the
    // unadjusted value is returned.
    for (int minutes = 1; minutes <= 24 * 60; ++minutes) {
        const QDateTime next = wall.addSecs(60LL * minutes);
        const QDateTime candidate(next.date(), next.time(), zone);
        if (candidate.isValid() && candidate.date() == next.date() && candidate.time() == next.time())
            return candidate;
    }
    return exact;
}

QList<QDateTime> NotificationService::dailyCheckOccurrences(const QDateTime &now, const QTimeZone &zone)
{
    const QTime checkTime(16, 0);
    QDate day = now.toTimeZone(zone).date();
    // The comparison is strict, so at exactly 16:00 today still counts. On a Friday at 16:30 the
    // day becomes Saturday, the loop below skips to Monday, and the ten checks end on the Friday
    // of the second week.
    if (atLocalTime(day, checkTime, zone) < now)
        day = day.addDays(1);
    QList<QDateTime> out;
    while (out.size() < kDailyCheckCount) {
        // Qt counts Monday as 1 and Sunday as 7. Each moment is rebuilt from its calendar date, so
        // 16:00 stays 16:00 across a clock change, which adding 24 hours would not ensure.
        if (day.dayOfWeek() <= 5)
            out.append(atLocalTime(day, checkTime, zone));
        day = day.addDays(1);
    }
    return out;
}

QString NotificationService::dailyCheckBody(const QList<EventDiary> &eventsOfDay, const AppLocalizations &texts)
{
    // The first open homework decides the text; events of other categories, such as tests, have no
    // say in it.
    for (const EventDiary &event : eventsOfDay) {
        if (event.category == QLatin1String("homework") && !event.done)
            return texts.notificationDailyHomeworkPendingBody();
    }
    return texts.notificationDailyHomeworkAllDoneBody();
}

QString NotificationService::reminderTitle(const EventDiary &event, const AppLocalizations &texts)
{
    // An empty title counts as missing. The category then picks the title, and a category other
    // than homework or test gets the general reminder title.
    if (event.title && !event.title->isEmpty())
        return *event.title;
    if (event.category == QLatin1String("homework"))
        return texts.notificationSettingsHomeworkTitle();
    if (event.category == QLatin1String("test"))
        return texts.notificationSettingsTestsTitle();
    return texts.notificationSettingsRemindersTitle();
}

QString NotificationService::reminderBody(const EventDiary &event, const AppLocalizations &texts)
{
    if (event.notes.isEmpty())
        return texts.notificationEventReminderBody();
    // Counted in UTF-16 units: notes of 150 become the first 100 plus three dots, 103 in all,
    // while notes of exactly 100 stay whole.
    if (event.notes.size() > kMaxNotesLength)
        return event.notes.left(kMaxNotesLength) + QStringLiteral("...");
    return event.notes;
}

const AppLocalizations &NotificationService::notificationTexts()
{
    // Read afresh on each call, so a changed app language applies from the next scheduling;
    // notifications already scheduled keep the words they were built with.
    const std::optional<QString> saved = AppLanguageService().getSavedLanguageCode();
    const QString code = saved && !saved->isEmpty()
        ? *saved
        : quillora::platform::DeviceEnvironment::instance().languageCode().toLower();
    // English for a language without a catalog.
    return AppLocalizations::forLanguage(code);
}

void NotificationService::configureTimeZone()
{
    if (m_timeZoneReady)
        return;
    QString name;
    // Three failures lead to the fallback zone: the client throws, it gives an empty name, or Qt
    // does not know the name it gave.
    try {
        name = client().deviceTimeZone();
    } catch (const std::exception &e) {
        qCDebug(lcNotify).noquote() << QStringLiteral("Failed to resolve device timezone: ") + QString::fromUtf8(e.what());
        name = kFallbackTimeZone;
    }
    if (name.isEmpty())
        name = kFallbackTimeZone;
    QTimeZone zone(name.toUtf8());
    if (!zone.isValid())
        zone = QTimeZone(kFallbackTimeZone.toUtf8());
    m_zone = zone;
    // Set for the fallback as well, so the device is not asked again during the life of this
    // object.
    m_timeZoneReady = true;
}

QCoro::Task<void> NotificationService::initialize()
{
    // Nothing suspends between this test and setting the flag at the end, so overlapping callers
    // cannot start the client twice. If a step throws, the flag stays false and the next call
    // tries again.
    if (m_initialized)
        co_return;
    configureTimeZone();
    LocalNotifications &platform = client();
    platform.initialize();
    connect(&platform, &LocalNotifications::tapped, this, &NotificationService::handleTap, Qt::UniqueConnection);
    m_initialized = true;
}

QCoro::Task<void> NotificationService::ensureInitialized()
{
    if (!m_initialized)
        co_await initialize();
}

void NotificationService::handleTap(const std::optional<QString> &payload)
{
    if (!payload)
        return;
    qCDebug(lcNotify).noquote() << QStringLiteral("Notification tapped with payload: ") + *payload;
    // An empty payload still counts as a tap here; only an absent one was dropped above.
    if (isSignalConnected(QMetaMethod::fromSignal(&NotificationService::notificationClicked)))
        emit notificationClicked(*payload);
    else
        m_keptTaps.append(*payload);
}

void NotificationService::connectNotify(const QMetaMethod &signal)
{
    // The first listener gets the taps that came before it (a tap that started the app), once
    // its connection is complete.
    if (signal == QMetaMethod::fromSignal(&NotificationService::notificationClicked) && !m_keptTaps.isEmpty())
        QTimer::singleShot(0, this, &NotificationService::deliverKeptTaps);
}

void NotificationService::deliverKeptTaps()
{
    // The listener may have disconnected again before the zero timer fired; the taps then stay
    // kept for the next one.
    if (!isSignalConnected(QMetaMethod::fromSignal(&NotificationService::notificationClicked)))
        return;
    // The list is emptied before anything is emitted. Several connections made in one turn of the
    // event loop queue several timers, and the later ones must find nothing left to deliver twice.
    const QStringList taps = std::exchange(m_keptTaps, {});
    for (const QString &payload : taps)
        emit notificationClicked(payload);
}

QCoro::Task<bool> NotificationService::areNotificationsEnabled()
{
    co_return client().areNotificationsEnabled().value_or(false);
}

QCoro::Task<bool> NotificationService::requestPermissions()
{
    const std::optional<bool> answer = co_await client().requestPermissions();
    co_return answer.value_or(false);
}

QCoro::Task<bool> NotificationService::ensurePermissions(QPointer<QObject> context)
{
    if (co_await areNotificationsEnabled())
        co_return true;
    // Tested after the await, because the page may have been destroyed while it was pending.
    if (!context)
        co_return false;
    // The dialog speaks the language the screens show.
    const AppLocalizations &texts = L10n::instance()->catalog();
    const std::optional<bool> answer = co_await CustomDialog::showMascotDialog(texts.notificationSettingsEnableButton(),
        texts.notificationPermissionRationale(), texts.notificationSettingsEnableButton(),
        MascotPose::assetPicture(kPermissionPicture), texts.cancel());
    // The answer is optional: a dialog that ends without one counts as a no, just like an explicit
    // false.
    if (answer != true)
        co_return false;
    co_return co_await requestPermissions();
}

std::optional<ScheduledNotification> NotificationService::reminderFor(const EventDiary &event,
                                                                     const AppLocalizations &texts) const
{
    const std::optional<QDateTime> moment = event.localNotificationDate();
    if (!moment || !event.localNotificationActive || !event.id)
        return std::nullopt;
    // A moment equal to now still passes. To callers "none" covers no date, a reminder switched
    // off, no event id and a moment already past alike.
    if (*moment < Clock::instance().now())
        return std::nullopt;
    ScheduledNotification n;
    n.id = notificationIdFor(*event.id);
    n.title = reminderTitle(event, texts);
    n.body = reminderBody(event, texts);
    n.payload = NotificationPayload::event(*event.id);
    // Changes the zone, not the instant: 14:00 UTC in winter becomes 15:00 for Europe/Rome.
    n.when = moment->toTimeZone(m_zone);
    return n;
}

void NotificationService::scheduleReminder(const EventDiary &event, const AppLocalizations &texts)
{
    const std::optional<ScheduledNotification> reminder = reminderFor(event, texts);
    if (!reminder)
        return;
    const ScheduledNotification &n = *reminder;
    client().schedule(n);
    qCDebug(lcNotify).noquote() << QStringLiteral("Notification scheduled for ") + n.title + QStringLiteral(" at ")
            + n.when.toString(Qt::ISODateWithMs);
}

QCoro::Task<void> NotificationService::scheduleEventNotification(EventDiary event)
{
    co_await ensureInitialized();
    // Saves the language look-up for events without a reminder; reminderFor repeats these tests
    // and adds those for the id and the past. Nothing is cancelled on this path, so a reminder
    // already pending under the id stays.
    if (!event.localNotificationDate() || !event.localNotificationActive)
        co_return;
    scheduleReminder(event, notificationTexts());
}

QCoro::Task<void> NotificationService::scheduleMultipleNotifications(QList<EventDiary> events)
{
    for (const EventDiary &event : std::as_const(events)) {
        if (event.localNotificationActive && event.localNotification)
            co_await scheduleEventNotification(event);
    }
}

QCoro::Task<void> NotificationService::ensureMultipleEventNotificationsScheduled(QList<EventDiary> events)
{
    if (events.isEmpty())
        co_return;
    co_await ensureInitialized();
    if (!(co_await areNotificationsEnabled()))
        co_return;
    // Matching is by id alone, so a pending reminder with an old time or text is left as it is;
    // updatePulledEventNotifications is the one that compares contents.
    QSet<int> pendingIds;
    for (const ScheduledNotification &n : client().pendingNotifications())
        pendingIds.insert(n.id);
    const QDateTime now = Clock::instance().now();
    for (const EventDiary &event : std::as_const(events)) {
        if (!event.id || event.id->trimmed().isEmpty() || !event.localNotificationActive)
            continue;
        const std::optional<QDateTime> moment = event.localNotificationDate();
        if (!moment || *moment < now || pendingIds.contains(notificationIdFor(*event.id)))
            continue;
        co_await scheduleEventNotification(event);
    }
}

QCoro::Task<void> NotificationService::updatePulledEventNotifications(QList<EventDiary> events)
{
    if (events.isEmpty())
        co_return;
    co_await ensureInitialized();
    // Kept as a value instead of returning early, because outdated reminders have to be cancelled
    // even while notifications are not allowed.
    const bool enabled = co_await areNotificationsEnabled();
    QHash<int, ScheduledNotification> pending;
    for (const ScheduledNotification &n : client().pendingNotifications())
        pending.insert(n.id, n);
    const AppLocalizations &texts = notificationTexts();
    for (const EventDiary &event : std::as_const(events)) {
        if (!event.id || event.id->trimmed().isEmpty())
            continue;
        const int id = notificationIdFor(*event.id);
        const std::optional<ScheduledNotification> wanted = reminderFor(event, texts);
        const auto held = pending.constFind(id);
        if (!wanted) {
            if (held != pending.cend())
                client().cancel(id);
            continue;
        }
        // QDateTime compares instants, so a pending time expressed in another zone still matches.
        // The payload needs no comparison, since it is made from the same event id as the
        // notification id.
        if (held != pending.cend() && held->when == wanted->when && held->title == wanted->title
            && held->body == wanted->body)
            continue;
        // Scheduling reuses the event's id. Without permission the pending reminder is known to be
        // outdated at this point, so it is removed rather than left to fire with the old time or
        // text.
        if (enabled)
            client().schedule(*wanted);
        else if (held != pending.cend())
            client().cancel(id);
    }
}

QCoro::Task<void> NotificationService::cancelEventNotification(QString eventId)
{
    co_await ensureInitialized();
    client().cancel(notificationIdFor(eventId));
    qCDebug(lcNotify).noquote() << QString::fromLatin1("Notification cancelled for event: ") + eventId;
}

QCoro::Task<int> NotificationService::cancelAllEventNotifications()
{
    co_await ensureInitialized();
    int cancelled = 0;
    for (const ScheduledNotification &n : client().pendingNotifications()) {
        // The daily checks are scheduled without a payload and drop out here; the id range below,
        // 7000 to 7009, keeps them out a second time.
        if (!n.payload || n.payload->trimmed().isEmpty())
            continue;
        if (n.id >= kDailyCheckBaseId && n.id < kDailyCheckBaseId + kDailyCheckCount)
            continue;
        if (NotificationPayload::parse(*n.payload).type != NotificationPayloadType::event)
            continue;
        client().cancel(n.id);
        ++cancelled;
    }
    qCDebug(lcNotify).noquote() << QString::fromLatin1("Event notifications cancelled: ") + QString::number(cancelled);
    co_return cancelled;
}

void NotificationService::cancelDailyChecks()
{
    // Clears every slot without asking which are pending, so it also works after a refresh made by
    // an earlier run.
    for (int i = 0; i < kDailyCheckCount; ++i)
        client().cancel(kDailyCheckBaseId + i);
}

QCoro::Task<void> NotificationService::cancelDailyHomeworkCheckNotifications()
{
    co_await ensureInitialized();
    cancelDailyChecks();
}

QCoro::Task<void> NotificationService::refreshDailyHomeworkCheckNotifications()
{
    co_await ensureInitialized();
    // Absent means on: only an explicit false switches the check off.
    Preferences &prefs = Preferences::instance();
    if (prefs.contains(kDailyCheckPrefKey) && !prefs.getBool(kDailyCheckPrefKey)) {
        cancelDailyChecks();
        co_return;
    }
    if (!(co_await areNotificationsEnabled())) {
        cancelDailyChecks();
        co_return;
    }
    const AppLocalizations &texts = notificationTexts();
    // Slots are not tied to dates: slot 0 is whichever check comes next. The old ones go first so
    // that none survives beside the new set.
    cancelDailyChecks();
    const QList<QDateTime> occurrences = dailyCheckOccurrences(Clock::instance().now(), m_zone);
    for (int i = 0; i < occurrences.size(); ++i) {
        const QDateTime &at = occurrences.at(i);
        // The homework due the next calendar day.
        const QDateTime nextDay = atLocalTime(at.date().addDays(1), QTime(0, 0), m_zone);
        ScheduledNotification n;
        n.id = kDailyCheckBaseId + i;
        n.title = texts.notificationDailyHomeworkTitle();
        // The text is fixed now, for checks up to two weeks ahead, and reflects the homework as it
        // stands at this refresh; later changes show only after another one. A Friday check looks
        // at Saturday's events.
        n.body = dailyCheckBody(eventsOfDay(nextDay), texts);
        n.when = at;
        client().schedule(n);
    }
}

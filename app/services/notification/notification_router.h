#pragma once

#include "classes/event_diary.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

enum class NotificationDestination { diary };

struct NotificationNavigationRequest {
    NotificationDestination destination = NotificationDestination::diary;
    QDateTime date;
};

// The pending navigation asked for by a tapped notification; the home page takes it (switches to
// the diary at the request's date) and clears it.
class NotificationNavigation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QDateTime date READ date NOTIFY changed)
public:
    static NotificationNavigation *notifier();
    static NotificationNavigation *create(QQmlEngine *, QJSEngine *);

    static void openDiaryDate(const QDateTime &date);
    Q_INVOKABLE static void clear();

    const std::optional<NotificationNavigationRequest> &request() const { return m_request; }
    bool pending() const { return m_request.has_value(); }
    QDateTime date() const { return m_request ? m_request->date : QDateTime(); }

signals:
    void changed();

private:
    NotificationNavigation() = default;
    void set(std::optional<NotificationNavigationRequest> request);
    std::optional<NotificationNavigationRequest> m_request;
};

// Turns a tapped notification's payload into a navigation request: drops blank payloads and a
// repeat of the same payload within 2 seconds (both the gate and the home page deliver every tap),
// and looks the event up by its local id, then by its cloud id.
class NotificationRouter {
public:
    // True when a navigation request was published. Errors of the event look-up propagate.
    static bool handle(const std::optional<QString> &payload);

    // The event look-ups, by local id and by cloud id; the database's getEvent and
    // getEventByRemoteId are connected here. Until then no event is found.
    struct EventLookup {
        std::function<std::optional<EventDiary>(const QString &id)> byLocalId;
        std::function<std::optional<EventDiary>(const QString &remoteId)> byRemoteId;
    };
    static void setEventLookup(EventLookup lookup);

    // Forgets the last routed payload (tests).
    static void resetRepeatFilter();
};

// Asks a returning user once, on a full-screen page, to allow notifications.
class NotificationPermissionPromptService {
public:
    static inline const QString kPromptedKey = QStringLiteral("notifications_permission_prompted");
    static inline const QString kSource = QStringLiteral("home_soft_prompt");

    static NotificationPermissionPromptService &instance();

    // True when the page was shown. Shown at most once per installation, from the second counted
    // home-page open, and only while notifications are not allowed.
    QCoro::Task<bool> maybeShowSoftPrompt(QPointer<QObject> context, int sessionNumber);
    bool hasBeenPrompted() const;
    void markPrompted() const;

    // Opens the onboarding's notification permission step as a full-screen page with the given
    // source and completes when that page is closed. The onboarding connects it.
    using PermissionPage = std::function<QCoro::Task<void>(QPointer<QObject> context, QString source)>;
    static void setPermissionPage(PermissionPage page);

private:
    NotificationPermissionPromptService() = default;
};

#pragma once

#include "models/student_profile.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>

// The gate: the first page of every start. While it runs the start-up checks that need the
// window it shows a spinner, then either the onboarding flow or the home page. It also routes
// notification taps and follows profile-registry changes that arrive from the cloud.
// HomePageWrapper.qml binds to it.
class HomePageWrapperState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool onboardingCompleted READ onboardingCompleted NOTIFY changed)
    Q_PROPERTY(bool hasLocalData READ hasLocalData NOTIFY changed)
    // The page the gate chose, empty while it checks; one property, so that only that page is
    // ever built (never the other one for a moment on the way).
    Q_PROPERTY(QUrl page READ page NOTIFY changed)
    // The chosen page's initial properties (the onboarding's isLegacyMigrated).
    Q_PROPERTY(QVariantMap pageProperties READ pageProperties NOTIFY changed)

public:
    explicit HomePageWrapperState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    bool hasLocalData() const { return m_hasLocalData; }
    QUrl page() const;
    QVariantMap pageProperties() const;

    static inline const QString kHomePageUrl = QStringLiteral("qrc:/Quillora/pages/home_page/HomePage.qml");
    static inline const QString kOnboardingUrl = QStringLiteral("qrc:/Quillora/pages/onboarding/OnboardingFlowPage.qml");

    // Called by the page after its first frame: the first gate of a start runs the checks; a gate
    // built again within the start (a language change) shows the page already chosen.
    Q_INVOKABLE void startAfterFirstFrame();
    // The start's checks: they go on when this gate is built again meanwhile, and their
    // questions open on the window the student keeps.
    static QCoro::Task<void> checkOnboardingAndYear();
    static QCoro::Task<void> checkScholasticYear();
    QCoro::Task<void> refreshProfilesFromRegistry();
    // The end of the onboarding flow (its answers are stored): the home page replaces it and,
    // unless the cloud is unusable, the sync engine starts.
    Q_INVOKABLE void finishOnboarding();

    // Moves the whole app to another student profile (stop sync, switch database, reload pages,
    // restart sync); used when the cloud changed the active profile.
    using ProfileSwitcher = std::function<QCoro::Task<void>(StudentProfile profile)>;
    static void setProfileSwitcher(ProfileSwitcher switcher);

signals:
    void changed();

private:
    QCoro::Task<void> handleNotificationTap(QString payload);
    // Tells the student, one dialog each, what opening the databases found: a damaged file kept
    // aside, missing tables or columns made again, or a file of a newer version left untouched. Runs once the spinner is gone.
    static QCoro::Task<void> showDatabaseNotices();
    static QCoro::Task<void> startSyncAfterOnboarding();
    static void setupProfiles();
    // Shows what the start decided, once it has.
    void takeDecision();

    bool m_loading = true;
    bool m_onboardingCompleted = false;
    bool m_hasLocalData = false;
    bool m_started = false;
};

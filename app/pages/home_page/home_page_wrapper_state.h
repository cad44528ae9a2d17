#pragma once

#include "models/student_profile.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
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

public:
    explicit HomePageWrapperState(QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool onboardingCompleted() const { return m_onboardingCompleted; }
    bool hasLocalData() const { return m_hasLocalData; }

    // Called by the page after its first frame; runs the checks once.
    Q_INVOKABLE void startAfterFirstFrame();
    QCoro::Task<void> checkOnboardingAndYear();
    QCoro::Task<void> checkScholasticYear();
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
    QCoro::Task<void> showDatabaseNotices();
    QCoro::Task<void> startSyncAfterOnboarding();
    void setupProfiles();

    bool m_loading = true;
    bool m_onboardingCompleted = false;
    bool m_hasLocalData = false;
    bool m_started = false;
    bool m_showingNotices = false;
};

#pragma once

#include "services/sync/sync_progress.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The home page: four swipeable tabs (diary, schedule, grades, profile), the paper bottom bar with
// its add button, the banner of the first cloud import, and, after the first frame, the one-time
// prompts and the two outside ways into the diary (notification taps and widget links).
// HomePage.qml binds to it and forwards the user's actions.
class HomePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentIndex READ currentIndex WRITE setCurrentIndex NOTIFY currentIndexChanged)
    Q_PROPERTY(bool animateTabChange READ animateTabChange NOTIFY currentIndexChanged)
    Q_PROPERTY(bool showExtraButton READ showExtraButton NOTIFY currentIndexChanged)
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(bool importBannerVisible READ importBannerVisible NOTIFY progressChanged)
    Q_PROPERTY(QVariantMap importedCounts READ importedCounts NOTIFY progressChanged)
    Q_PROPERTY(int rebuilds READ rebuilds NOTIFY rebuilt)

public:
    static constexpr int kTabCount = 4;
    static constexpr int kDiaryTab = 0;
    static constexpr int kScheduleTab = 1;
    static constexpr int kGradesTab = 2;
    static constexpr int kProfileTab = 3;
    static inline const QString kAppOpenCountKey = QStringLiteral("app_open_count");
    static inline const QString kWidgetPromptShownKey = QStringLiteral("widget_prompt_shown");

    explicit HomePageState(QObject *parent = nullptr);
    ~HomePageState() override;

    int currentIndex() const { return m_currentIndex; }
    // A swipe of the tab view: the index follows.
    void setCurrentIndex(int index);
    bool animateTabChange() const { return m_animate; }
    // The add button shows on the diary, schedule and grades tabs.
    bool showExtraButton() const { return showsExtraButton(m_currentIndex); }
    static bool showsExtraButton(int tabIndex) { return tabIndex >= kDiaryTab && tabIndex < kProfileTab; }
    // { icon, label key } per tab, in tab order.
    QVariantList tabs() const;
    bool importBannerVisible() const;
    // "subjects", "periods", "events" and "votes" (0 when absent).
    QVariantMap importedCounts() const;
    int rebuilds() const { return m_rebuilds; }

    // A tap on the bottom bar.
    Q_INVOKABLE void tapTab(int index);
    // The add button: the add form of the current tab.
    Q_INVOKABLE void addTapped();
    QCoro::Task<void> showAddMenu();
    // The import banner's action.
    Q_INVOKABLE void openSyncDetails();
    // Called by the page after its first frame.
    Q_INVOKABLE void startAfterFirstFrame();
    QCoro::Task<void> postFrameInit();

    // The day a widget link opens: "target" tomorrow (the next calendar day) wins over "date"; an
    // ISO date or date-time gives its day at midnight, an unreadable one `now`; neither gives today
    // at midnight.
    static QDateTime dayForWidgetLink(const QUrl &link, const QDateTime &now);
    void handleHomeWidgetUri(const std::optional<QUrl> &link);

    // Used by HomePage::goToTab / reloadAfterProfileSwitch.
    Q_INVOKABLE void goToTabImpl(int index);
    void reloadAllPagesAfterProfileSwitch();

    // Whether the device reports a network connection (counting opens needs one).
    static void setConnectivityCheck(std::function<bool()> isOnline);
    // Opens the widget set-up page and completes when it is closed.
    using PageOpener = std::function<QCoro::Task<void>(QPointer<QObject> context)>;
    static void setWidgetPromptPage(PageOpener opener);
    // Opens the account-sync page in its link mode (the import banner's details).
    static void setAccountSyncPage(PageOpener opener);

signals:
    void currentIndexChanged();
    void progressChanged();
    void rebuilt();

private:
    void setIndex(int index, bool animate);
    void onProgressChanged();
    void onNavigationRequest();
    QCoro::Task<void> handleNotificationTap(QString payload);
    QCoro::Task<void> maybeRequestTrackingAfterOnboarding();
    QCoro::Task<bool> maybeShowNotificationSoftPrompt();
    QCoro::Task<void> maybeShowWidgetPrompt(bool softPromptShown);
    // The widget's taps; with the link the app was started from when this page opens the start.
    void setupHomeWidgetListener(bool withLaunchLink);
    // The notification taps and widget links; when this page opens the start, also the launch
    // link, the open count and the two prompts (steps 2 to 6).
    QCoro::Task<void> runPromptSteps(bool opening);
    static void logHomeViewed();
    QCoro::Task<void> showAddEventBottomSheet();
    QCoro::Task<void> addGrade();
    QCoro::Task<bool> ensureScholasticConfigForQuickAdd();
    QCoro::Task<void> reopenSettings();
    static bool importing(const SyncProgress &progress);

    // The language this page's window was built in.
    const QString m_language;
    int m_currentIndex = 0;
    bool m_animate = true;
    bool m_wasImporting = false;
    bool m_postFrameStarted = false;
    bool m_reopenSettings = false;
    int m_rebuilds = 0;
    QMetaObject::Connection m_tapConnection;
    QMetaObject::Connection m_widgetTapConnection;
};

// The home page's static entry points for other parts of the app; they act on the home page that
// is shown, if any.
class HomePage {
public:
    // Switches to the tab without animation; an index outside 0..3 does nothing.
    static void goToTab(int index);
    // The window is about to be rebuilt in a new language chosen on the settings page: the next
    // home page opens on the profile tab with the settings page on top, where the student was.
    static void returnToSettingsAfterRebuild();
    static void reloadAfterProfileSwitch();
    // The shown home page (tests).
    static HomePageState *current();
};

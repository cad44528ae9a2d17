#pragma once

#include "pages/diary/add_event_page.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The diary tab's process-wide notifiers, through which the rest of the app steers it: a pending
// request to show a date, the reload signal for every live day page, and the day the pager shows.
// They outlive every diary page.
class DiaryPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DiaryPageState)
    QML_SINGLETON
    Q_PROPERTY(QDateTime requestedDate READ requestedDate NOTIFY requestedDateChanged)
    Q_PROPERTY(QDateTime reloadStamp READ reloadStamp NOTIFY reloadRequested)
public:
    static DiaryPage *notifier();
    static DiaryPage *create(QQmlEngine *, QJSEngine *);

    // Asks the diary to show the date; a live diary moves its pager there at once, otherwise the
    // next diary page does when it starts.
    static void openDate(const QDateTime &date);
    // The day the pager shows (local midnight); today before any diary page has shown a day.
    static QDateTime currentSelectedDate();
    // Tells every live day page to reload its day and week events.
    static void reloadEvents();

    QDateTime requestedDate() const { return m_requestedDate; }
    // The pending request, cleared, so the same date can be asked for again.
    std::optional<QDateTime> takeRequestedDate();
    QDateTime reloadStamp() const { return m_reloadStamp; }
    void setCurrentSelectedDate(const QDate &day);

signals:
    void requestedDateChanged();
    void reloadRequested();
    void currentSelectedDateChanged();

private:
    DiaryPage() = default;
    QDateTime m_requestedDate;
    QDateTime m_reloadStamp;
    QDate m_currentSelectedDate;
};

// The diary tab: a pager of day pages, page 1100 being today and page i the day i - 1100
// calendar days from today, with the AI and study-plan buttons. DiaryPage.qml binds to it.
// "Today" is the date the pages are counted from; when the date changes while the diary is open
// (midnight, a resume on another day, a clock change) the pages are counted from the new day and
// the pager keeps one day on screen: the new today when it showed today, else the day it showed.
class DiaryPagerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString today READ todayIso NOTIFY todayChanged)
    Q_PROPERTY(int currentPage READ currentPage NOTIFY selectedDateChanged)
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY selectedDateChanged)
    Q_PROPERTY(bool showsCloudButtons READ showsCloudButtons CONSTANT)
    Q_PROPERTY(int pageCount READ pageCount CONSTANT)
    Q_PROPERTY(int todayPage READ todayPage CONSTANT)
public:
    static constexpr int kTodayPage = 1100;
    // A page with no day after it would still be a page; the pager's list stops this far on.
    static constexpr int kPageCount = kTodayPage + 36600;

    using PageOpener = std::function<QCoro::Task<void>(QPointer<QObject> context)>;

    explicit DiaryPagerState(QObject *parent = nullptr);
    ~DiaryPagerState() override;

    static int pageCount() { return kPageCount; }
    static int todayPage() { return kTodayPage; }
    int currentPage() const { return pageForDate(m_selectedDate, m_today); }
    QString todayIso() const { return m_today.toString(Qt::ISODate); }
    QDate selectedDate() const { return m_selectedDate; }
    // The AI chat and the study plans need the cloud: hidden in restricted mode and after an
    // offline start.
    static bool showsCloudButtons();

    // Calendar-day arithmetic, so pages and dates agree across daylight-saving changes.
    static QDate dateForPage(int page, const QDate &today);
    // The page of a day; days before page 0 give page 0.
    static int pageForDate(const QDate &day, const QDate &today);

    // The page's start: shows today, logs "diary_viewed".
    Q_INVOKABLE void start();
    // The diary tab is shown again after another tab: it starts over on today, as a new diary
    // page does, and logs "diary_viewed" again.
    Q_INVOKABLE void showAgain();
    // After the first frame: a date asked for before the page started.
    Q_INVOKABLE void handlePendingRequest();
    // The pager settled on (or passed over) a page.
    Q_INVOKABLE void pageChanged(int page);
    // The day of a page as ISO text, counted from `todayIso` (the `today` property, passed in so
    // that a binding on it follows a change of date).
    Q_INVOKABLE QString dateOfPage(int page, const QString &todayIso) const;
    // Moves the pager to the day (clamped to page 0); the day already shown changes nothing.
    void navigateToDate(const QDate &day);
    Q_INVOKABLE void navigateToIsoDate(const QString &iso) { navigateToDate(QDate::fromString(iso, Qt::ISODate)); }
    Q_INVOKABLE void goToToday();
    Q_INVOKABLE void openAiChat();
    Q_INVOKABLE void openStudyPlans();

    static void setAiChatPage(PageOpener opener);
    static void setStudyPlanManagerPage(PageOpener opener);

    // The local date is now `today` (a change of date while the page is live).
    void followDate(const QDate &today);

signals:
    void todayChanged();
    void selectedDateChanged();
    // The view animates its pager to this page over 300 ms.
    void scrollToPageRequested(int page);
    // The view stands on this page at once, without an animation.
    void positionAtPageRequested(int page);

private:
    static QDate today();
    void onRequestedDateChanged();

    void logViewed();

    QDate m_today;
    QDate m_selectedDate;
    bool m_started = false;
};

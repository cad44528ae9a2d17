/*
 * Connects the diary's pager with the rest of the app. One shared DiaryPage object carries
 * requested dates, the selected day and reload signals, while DiaryPagerState turns days into page
 * numbers and back. Pages are counted from today, so when the date changes the same day gets
 * another number and the view has to be repositioned. A requested date waits in DiaryPage until a
 * started pager takes it, and the pager copies each new selection back there.
 */
#include "pages/diary/diary_page.h"

#include "redux/app_flags.h"
#include "platform/clock/clock.h"
#include "services/analytics/analytics_service.h"
#include "utils/day_watcher.h"

#include <QQmlEngine>

#include <algorithm>

using quillora::platform::Clock;

namespace {

// Empty until the app sets it, and shared by all pagers; an empty opener makes the button open
// nothing.
DiaryPagerState::PageOpener &aiChatSlot()
{
    static DiaryPagerState::PageOpener opener;
    return opener;
}

DiaryPagerState::PageOpener &studyPlansSlot()
{
    static DiaryPagerState::PageOpener opener;
    return opener;
}

} // namespace

// Created on first use and never deleted, so C++ code can reach it before QML asks for it.
DiaryPage *DiaryPage::notifier()
{
    static DiaryPage *page = new DiaryPage();
    return page;
}

DiaryPage *DiaryPage::create(QQmlEngine *, QJSEngine *)
{
    // QML gets the same object that C++ uses. Without C++ ownership the engine could delete it
    // while other code still relies on it.
    QQmlEngine::setObjectOwnership(notifier(), QQmlEngine::CppOwnership);
    return notifier();
}

void DiaryPage::openDate(const QDateTime &date)
{
    // The date is stored before the signal, because a started pager takes it during the emit;
    // otherwise it stays for later.
    notifier()->m_requestedDate = date;
    emit notifier()->requestedDateChanged();
}

std::optional<QDateTime> DiaryPage::takeRequestedDate()
{
    if (!m_requestedDate.isValid())
        return std::nullopt;
    const QDateTime requested = m_requestedDate;
    // Cleared as it is handed out, so one request moves the pager only once.
    m_requestedDate = QDateTime();
    return requested;
}

QDateTime DiaryPage::currentSelectedDate()
{
    const QDate shown = notifier()->m_currentSelectedDate;
    // Before a pager has reported a day, today stands in. The result is midnight at the start of
    // the day.
    return QDateTime(shown.isValid() ? shown : Clock::instance().now().date(), QTime(0, 0));
}

void DiaryPage::setCurrentSelectedDate(const QDate &day)
{
    if (day == m_currentSelectedDate)
        return;
    m_currentSelectedDate = day;
    emit currentSelectedDateChanged();
}

void DiaryPage::reloadEvents()
{
    // The stamp is set first, so listeners to the signal already see the new one.
    notifier()->m_reloadStamp = Clock::instance().now();
    emit notifier()->reloadRequested();
}

DiaryPagerState::DiaryPagerState(QObject *parent) : QObject(parent), m_today(today()), m_selectedDate(m_today)
{
    connect(DiaryPage::notifier(), &DiaryPage::requestedDateChanged, this, &DiaryPagerState::onRequestedDateChanged);
    connect(&DayWatcher::instance(), &DayWatcher::dateChanged, this, &DiaryPagerState::followDate);
}

DiaryPagerState::~DiaryPagerState() = default;

QDate DiaryPagerState::today()
{
    return Clock::instance().now().date();
}

bool DiaryPagerState::showsCloudButtons()
{
    return !AppFlags::restrictedMode && !AppFlags::startedOffline;
}

// With 14 March as today, page kTodayPage + 3 is 17 March and kTodayPage - 1 is 13 March.
QDate DiaryPagerState::dateForPage(int page, const QDate &today)
{
    return today.addDays(qint64(page) - kTodayPage);
}

int DiaryPagerState::pageForDate(const QDate &day, const QDate &today)
{
    const qint64 page = kTodayPage + today.daysTo(day);
    // Days beyond the pager's range land on its first or last page, so the way back through
    // dateForPage() gives that page's day instead.
    return int(std::clamp<qint64>(page, 0, kPageCount - 1));
}

QString DiaryPagerState::dateOfPage(int page, const QString &todayIso) const
{
    const QDate from = QDate::fromString(todayIso, Qt::ISODate);
    return dateForPage(page, from.isValid() ? from : m_today).toString(Qt::ISODate);
}

void DiaryPagerState::followDate(const QDate &newToday)
{
    if (!newToday.isValid() || newToday == m_today)
        return;
    // Decided before m_today moves. When the 14th turns into the 15th, a pager showing the 14th
    // follows to the 15th, while one showing the 10th stays there, though its page is now five
    // before today instead of four.
    const bool showedToday = m_selectedDate == m_today;
    m_today = newToday;
    emit todayChanged();
    if (showedToday)
        m_selectedDate = m_today;
    DiaryPage::notifier()->setCurrentSelectedDate(m_selectedDate);
    emit selectedDateChanged();
    if (m_started)
        emit positionAtPageRequested(currentPage());
}

void DiaryPagerState::start()
{
    if (m_started)
        return;
    m_started = true;
    // The object may have been built on an earlier day, so today is read again before the first
    // selection.
    m_today = today();
    emit todayChanged();
    m_selectedDate = m_today;
    DiaryPage::notifier()->setCurrentSelectedDate(m_selectedDate);
    emit selectedDateChanged();
    logViewed();
}

void DiaryPagerState::showAgain()
{
    if (!m_started)
        return;
    if (m_today != today()) {
        m_today = today();
        emit todayChanged();
    }
    m_selectedDate = m_today;
    DiaryPage::notifier()->setCurrentSelectedDate(m_selectedDate);
    emit selectedDateChanged();
    emit positionAtPageRequested(kTodayPage);
    logViewed();
    // Runs last, so that a date still waiting wins over the return to today.
    onRequestedDateChanged();
}

void DiaryPagerState::logViewed()
{
    AnalyticsService::instance().logEvent(QStringLiteral("diary_viewed"), {{QStringLiteral("screen_name"), QStringLiteral("diary")}});
}

void DiaryPagerState::handlePendingRequest()
{
    onRequestedDateChanged();
}

void DiaryPagerState::onRequestedDateChanged()
{
    // Must come before the take: a pager that has not started would use up the request without
    // being able to scroll to it.
    if (!m_started)
        return;
    const std::optional<QDateTime> requested = DiaryPage::notifier()->takeRequestedDate();
    if (requested)
        navigateToDate(requested->date());
}

void DiaryPagerState::pageChanged(int page)
{
    const QDate day = dateForPage(std::clamp(page, 0, kPageCount - 1), m_today);
    // A report of the day already selected ends here, so repositioning after a date change raises
    // no second signal.
    if (day == m_selectedDate)
        return;
    m_selectedDate = day;
    DiaryPage::notifier()->setCurrentSelectedDate(day);
    emit selectedDateChanged();
}

void DiaryPagerState::navigateToDate(const QDate &day)
{
    if (!day.isValid())
        return;
    // The page is limited to the pager's range before the comparison, so a day far in the future
    // does not scroll again from the last page.
    const int page = pageForDate(day, m_today);
    if (page == currentPage())
        return;
    // Only asks the view to scroll; the selection changes when pageChanged() reports the page.
    emit scrollToPageRequested(page);
}

void DiaryPagerState::goToToday()
{
    // The tap itself is a look at the clock: it never goes to a day the pages no longer call today.
    followDate(today());
    navigateToDate(m_today);
}

void DiaryPagerState::openAiChat()
{
    AnalyticsService::instance().logEvent(QStringLiteral("ai_ask_clicked"),
        {{QStringLiteral("screen_name"), QStringLiteral("diary")}, {QStringLiteral("origin"), QStringLiteral("diary_page")},
            {QStringLiteral("ai_entrypoint"), QStringLiteral("diary_page")}});
    // The click is logged even when no opener is set. The returned task runs on after this
    // variable is gone.
    if (aiChatSlot())
        auto opening = aiChatSlot()(this);
}

void DiaryPagerState::openStudyPlans()
{
    if (studyPlansSlot())
        auto opening = studyPlansSlot()(this);
}

void DiaryPagerState::setAiChatPage(PageOpener opener)
{
    aiChatSlot() = std::move(opener);
}

void DiaryPagerState::setStudyPlanManagerPage(PageOpener opener)
{
    studyPlansSlot() = std::move(opener);
}

#include "pages/diary/diary_page.h"

#include "components/kit/sheet_host.h"
#include "platform/clock/clock.h"

#include <QQmlEngine>

using quillora::platform::Clock;

namespace {

QVariantMap addEventProperties(const QDateTime &date, const std::optional<QString> &initialCategory)
{
    QVariantMap properties;
    properties.insert(QStringLiteral("date"), date);
    properties.insert(QStringLiteral("initialCategory"), initialCategory.value_or(QString()));
    return properties;
}

} // namespace

DiaryPage *DiaryPage::notifier()
{
    static DiaryPage *page = new DiaryPage();
    return page;
}

DiaryPage *DiaryPage::create(QQmlEngine *, QJSEngine *)
{
    QQmlEngine::setObjectOwnership(notifier(), QQmlEngine::CppOwnership);
    return notifier();
}

void DiaryPage::openDate(const QDateTime &date)
{
    notifier()->m_requestedDate = date;
    emit notifier()->requestedDateChanged();
}

QDateTime DiaryPage::currentSelectedDate()
{
    const QDateTime requested = notifier()->m_requestedDate;
    if (requested.isValid())
        return QDateTime(requested.date(), QTime(0, 0));
    return QDateTime(Clock::instance().now().date(), QTime(0, 0));
}

void DiaryPage::reloadEvents()
{
    notifier()->m_reloadStamp = Clock::instance().now();
    emit notifier()->reloadRequested();
}

QCoro::Task<std::optional<bool>> AddEventPage::showAsBottomSheet(QPointer<QObject>, QDateTime date,
    std::optional<QString> initialCategory)
{
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kSheetUrl), addEventProperties(date, initialCategory));
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

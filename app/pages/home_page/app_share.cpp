/*
 * Offers the localized invitation to the app through the system's share sheet. share starts the
 * shareApp coroutine and returns at once; shareApp builds the text with the store link, awaits the
 * sheet and shows a toast only when the outcome is Copied.
 */
#include "pages/home_page/app_share.h"

#include "app_localizations.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "platform/share/share_sheet.h"
#include "services/review/app_review_service.h"

#include <QQmlEngine>
#include <QQuickItem>

using quillora::platform::ShareOutcome;
using quillora::platform::ShareSheet;

namespace {

std::optional<QRectF> originOf(QObject *context)
{
    auto *item = qobject_cast<QQuickItem *>(context);
    if (!item || item->width() <= 0 || item->height() <= 0)
        return std::nullopt;
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

} // namespace

AppShare *AppShare::instance()
{
    static AppShare *share = new AppShare();
    return share;
}

AppShare *AppShare::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the QML engine could delete the static instance that instance() goes
    // on returning.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

QCoro::Task<void> AppShare::shareApp(QPointer<QObject> context)
{
    const AppLocalizations &catalog = L10n::instance()->catalog();
    const QString link = AppReviewService::storeListing().webPageUrl().value_or(QUrl()).toString();
    const QString text = catalog.diaryShareAppMessage(link);
    const QString subject = catalog.diaryShareAppTitle();
    const ShareOutcome outcome = co_await ShareSheet::instance().share(text, subject, originOf(context.data()));
    // The tapped item may be destroyed while the sheet is open, so the pointer is tested again
    // before it carries the toast.
    if (outcome == ShareOutcome::Copied && context)
        AppToast::success(context.data(), L10n::instance()->catalog().linksCopied());
}

void AppShare::share(QObject *context)
{
    auto sharing = shareApp(context);
}

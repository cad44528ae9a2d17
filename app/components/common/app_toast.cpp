/*
 * Raises short banners from C++ and QML. Both sets of entry points end in show, which fills in
 * title, duration and accent for the kind and emits one signal on the shared ToastHost. Nothing is
 * drawn or queued here, so a toast sent while no listener is connected is lost.
 */
#include "components/common/app_toast.h"

#include "l10n_qml.h"

#include <QJSEngine>

ToastHost *ToastHost::instance()
{
    static ToastHost *single = new ToastHost();
    return single;
}

ToastHost *ToastHost::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the QML engine could delete the singleton while the static pointer
    // still pointed to it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

AppToast *AppToast::create(QQmlEngine *, QJSEngine *)
{
    static AppToast *single = new AppToast();
    QJSEngine::setObjectOwnership(single, QJSEngine::CppOwnership);
    return single;
}

int AppToast::durationMs(ToastHost::Kind kind)
{
    return kind == ToastHost::Success ? 3000 : 4000;
}

QColor AppToast::accent(ToastHost::Kind kind)
{
    switch (kind) {
    case ToastHost::Success: return QColor::fromRgba(0xFF4CAF50);
    case ToastHost::Warning: return QColor::fromRgba(0xFFF59E0B);
    default: return QColor::fromRgba(0xFFEF4444);
    }
}

QString AppToast::defaultTitle(ToastHost::Kind kind)
{
    const AppLocalizations &cat = L10n::instance()->catalog();
    switch (kind) {
    case ToastHost::Success: return cat.toastSuccessTitle();
    case ToastHost::Warning: return cat.toastWarningTitle();
    default: return cat.toastErrorTitle();
    }
}

void AppToast::show(const QObject *context, ToastHost::Kind kind, const QString &message, const std::optional<QString> &title)
{
    if (!context)
        return;
    // A given title wins even when it is an empty string; only nullopt falls back to the catalog.
    // A warning without a title goes out with the catalog's warning title, 4000 ms and accent
    // 0xFFF59E0B.
    emit ToastHost::instance()->shown(kind, title.value_or(defaultTitle(kind)), message, durationMs(kind), accent(kind));
}

void AppToast::success(const QObject *context, const QString &message, const std::optional<QString> &title)
{
    show(context, ToastHost::Success, message, title);
}

void AppToast::warning(const QObject *context, const QString &message, const std::optional<QString> &title)
{
    show(context, ToastHost::Warning, message, title);
}

void AppToast::error(const QObject *context, const QString &message, const std::optional<QString> &title)
{
    show(context, ToastHost::Error, message, title);
}

namespace {
std::optional<QString> titleOf(const QVariant &title)
{
    // QML's undefined arrives as an invalid variant and null as a null one; both become nullopt so
    // that show picks the default title.
    if (!title.isValid() || title.isNull())
        return std::nullopt;
    return title.toString();
}
} // namespace

void AppToast::showSuccess(const QString &message, const QVariant &title)
{
    success(this, message, titleOf(title));
}

void AppToast::showWarning(const QString &message, const QVariant &title)
{
    warning(this, message, titleOf(title));
}

void AppToast::showError(const QString &message, const QVariant &title)
{
    error(this, message, titleOf(title));
}

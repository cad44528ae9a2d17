/*
 * Decides at start whether the app can use its cloud services, and picks its language. The cloud
 * start runs first, with a time limit; a network probe follows only if that worked, the device was
 * online and a probe address is set. Failures travel as exceptions up to decideCloudAvailability,
 * which logs them and turns them into AppFlags::restrictedMode.
 */
#include "main/startup.h"

#include "app_localizations.h"
#include "redux/app_flags.h"
#include "main/latch.h"
#include "platform/cloud/cloud.h"
#include "platform/prefs/preferences.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkInformation>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcStartup, "quillora.startup")

using quillora::platform::Cloud;
using quillora::platform::Preferences;

namespace startup {

QCoro::Task<void> initializeCloud(std::chrono::milliseconds timeout)
{
    if (Preferences::instance().getBool(kForceRestrictedKey))
        throw std::runtime_error("cloud start disabled by settings");
    // The cloud start and the time-out race; the first to finish decides.
    auto state = std::make_shared<std::pair<bool, std::exception_ptr>>(false, nullptr);
    // The latch lives in this coroutine's frame, but the cloud start may finish after the time-out
    // has ended it. That is why the result is held by a shared pointer and the latch is reached
    // through a QPointer, which becomes null once the latch is gone.
    Latch latch;
    QPointer<Latch> guard(&latch);
    QTimer::singleShot(timeout, &latch, &Latch::fire);
    // Takes its data as parameters, not captures: parameters are copied into the coroutine's own
    // frame and stay valid after this lambda is destroyed.
    auto start = [](std::shared_ptr<std::pair<bool, std::exception_ptr>> state, QPointer<Latch> guard) -> QCoro::Task<void> {
        try {
            co_await Cloud::initialize();
        } catch (...) {
            state->second = std::current_exception();
        }
        state->first = true;
        if (guard)
            guard->fire();
    };
    auto running = start(state, guard);
    // The start can finish without ever suspending, and waiting for a signal that has already been
    // emitted would not return.
    if (!latch.isFired())
        co_await qCoro(&latch, &Latch::fired);
    if (!state->first)
        throw std::runtime_error("Firebase init timeout");
    if (state->second)
        std::rethrow_exception(state->second);
}

QCoro::Task<void> probe(const QUrl &url, std::chrono::milliseconds timeout)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *reply = manager.head(request);
    co_await reply;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a missing HTTP answer fails here. A 404 also sets an error, but it proves the server
    // was reached and passes; a 503 fails at the next check.
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(reply->errorString().toStdString());
    if (status >= 500)
        throw std::runtime_error(("Server Error " + QString::number(status)).toStdString());
}

QString resolveLanguage(const std::optional<QString> &saved, const QString &deviceLanguage)
{
    // A saved choice is returned without a check for support; only the device language is checked,
    // with "en" as the fallback.
    if (saved && !saved->isEmpty())
        return *saved;
    const QString device = Locale(deviceLanguage.trimmed().toLower()).languageCode();
    return AppLocalizations::isSupportedLanguage(device) ? device : QStringLiteral("en");
}

QCoro::Task<void> decideCloudAvailability()
{
    AppFlags::startedOffline = deviceIsOffline();
    try {
        co_await initializeCloud(std::chrono::seconds(5));
    } catch (const std::exception &e) {
        qCWarning(lcStartup).noquote() << QString::fromLatin1("Firebase non disponibile → restricted mode attivata: ")
                + QString::fromUtf8(e.what());
        AppFlags::restrictedMode = true;
    }
    const QString probeUrl = Preferences::instance().getString(kProbeUrlKey);
    // An offline start skips the probe without turning on restricted mode by itself.
    if (AppFlags::restrictedMode || AppFlags::startedOffline || probeUrl.isEmpty())
        co_return;
    QElapsedTimer stopwatch;
    stopwatch.start();
    try {
        co_await probe(QUrl(probeUrl), std::chrono::seconds(10));
        qCDebug(lcStartup) << "Probe ok in" << stopwatch.elapsed() << "ms";
    } catch (const std::exception &e) {
        qCDebug(lcStartup) << "Probe took" << stopwatch.elapsed() << "ms";
        qCWarning(lcStartup).noquote() << QString::fromLatin1("Probe di rete fallito → restricted mode attivata: ")
                + QString::fromUtf8(e.what());
        AppFlags::restrictedMode = true;
    }
}

} // namespace startup

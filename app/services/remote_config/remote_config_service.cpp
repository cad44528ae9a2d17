/*
 * Brings published values into the running app in two stages and hands one of them out as text.
 * The first stage sets limits and defaults and loads what is already held; the second fetches and
 * activates. Each stage catches its own errors, so a failed first stage does not prevent the
 * fetch, and reading the value works at any time, before or after either stage.
 */
#include "services/remote_config/remote_config_service.h"

#include "platform/cloud/cloud.h"

#include <QLoggingCategory>
#include <QVariantMap>

#include <exception>

Q_LOGGING_CATEGORY(lcRemoteConfig, "quillora.remoteconfig")

using namespace quillora::platform;

namespace {

QVariantMap defaults()
{
    return QVariantMap{{RemoteConfigService::kSubjectAppLinksJson, QString()}};
}

QString fetchState(const CloudRemoteConfig &config)
{
    const QDateTime time = config.lastFetchTime();
    return QStringLiteral("lastFetchStatus=") + CloudRemoteConfig::statusName(config.lastFetchStatus())
        + QStringLiteral(" lastFetchTime=") + (time.isValid() ? time.toString(Qt::ISODateWithMs) : QStringLiteral("none"));
}

void logFailure(const std::exception_ptr &error)
{
    // Rethrowing the stored exception lets the handlers sort it by type; the cloud one comes first
    // because it carries a code besides its message.
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        qCWarning(lcRemoteConfig).noquote() << QStringLiteral("Error during Remote Config initialization: code=") + e.code()
                + QStringLiteral(" message=") + e.message();
    } catch (const std::exception &e) {
        qCWarning(lcRemoteConfig).noquote()
            << QStringLiteral("Error during Remote Config initialization: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(lcRemoteConfig).noquote() << QStringLiteral("Error during Remote Config initialization: unknown error");
    }
    // The fetch state is read under its own guard, since the failure being logged may be that
    // there is no cloud app to ask.
    QString state;
    try {
        state = fetchState(Cloud::app().remoteConfig());
    } catch (...) {
        return; // no cloud app: there is no fetch state to tell
    }
    qCWarning(lcRemoteConfig).noquote() << QStringLiteral("RemoteConfig state: ") + state;
}

} // namespace

RemoteConfigService &RemoteConfigService::instance()
{
    static RemoteConfigService service;
    return service;
}

QCoro::Task<> RemoteConfigService::initialize()
{
    try {
        CloudRemoteConfig &config = Cloud::app().remoteConfig();
        config.setSettings(kFetchTimeout, kMinimumFetchInterval);
        config.setDefaults(defaults());
        co_await config.ensureInitialized();
    } catch (...) {
        // The fetch below may still work; the defaults stay in force otherwise.
    }

    // Kept outside the try so that the logging, which rethrows the error, runs after the handler
    // has ended.
    std::exception_ptr error;
    try {
        CloudRemoteConfig &config = Cloud::app().remoteConfig();
        co_await config.fetchAndActivate();
        qCInfo(lcRemoteConfig).noquote() << QString::fromLatin1("RemoteConfig ok: ") + fetchState(config);
        co_return;
    } catch (...) {
        error = std::current_exception();
    }
    logFailure(error);
}

QString RemoteConfigService::getSubjectAppLinksJson() const
{
    // Any failure gives the same empty text as the registered default, so callers have one "no
    // overrides" case to handle.
    try {
        return Cloud::app().remoteConfig().getString(kSubjectAppLinksJson);
    } catch (...) {
        return QString();
    }
}

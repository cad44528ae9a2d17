#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>
#include <chrono>

namespace quillora::platform {

// Values published for the app. Reads answer the activated values, else the defaults, else an
// empty text. Fetched and activated values are kept across restarts for the default app.
class CloudRemoteConfig {
public:
    enum class FetchStatus { NoFetchYet, Success, Failure, Throttled };

    virtual ~CloudRemoteConfig() = default;

    virtual void setSettings(std::chrono::milliseconds fetchTimeout,
                             std::chrono::milliseconds minimumFetchInterval) = 0;
    virtual void setDefaults(const QVariantMap &defaults) = 0;
    // Completes once the values kept from earlier runs are loaded.
    virtual QCoro::Task<> ensureInitialized() = 0;
    // Fetches the published values (answered from the last fetch while it is younger than the
    // minimum interval) and activates them; answers whether the active values changed. A failed
    // fetch throws CloudException and leaves the active values.
    virtual QCoro::Task<bool> fetchAndActivate() = 0;
    virtual QString getString(const QString &key) const = 0;
    virtual FetchStatus lastFetchStatus() const = 0;
    // Time of the last successful fetch; invalid before the first.
    virtual QDateTime lastFetchTime() const = 0;

    static QString statusName(FetchStatus status);
};

} // namespace quillora::platform

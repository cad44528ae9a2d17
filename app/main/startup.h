#pragma once

#include "redux/app_flags.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

// The steps of the app's start that decide, before the first frame, whether the cloud can be used
// (AppFlags) and which language the first screen shows.
namespace startup {

// Preferences that shape start-up on a desktop machine.
inline const QString kProbeUrlKey = QStringLiteral("network_probe_url");      // empty: no probe
inline const QString kForceRestrictedKey = QStringLiteral("startup_force_restricted");

// Starts the cloud services, failing after `timeout` with "Firebase init timeout".
QCoro::Task<void> initializeCloud(std::chrono::milliseconds timeout);

// One HEAD request; a status of 500 or more, a transport error or the time-out is a failure,
// which the task raises as std::runtime_error. Any status below 500 is success.
QCoro::Task<void> probe(const QUrl &url, std::chrono::milliseconds timeout);

// The language of the first frame: the saved one when there is one, else the device language
// (lower-cased and trimmed) when it is one of the sixteen, else "en".
QString resolveLanguage(const std::optional<QString> &saved, const QString &deviceLanguage);

// Steps 3 to 5 of the start: connectivity, the cloud start (5 s) and the reachability probe (10 s);
// sets AppFlags. Never throws.
QCoro::Task<void> decideCloudAvailability();

} // namespace startup

#include "redux/app_flags.h"

#include "platform/prefs/preferences.h"

#include <QNetworkInformation>

using quillora::platform::Preferences;

namespace startup {

bool deviceIsOffline()
{
    if (Preferences::instance().getBool(kForceOfflineKey))
        return true;
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    const QNetworkInformation *info = QNetworkInformation::instance();
    // Without a backend that can tell, the device counts as connected.
    return info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
}

} // namespace startup

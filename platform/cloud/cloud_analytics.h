#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>

namespace quillora::platform {

// Usage events. An event name is 1 to 40 letters, digits and underscores starting with a letter;
// another name fails with "invalid-argument".
class CloudAnalytics {
public:
    virtual ~CloudAnalytics() = default;

    virtual QCoro::Task<> logEvent(QString name, QVariantMap parameters) = 0;
    // An empty id clears it.
    virtual QCoro::Task<> setUserId(QString id) = 0;
    // An empty value clears the property.
    virtual QCoro::Task<> setUserProperty(QString name, QString value) = 0;
};

} // namespace quillora::platform

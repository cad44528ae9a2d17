#pragma once

#include "services/analytics/analytics_client.h"

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

// The one gateway for usage events, the user id and user properties. It cleans event parameters to
// text, whole numbers and floating-point numbers, and never lets a failure of the analytics client
// reach the caller. The calls complete at once.
class AnalyticsService {
public:
    static AnalyticsService &instance();

    // Cleans the parameters (sanitizeParams) and sends the event.
    void logEvent(const QString &name, const QVariantMap &parameters = {});
    void setUserId(const std::optional<QString> &id);
    void setUserProperty(const QString &name, const std::optional<QString> &value);

    // In map order: keys are trimmed (blank keys dropped); absent values and blank texts are
    // dropped; booleans become "true"/"false", date-times their ms since the epoch, numbers pass,
    // texts are trimmed, anything else becomes its text form. When two keys trim to the same text,
    // the later one wins. Nothing left gives none.
    static std::optional<AnalyticsParameters> sanitizeParams(const QVariantMap &parameters);

    // Replaces the client (tests); nullptr restores the desktop sink under the data dir.
    void setClient(std::unique_ptr<AnalyticsClient> client);

private:
    AnalyticsService() = default;
    AnalyticsClient &client();

    std::unique_ptr<AnalyticsClient> m_client;
};

#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>

// The values published for the app through remote configuration. The app reads one: the
// subject companion-app link overrides (JSON text, empty when there are none).
class RemoteConfigService {
public:
    static inline const QString kSubjectAppLinksJson = QStringLiteral("subject_app_links_json");
    static constexpr std::chrono::seconds kFetchTimeout{60};
    static constexpr std::chrono::hours kMinimumFetchInterval{1};

    static RemoteConfigService &instance();

    // Registers the defaults, loads the values kept from earlier runs, then fetches and activates
    // the published ones. Failures are logged; never fails.
    QCoro::Task<> initialize();
    // The active value of "subject_app_links_json"; empty when it cannot be read.
    QString getSubjectAppLinksJson() const;

private:
    RemoteConfigService() = default;
};

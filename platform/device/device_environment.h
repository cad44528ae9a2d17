#pragma once

#include <QString>
#include <memory>

namespace quillora::platform {

// What the device says about its user: the locale ("it_IT", "pt_BR", "zh_Hant_TW") and the IANA
// time-zone name ("Europe/Rome"). The desktop implementation reads the system settings; the
// environment variables QUILLORA_DEVICE_LOCALE and QUILLORA_DEVICE_TIMEZONE override them, so
// tests and screenshots run in a chosen language and zone.
class DeviceEnvironment {
public:
    virtual ~DeviceEnvironment() = default;
    // Locale name with underscores: language, optional script, optional country.
    virtual QString localeName() const = 0;
    virtual QString timeZoneId() const = 0;
    // The two- or three-letter language code of localeName() ("pt" for "pt_BR").
    QString languageCode() const;

    static DeviceEnvironment &instance();
    // Replaces the process-wide environment (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<DeviceEnvironment> env);
};

class DesktopDeviceEnvironment final : public DeviceEnvironment {
public:
    QString localeName() const override;
    QString timeZoneId() const override;
};

class FakeDeviceEnvironment final : public DeviceEnvironment {
public:
    FakeDeviceEnvironment(QString locale, QString timeZone)
        : m_locale(std::move(locale)), m_timeZone(std::move(timeZone)) {}
    QString localeName() const override { return m_locale; }
    QString timeZoneId() const override { return m_timeZone; }
    void setLocaleName(const QString &locale) { m_locale = locale; }
    void setTimeZoneId(const QString &zone) { m_timeZone = zone; }

private:
    QString m_locale;
    QString m_timeZone;
};

} // namespace quillora::platform

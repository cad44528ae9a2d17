/*
 * Answers locale and time-zone questions from one process-wide object, which asks the system
 * unless an environment variable holds a non-empty value. instance() dereferences a slot that
 * setInstance() refills and does not leave null. languageCode() builds on the installed object's
 * localeName(), so replacing the object changes the language too.
 */
#include "platform/device/device_environment.h"

#include <QLocale>
#include <QTimeZone>

namespace quillora::platform {

namespace {
std::unique_ptr<DeviceEnvironment> &deviceEnvironmentSlot()
{
    static std::unique_ptr<DeviceEnvironment> env = std::make_unique<DesktopDeviceEnvironment>();
    return env;
}
} // namespace

QString DeviceEnvironment::languageCode() const
{
    const QString name = localeName();
    const qsizetype cut = name.indexOf(QLatin1Char('_'));
    // "zh_Hant_TW" is cut at index 2 and gives "zh"; a name without an underscore, such as "C", is
    // taken whole and gives "c".
    return (cut < 0 ? name : name.left(cut)).toLower();
}

DeviceEnvironment &DeviceEnvironment::instance()
{
    return *deviceEnvironmentSlot();
}

void DeviceEnvironment::setInstance(std::unique_ptr<DeviceEnvironment> env)
{
    // The assignment destroys the previous object, so a reference kept from instance() must not be
    // used after this.
    deviceEnvironmentSlot() = env ? std::move(env) : std::make_unique<DesktopDeviceEnvironment>();
}

QString DesktopDeviceEnvironment::localeName() const
{
    const QByteArray forced = qgetenv("QUILLORA_DEVICE_LOCALE");
    if (!forced.isEmpty())
        return QString::fromUtf8(forced).replace(QLatin1Char('-'), QLatin1Char('_'));
    return QLocale::system().name();
}

QString DesktopDeviceEnvironment::timeZoneId() const
{
    const QByteArray forced = qgetenv("QUILLORA_DEVICE_TIMEZONE");
    if (!forced.isEmpty())
        return QString::fromUtf8(forced);
    return QString::fromUtf8(QTimeZone::systemTimeZoneId());
}

} // namespace quillora::platform

#include "services/ai/ai_relay_settings.h"

#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcRelaySettings, "quillora.ai.settings")

using quillora::platform::LocalCloud;
using quillora::platform::Paths;

namespace {

constexpr QFileDevice::Permissions kRelaySettingsOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Two random upper-case words joined by "_", sixteen characters in all.
QString randomRelayStandInKey()
{
    QString key;
    for (int i = 0; i < 16; ++i) {
        // Index 7 takes the underscore, so the key has seven letters, the separator and eight
        // letters; bounded(26) yields 0 to 25, which maps to A to Z.
        if (i == 7)
            key.append(QLatin1Char('_'));
        else
            key.append(QChar(u'A' + QRandomGenerator::system()->bounded(26)));
    }
    return key;
}

} // namespace

AiRelaySettings AiRelaySettings::load()
{
    QFile file(QDir(Paths::dataDir()).filePath(kSettingsFile));
    // The file holds the relay's key: when others may read it (or change where it points), the
    // key must count as known, so the file is refused, unread.
    constexpr QFileDevice::Permissions othersMayUse = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // One matching bit is enough: mode 0644 is refused for its group and other read bits, 0600
    // passes.
    if (file.exists() && (file.permissions() & othersMayUse)) {
        qCWarning(lcRelaySettings).noquote()
            << "Impostazioni del relay AI rifiutate: " + file.fileName()
                + " è leggibile o modificabile da altri utenti; rendilo privato (chmod 600) e cambia la chiave. "
                  "Uso il relay locale";
    } else if (file.exists()) {
        if (file.open(QIODevice::ReadOnly)) {
            // Malformed JSON yields an empty object, hence an empty URL, and ends in the warning
            // below like a file that cannot be opened. An empty key does not reject the file.
            const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
            AiRelaySettings settings;
            settings.endpoint = QUrl(json.value(QStringLiteral("url")).toString().trimmed());
            settings.apiKey = json.value(QStringLiteral("apiKey")).toString();
            if (settings.endpoint.isValid() && !settings.endpoint.isEmpty())
                return settings;
        }
        qCWarning(lcRelaySettings).noquote() << "Impostazioni del relay AI non valide: uso il relay locale";
    }
    return standIn(LocalCloud::configuredFolder());
}

AiRelaySettings AiRelaySettings::standIn(const QString &cloudFolder, quint16 port)
{
    AiRelaySettings settings;
    settings.endpoint = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
    settings.apiKey = ensureStandInKey(cloudFolder);
    // Makes LocalRelayLauncher::ensureRunning prove or start the relay instead of returning the
    // endpoint as it is.
    settings.localStandIn = true;
    return settings;
}

QString AiRelaySettings::ensureStandInKey(const QString &cloudFolder)
{
    if (cloudFolder.isEmpty() || !QDir().mkpath(cloudFolder))
        return {};
    const QString path = QDir(cloudFolder).filePath(kStandInKeyFile);
    {
        QFile existing(path);
        if (existing.open(QIODevice::ReadOnly)) {
            const QString key = QString::fromUtf8(existing.readAll()).trimmed();
            if (!key.isEmpty())
                return key;
        }
    }
    const QString key = randomRelayStandInKey();
    QSaveFile out(path);
    // The permissions are narrowed before the key is written, and commit() renames the finished
    // temporary file into place, so readers never meet a half-written key.
    if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(kRelaySettingsOwnerOnly)
        || out.write(key.toUtf8()) < 0 || !out.commit()) {
        qCWarning(lcRelaySettings).noquote() << "Impossibile salvare la chiave del relay locale";
        return {};
    }
    // Another process may have written its key in the meantime; the file on disk wins.
    QFile written(path);
    if (written.open(QIODevice::ReadOnly)) {
        const QString onDisk = QString::fromUtf8(written.readAll()).trimmed();
        if (!onDisk.isEmpty())
            return onDisk;
    }
    return key;
}

QUrl AiRelaySettings::chatUrl() const
{
    QUrl url = endpoint;
    QString path = url.path();
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // A path of "" or "/" becomes "/chat", and "/api/" becomes "/api/chat".
    url.setPath(path + QStringLiteral("/chat"));
    return url;
}

bool AiRelaySettings::isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress parses literal addresses without a name lookup, so other host names give a null
    // address and are refused.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool AiRelaySettings::isAllowedEndpoint(const QUrl &endpoint)
{
    if (!endpoint.isValid() || endpoint.host().isEmpty())
        return false;
    const QString scheme = endpoint.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(endpoint.host()));
}

QByteArray AiRelaySettings::standInProof(const QString &apiKey, const QByteArray &nonce, quint16 port)
{
    // Both ends must build these bytes identically, since the launcher compares the hex proof byte
    // for byte; for port 8731 the last line is "8731".
    const QByteArray message = "quillora-relay-proof\n" + nonce + '\n' + QByteArray::number(port);
    return QMessageAuthenticationCode::hash(message, apiKey.toUtf8(), QCryptographicHash::Sha256).toHex();
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// Where the AI relay lives and the key it wants. Both are settings of the installation, never
// built in and never logged.
//
// The file "ai_relay.json" in the data folder ({"url": ..., "apiKey": ...}, owner-only: a file
// others may read or change is refused) names a relay. Without it the app uses the local stand-in
// on loopback, whose key lives beside the local cloud it serves (the file "relay_api_key" in the
// cloud folder, made with a random key on first use), so every simulated device on this machine
// shares one stand-in.
struct AiRelaySettings {
    static inline const QString kSettingsFile = QStringLiteral("ai_relay.json");
    static inline const QString kStandInKeyFile = QStringLiteral("relay_api_key");
    static constexpr quint16 kStandInPort = 8731;

    QUrl endpoint; // the relay's base address; requests go to "/chat" below it
    QString apiKey;
    bool localStandIn = false;

    // The configured relay, else the local stand-in of the configured local cloud.
    static AiRelaySettings load();
    // The local stand-in serving the local cloud in cloudFolder.
    static AiRelaySettings standIn(const QString &cloudFolder, quint16 port = kStandInPort);
    // The stand-in's key in cloudFolder; a new random one is written (owner-only) when missing.
    // Empty when the folder cannot be written.
    static QString ensureStandInKey(const QString &cloudFolder);

    // endpoint + "/chat".
    QUrl chatUrl() const;

    // Whether the key and the ID token may be sent to this address: https, or plain http to a
    // loopback host (127.0.0.0/8, ::1, "localhost"), where nothing crosses the network.
    static bool isAllowedEndpoint(const QUrl &endpoint);
    static bool isLoopbackHost(const QString &host);

    // What the stand-in answers to a client's nonce on "/verify": HMAC-SHA256 under its key of the
    // nonce and the port the client reached it on, in hex. Only a listener that knows the key can
    // give it, and a proof taken from a stand-in on another port does not fit this one.
    static QByteArray standInProof(const QString &apiKey, const QByteArray &nonce, quint16 port);
};

#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// What the sync engine tells the screens: whether it runs, whether its listeners still wait for
// their first snapshots, and how many cloud documents it applied per kind ("events", "votes",
// "subjects", ...). Immutable: every change is a new value.
class SyncProgress {
    Q_GADGET
    Q_PROPERTY(bool running READ running CONSTANT)
    Q_PROPERTY(QString phase READ phase CONSTANT)
    Q_PROPERTY(int pendingInitialScopes READ pendingInitialScopes CONSTANT)
    Q_PROPERTY(QVariantMap imported READ importedMap CONSTANT)

public:
    static inline const QString kPhaseIdle = QStringLiteral("idle");
    static inline const QString kPhaseImporting = QStringLiteral("importing");
    static inline const QString kPhaseRunning = QStringLiteral("running");

    // The idle value: not running, phase "idle", nothing pending, nothing imported.
    SyncProgress() = default;
    SyncProgress(bool running, QString phase, int pendingInitialScopes, QMap<QString, int> imported = {});

    static SyncProgress idle() { return SyncProgress(); }

    bool running() const { return m_running; }
    const QString &phase() const { return m_phase; }
    int pendingInitialScopes() const { return m_pendingInitialScopes; }
    const QMap<QString, int> &imported() const { return m_imported; }
    // The count of one kind; 0 when nothing of it was applied.
    int importedCount(const QString &entityKey) const { return m_imported.value(entityKey, 0); }
    QVariantMap importedMap() const;

    // A copy with the given fields replaced; running is always kept.
    SyncProgress copyWith(std::optional<QMap<QString, int>> imported = std::nullopt,
                          std::optional<int> pendingInitialScopes = std::nullopt,
                          std::optional<QString> phase = std::nullopt) const;
    // n <= 0: the same value; else a copy whose count of entityKey is raised by n.
    SyncProgress withIncrement(const QString &entityKey, int n) const;

    friend bool operator==(const SyncProgress &, const SyncProgress &) = default;

private:
    bool m_running = false;
    QString m_phase = kPhaseIdle;
    int m_pendingInitialScopes = 0;
    QMap<QString, int> m_imported;
};

Q_DECLARE_METATYPE(SyncProgress)

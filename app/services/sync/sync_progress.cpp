/*
 * Builds the progress values: withIncrement goes through copyWith, and copyWith through the
 * constructor, so the constructor's lower bound of 0 on pending scopes holds for them too.
 */
#include "services/sync/sync_progress.h"

#include <algorithm>

SyncProgress::SyncProgress(bool running, QString phase, int pendingInitialScopes, QMap<QString, int> imported)
    : m_running(running)
    , m_phase(std::move(phase))
    , m_pendingInitialScopes(std::max(0, pendingInitialScopes))
    , m_imported(std::move(imported))
{
}

QVariantMap SyncProgress::importedMap() const
{
    QVariantMap map;
    for (auto it = m_imported.cbegin(); it != m_imported.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

SyncProgress SyncProgress::copyWith(std::optional<QMap<QString, int>> imported,
                                    std::optional<int> pendingInitialScopes,
                                    std::optional<QString> phase) const
{
    // Only an absent argument keeps the old field; a given 0 or empty map replaces it.
    return SyncProgress(m_running, phase.value_or(m_phase), pendingInitialScopes.value_or(m_pendingInitialScopes),
                        imported.value_or(m_imported));
}

SyncProgress SyncProgress::withIncrement(const QString &entityKey, int n) const
{
    if (n <= 0)
        return *this;
    QMap<QString, int> counts = m_imported;
    // A kind not counted yet starts from 0: with votes at 3, n = 2 gives 5.
    counts[entityKey] = counts.value(entityKey, 0) + n;
    return copyWith(counts);
}

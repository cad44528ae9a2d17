/*
 * Maps the kinds and actions of outbox rows between enum values and stored text. Kinds go both
 * ways through one table, while actions are only read, by exact, case-sensitive comparison.
 */
#include "services/sync/sync_entity.h"

#include "services/firestore/firestore_service.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace {

// A new kind needs a row here and a larger array size; without its row its text is rejected on
// reading.
const std::array<std::pair<SyncEntityType, const char *>, 7> kNames{{
    {SyncEntityType::subjects, "subjects"},
    {SyncEntityType::votes, "votes"},
    {SyncEntityType::events, "events"},
    {SyncEntityType::timetables, "timetables"},
    {SyncEntityType::timetable_hours, "timetable_hours"},
    {SyncEntityType::periods, "periods"},
    {SyncEntityType::attachments, "attachments"},
}};

} // namespace

SyncEntityType syncEntityTypeFromString(const QString &text)
{
    for (const auto &[type, name] : kNames) {
        if (text == QLatin1String(name))
            return type;
    }
    throw std::invalid_argument(("Unknown entityType: " + text).toStdString());
}

QString syncEntityTypeName(SyncEntityType type)
{
    for (const auto &[candidate, name] : kNames) {
        if (candidate == type)
            return QString::fromLatin1(name);
    }
    // Reached only for a value with no row in the table; syncCollectionOf would pass this empty
    // name on.
    return QString();
}

SyncAction syncActionFromString(const QString &text)
{
    if (text == QLatin1String("upsert"))
        return SyncAction::upsert;
    if (text == QLatin1String("update"))
        return SyncAction::update;
    // The stored word is a C++ keyword, so the enumerator has to be called remove.
    if (text == QLatin1String("delete"))
        return SyncAction::remove;
    if (text == QLatin1String("create"))
        return SyncAction::create;
    throw std::invalid_argument(("Unknown action: " + text).toStdString());
}

QString syncCollectionOf(SyncEntityType type)
{
    return type == SyncEntityType::attachments ? FirestoreService::kAttachments : syncEntityTypeName(type);
}

#pragma once

#include <QString>

// The kinds of record the change outbox holds and the things that can happen to one.
enum class SyncEntityType { subjects, votes, events, timetables, timetable_hours, periods, attachments };
enum class SyncAction { upsert, update, remove, create };

// "subjects", "votes", "events", "timetables", "timetable_hours", "periods", "attachments";
// anything else throws std::invalid_argument "Unknown entityType: " followed by the text.
SyncEntityType syncEntityTypeFromString(const QString &text);
QString syncEntityTypeName(SyncEntityType type);
// "upsert" (a whole record), "update" (the fields a local write changed of a stored record),
// "delete", or "create" (a record a set-up made from the device's defaults: written only where
// the account has never had it, it loses to the account's copy or deletion); anything else
// throws std::invalid_argument "Unknown action: " + text.
SyncAction syncActionFromString(const QString &text);
// The cloud collection of an entity type ("attachments" live in "event_attachments").
QString syncCollectionOf(SyncEntityType type);

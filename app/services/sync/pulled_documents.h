#pragma once

#include "platform/cloud/cloud_types.h"

#include <QList>
#include <QString>

#include <optional>

// Which documents of a read the sync engine may apply, and whether a stored listener position
// still fits the cloud's time. A listener's position is the newest "updatedAt" it applied; a
// document stamped by a client rather than by the cloud (a wrong clock, a crafted document) must
// never carry it past the changes that the cloud commits later.
namespace pulled_documents {

// The documents that may be applied, in their order. A document whose "updatedAt" is a cloud
// timestamp outside the range of record times, or later than the cloud's time of the read, is
// set aside with a log line; it is delivered again when its listener opens again and applied once
// the cloud's time has passed it. Without a read time only the range is checked. A document whose
// "updatedAt" is no cloud timestamp has no place in the order of changes and is skipped with a
// log line.
QList<quillora::platform::CloudDocumentSnapshot> usable(const QString &scope,
    const QList<quillora::platform::CloudDocumentSnapshot> &docs,
    const std::optional<quillora::platform::CloudTimestamp> &readTime);

// The record a pulled tombstone deletes: its collection and its remote id.
struct Tombstone {
    QString entityType;
    QString remoteId;
};

// The record a tombstone of the deletions scope names. Its place names it: the document's id is
// "<entityType>_<remoteId>". Its "entityType" must be a text that begins the id, its "remoteId"
// (taken from the id when absent) a document id and the rest of the id; a tombstone that fails
// any of these names no record, or another one than its place, and is skipped with a log line.
// Kinds this app does not know are left to the caller.
std::optional<Tombstone> tombstoneOf(const QString &scope, const quillora::platform::CloudDocumentSnapshot &doc);

// True when a stored position (milliseconds) lies after the cloud's time of a read: it came from a
// future-stamped document, and the scope has to be read again from its start.
bool positionIsAhead(qint64 positionMs, const std::optional<quillora::platform::CloudTimestamp> &readTime);

} // namespace pulled_documents

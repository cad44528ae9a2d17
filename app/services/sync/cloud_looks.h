#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace quillora::platform {
class CloudDocuments;
}

// The reads that decide a write: whether a parent is deleted, what a delete's tombstone keeps,
// whether a record is still as this device last saw it. A document whose stored bytes this
// device cannot read (another writer's, a damaged file) tells nothing that a write could keep:
// for such a look it counts as absent, with a line, and the write goes up as it would over no
// document (the cloud's writes replace bytes they cannot read). Every other failure (offline, no
// access) reaches the caller, whose row is tried again.
namespace cloud_looks {

QCoro::Task<quillora::platform::CloudDocumentSnapshot> lookAt(quillora::platform::CloudDocuments &docs, QString path);

// Whether `error` says the stored document cannot be read.
bool isUnreadable(const quillora::platform::CloudException &error);

} // namespace cloud_looks

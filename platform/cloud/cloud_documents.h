#pragma once

#include "platform/cloud/cloud_types.h"

#include <QCoro/QCoroTask>

namespace quillora::platform {

// The document store. Paths alternate collection and document ids: "users/u1" is a document,
// "users/u1/events" a collection, "users/u1/events/e7" a document in it. Every write takes the
// commit time of the store for CloudFieldValue::serverTimestamp() (one value per commit; values
// strictly increase from commit to commit). Failures throw CloudException with the codes
// "permission-denied" (outside the signed-in account's "users/{uid}" subtree), "not-found",
// "invalid-argument" (malformed path or value), "already-exists" (a batch's create of a document
// that is there), "failed-precondition" (a batch write's precondition does not hold),
// "unavailable" (offline). A snapshot read from the store carries its document's update time.
class CloudDocuments {
public:
    virtual ~CloudDocuments() = default;

    // A new random document id (20 letters and digits); nothing is written.
    virtual QString newDocumentId() const = 0;

    virtual QCoro::Task<CloudDocumentSnapshot> get(QString documentPath) = 0;
    // Replaces the whole document.
    virtual QCoro::Task<> set(QString documentPath, QVariantMap data) = 0;
    // Merges the fields into the document (nested maps merge field by field); creates it when
    // missing.
    virtual QCoro::Task<> setMerge(QString documentPath, QVariantMap data) = 0;
    // Replaces the given top-level fields; fails with "not-found" when the document is missing.
    virtual QCoro::Task<> update(QString documentPath, QVariantMap fields) = 0;
    // Deletes the document; deleting a missing document succeeds.
    virtual QCoro::Task<> remove(QString documentPath) = 0;
    // Creates a document with a new id in the collection; answers the id.
    virtual QCoro::Task<QString> add(QString collectionPath, QVariantMap data) = 0;
    virtual QCoro::Task<> commit(CloudWriteBatch batch) = 0;

    virtual QCoro::Task<CloudQuerySnapshot> query(CloudQuery query) = 0;
    // A live query: onSnapshot is called, always later from the event loop, first with every
    // matching document and then with each set of changes. onError is called at most once, after
    // which the query is dead (access refused, the service failing).
    virtual CloudListenerRegistration listen(CloudQuery query, CloudSnapshotCallback onSnapshot,
                                             CloudErrorCallback onError = {}) = 0;
};

} // namespace quillora::platform

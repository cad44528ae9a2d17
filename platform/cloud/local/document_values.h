#pragma once

// How the local cloud checks paths, stores field values and evaluates writes and queries.

#include "platform/cloud/cloud_types.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace quillora::platform::localcloud {

// Splits a path into its segments; a segment must be non-empty, not "." or "..", not of the
// reserved form "__x__" and at most 1500 bytes. Throws "invalid-argument" otherwise.
QStringList pathSegments(const QString &path, CloudService service);
// The same, requiring an even (document) or odd (collection) number of segments.
QStringList documentSegments(const QString &path);
QStringList collectionSegments(const QString &path);
// Storage object paths: plain segments, at most 1024 bytes in all.
QStringList objectSegments(const QString &path);

enum class ValueKind { Null, Bool, Number, Timestamp, String, Bytes, Array, Map, FieldValue };

ValueKind kindOf(const QVariant &value);

// Brings a caller's value into stored form: null as an invalid QVariant, integers as qint64,
// floating point as double, QDateTime as CloudTimestamp, lists as QVariantList, hashes and JSON
// objects as QVariantMap. Field values (sentinels) pass unchanged. Throws "invalid-argument" for
// values the store cannot hold.
QVariant normalized(const QVariant &value, CloudService service = CloudService::Documents);

// Total order of stored values: null < bool < number < timestamp < text < bytes < list < map.
int compareValues(const QVariant &a, const QVariant &b);
bool valuesEqual(const QVariant &a, const QVariant &b);

// Document data as bytes (CBOR keeps integers, doubles, bytes and timestamps apart).
QByteArray encodeDocument(const QVariantMap &data);
// The data of stored bytes; nothing when they do not parse whole or hold no map at the top (bytes
// that no write of the store made: a damaged file, a document written by other means).
std::optional<QVariantMap> decodeDocument(const QByteArray &bytes);

// The document after one write at commit time `now`. existing is null when the document does
// not exist. Throws "not-found" for an update of a missing document and "invalid-argument" for
// misplaced field values.
QVariantMap applySet(const QVariantMap &data, const CloudTimestamp &now);
QVariantMap applyMerge(const QVariantMap &existing, const QVariantMap &data,
                       const CloudTimestamp &now);
QVariantMap applyUpdate(const QVariantMap &existing, const QVariantMap &fields,
                        const CloudTimestamp &now);

// A query with its filter values in stored form; throws "invalid-argument" for a malformed one.
CloudQuery normalizedQuery(const CloudQuery &query);
bool matchesQuery(const CloudQuery &query, const QVariantMap &data);
// Whether document a comes before b in the query's order (ordered field, then id).
bool comesBefore(const CloudQuery &query, const QVariant &aOrder, const QString &aId,
                 const QVariant &bOrder, const QString &bId);

// Random ids of letters and digits from the system's secure source.
QString randomId(int length);
// A random token (base64url, 256 bits) and the hex SHA-256 under which the store keeps it.
QString randomToken();
QString tokenHash(const QString &token);

} // namespace quillora::platform::localcloud

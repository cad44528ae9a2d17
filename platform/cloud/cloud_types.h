#pragma once

#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <compare>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace quillora::platform {

// The cloud services an app talks to; also the unit a fault can be aimed at.
enum class CloudService : unsigned {
    Auth = 0x1,
    Documents = 0x2,
    Storage = 0x4,
    RemoteConfig = 0x8,
    Analytics = 0x10,
    // The cloud as a whole (no app, no backend).
    Core = 0x20,
};
Q_DECLARE_FLAGS(CloudServices, CloudService)
Q_DECLARE_OPERATORS_FOR_FLAGS(CloudServices)

constexpr CloudServices allCloudServices()
{
    return CloudServices(CloudService::Auth) | CloudService::Documents | CloudService::Storage
        | CloudService::RemoteConfig | CloudService::Analytics;
}

// A failed cloud call: the service that failed, a code ("permission-denied", "not-found",
// "unavailable", "wrong-password", "object-not-found", ...) and a human-readable message.
class CloudException : public std::exception {
public:
    CloudException(CloudService service, QString code, QString message);

    CloudService service() const { return m_service; }
    const QString &code() const { return m_code; }
    const QString &message() const { return m_message; }
    bool isAuthError() const { return m_service == CloudService::Auth; }
    // "[documents/permission-denied] Missing or insufficient permissions."
    QString toString() const;
    const char *what() const noexcept override { return m_what.constData(); }
    // A caught error as a log text: a cloud error as toString(), another exception by what(),
    // anything else as "unknown error".
    static QString describe(const std::exception_ptr &error);

private:
    CloudService m_service;
    QString m_code;
    QString m_message;
    QByteArray m_what;
};

// Thrown by the authentication service, so that callers can tell an authentication failure from
// any other error by type.
class CloudAuthException : public CloudException {
public:
    CloudAuthException(QString code, QString message)
        : CloudException(CloudService::Auth, std::move(code), std::move(message))
    {
    }
};

// A moment as the document store keeps it: whole seconds since the epoch and nanoseconds.
class CloudTimestamp {
public:
    CloudTimestamp() = default; // the epoch
    // Carries an out-of-range nanosecond count over into the seconds.
    CloudTimestamp(qint64 seconds, qint64 nanoseconds);

    static CloudTimestamp fromDate(const QDateTime &dateTime);
    static CloudTimestamp fromMillisecondsSinceEpoch(qint64 milliseconds);
    static CloudTimestamp fromMicrosecondsSinceEpoch(qint64 microseconds);
    // The current moment of the process clock.
    static CloudTimestamp now();

    qint64 seconds() const { return m_seconds; }
    qint64 nanoseconds() const { return m_nanoseconds; }
    // seconds * 1000 + nanoseconds / 1,000,000 (whole milliseconds, rounded down). A moment
    // beyond what 64 bits of milliseconds (or microseconds) hold gives the nearest one they hold.
    qint64 millisecondsSinceEpoch() const;
    qint64 microsecondsSinceEpoch() const;
    // The moment as a local date-time (millisecond precision).
    QDateTime toDate() const;
    QString toString() const;

    friend auto operator<=>(const CloudTimestamp &, const CloudTimestamp &) = default;
    friend bool operator==(const CloudTimestamp &, const CloudTimestamp &) = default;

private:
    qint64 m_seconds = 0;
    qint64 m_nanoseconds = 0;
};

size_t qHash(const CloudTimestamp &timestamp, size_t seed = 0) noexcept;

// Values that a write replaces on the server: the commit time, removal of a field, or an atomic
// increment of a number. Put them in document data as QVariants:
//   data["updatedAt"] = CloudFieldValue::serverTimestamp();
class CloudFieldValue {
public:
    enum class Kind { ServerTimestamp, Delete, Increment };

    CloudFieldValue() = default;

    static QVariant serverTimestamp();
    static QVariant deleteField();
    static QVariant increment(qint64 by);
    static QVariant incrementDouble(double by);

    Kind kind() const { return m_kind; }
    // The amount of an increment (qint64 or double).
    const QVariant &operand() const { return m_operand; }

    friend bool operator==(const CloudFieldValue &a, const CloudFieldValue &b)
    {
        return a.m_kind == b.m_kind && a.m_operand == b.m_operand;
    }

private:
    CloudFieldValue(Kind kind, QVariant operand) : m_kind(kind), m_operand(std::move(operand)) {}

    Kind m_kind = Kind::ServerTimestamp;
    QVariant m_operand;
};

// A signed-in account. email is empty for an anonymous account.
struct CloudUser {
    QString uid;
    QString email;
    bool isAnonymous = true;

    friend bool operator==(const CloudUser &, const CloudUser &) = default;
};

// One document as read. A document that does not exist has exists == false and no data.
// Values in data: invalid QVariant (null), bool, qint64, double, QString, QByteArray,
// CloudTimestamp, QVariantList and QVariantMap. updateTime is the commit time of the document's
// last write, where the store tells it (never for a missing document).
struct CloudDocumentSnapshot {
    QString id;
    QString path;
    bool exists = false;
    QVariantMap data;
    std::optional<CloudTimestamp> updateTime;
};

// What a write needs of its document when it commits; where it does not hold, the commit fails
// with "failed-precondition" and writes nothing. The default asks nothing.
struct CloudPrecondition {
    // The document is there (true) or not (false).
    std::optional<bool> exists;
    // The document is there and its last write committed at this time.
    std::optional<CloudTimestamp> updateTime;

    // The document is still as the snapshot read it: missing where it was missing, last written
    // at the snapshot's update time where it had one, else merely there.
    static CloudPrecondition asRead(const CloudDocumentSnapshot &snapshot);
    bool isNone() const { return !exists && !updateTime; }

    friend bool operator==(const CloudPrecondition &, const CloudPrecondition &) = default;
};

// Whether a value holds one of Qt's integer types: a caller's whole number before the store
// makes it qint64 (a flag and a floating-point number are not integers). It looks at the type
// only, so a null variant of an integer type counts.
bool isIntegerValue(const QVariant &value);

enum class CloudChangeType { Added, Modified, Removed };

struct CloudDocumentChange {
    CloudChangeType type = CloudChangeType::Added;
    // For a removal: the document's last data seen by the query.
    CloudDocumentSnapshot document;
};

// The result of a query: every matching document in query order, and what changed since the
// previous snapshot of the same live query (the first snapshot reports every document as added).
struct CloudQuerySnapshot {
    QList<CloudDocumentSnapshot> documents;
    QList<CloudDocumentChange> changes;
    // The store's time of the read, when the backend tells it: no commit the snapshot holds is
    // later, so a document stamped later than this was stamped by a client, not by the store.
    std::optional<CloudTimestamp> readTime;
};

struct CloudFilter {
    enum class Op { Equal, GreaterThan, In, LessThan };
    QString field;
    Op op = Op::Equal;
    // For In: a QVariantList of candidates.
    QVariant value;
};

// A query over the documents directly inside one collection ("users/u1/events"). Builder calls
// return a changed copy:
//   CloudQuery("users/u1/events").whereEqualTo("periodId", 3).orderBy("updatedAt").limit(50)
// Without orderBy the documents come in id order. A document without the ordered field, or
// without a filtered field, does not match. Greater-than and less-than compare only values of the same kind
// (numbers with numbers, timestamps with timestamps, texts with texts).
class CloudQuery {
public:
    explicit CloudQuery(QString collectionPath = {}) : m_collection(std::move(collectionPath)) {}

    CloudQuery whereEqualTo(const QString &field, const QVariant &value) const;
    CloudQuery whereGreaterThan(const QString &field, const QVariant &value) const;
    CloudQuery whereLessThan(const QString &field, const QVariant &value) const;
    CloudQuery whereIn(const QString &field, const QVariantList &values) const;
    CloudQuery orderBy(const QString &field, bool descending = false) const;
    // n <= 0 means no limit.
    CloudQuery limit(int n) const;

    const QString &collectionPath() const { return m_collection; }
    const QList<CloudFilter> &filters() const { return m_filters; }
    const QString &orderField() const { return m_orderField; }
    bool descending() const { return m_descending; }
    int limitCount() const { return m_limit; }

private:
    QString m_collection;
    QList<CloudFilter> m_filters;
    QString m_orderField;
    bool m_descending = false;
    int m_limit = 0;
};

// Writes committed together: all of them or none. At most maxWrites writes; a larger batch is
// refused at commit with "invalid-argument" and writes nothing. A write's precondition is checked
// against its document as the batch has it at that point.
class CloudWriteBatch {
public:
    static constexpr int maxWrites = 500;

    struct Write {
        enum class Kind { Set, SetMerge, Update, Delete, Create };
        Kind kind = Kind::Set;
        QString path;
        QVariantMap data;
        CloudPrecondition precondition = {};
    };

    void set(const QString &documentPath, const QVariantMap &data);
    void setMerge(const QString &documentPath, const QVariantMap &data);
    // Fails the whole commit with "not-found" when the document does not exist, and with
    // "failed-precondition" when the precondition does not hold (checked first).
    void update(const QString &documentPath, const QVariantMap &fields, const CloudPrecondition &precondition = {});
    // Fails the whole commit with "failed-precondition" when the precondition does not hold.
    void remove(const QString &documentPath, const CloudPrecondition &precondition = {});
    // Writes a new document; fails the whole commit with "already-exists" when the document
    // exists at that point of the batch.
    void create(const QString &documentPath, const QVariantMap &data);

    int size() const { return int(m_writes.size()); }
    bool isEmpty() const { return m_writes.isEmpty(); }
    const QList<Write> &writes() const { return m_writes; }

private:
    QList<Write> m_writes;
};

// Keeps a live query running. Cancelling (or destroying the registration) stops every further
// callback, also one already queued.
class [[nodiscard]] CloudListenerRegistration {
public:
    CloudListenerRegistration() = default;
    explicit CloudListenerRegistration(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    CloudListenerRegistration(CloudListenerRegistration &&other) noexcept;
    CloudListenerRegistration &operator=(CloudListenerRegistration &&other) noexcept;
    CloudListenerRegistration(const CloudListenerRegistration &) = delete;
    CloudListenerRegistration &operator=(const CloudListenerRegistration &) = delete;
    ~CloudListenerRegistration() { cancel(); }

    void cancel();
    bool isSet() const { return bool(m_cancel); }

private:
    std::function<void()> m_cancel;
};

using CloudSnapshotCallback = std::function<void(const CloudQuerySnapshot &)>;
using CloudErrorCallback = std::function<void(const CloudException &)>;

} // namespace quillora::platform

Q_DECLARE_METATYPE(quillora::platform::CloudTimestamp)
Q_DECLARE_METATYPE(quillora::platform::CloudFieldValue)

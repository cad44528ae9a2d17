/*
 * Implements the value types passed to and from the cloud services: errors, timestamps, field
 * markers, queries, write batches and listener handles. Timestamps are normalized on construction,
 * so the conversions and the hash can rely on nanoseconds between 0 and 999,999,999. Queries are
 * built by copying, while batches collect writes in place for CloudDocuments::commit(). A listener
 * handle owns its cancel callback and runs it at most once.
 */
#include "platform/cloud/cloud_types.h"

#include "platform/clock/clock.h"

#include <QHashFunctions>

#include <limits>

namespace quillora::platform {

namespace {
QString serviceName(CloudService service)
{
    switch (service) {
    case CloudService::Auth:
        return QStringLiteral("auth");
    case CloudService::Documents:
        return QStringLiteral("documents");
    case CloudService::Storage:
        return QStringLiteral("storage");
    case CloudService::RemoteConfig:
        return QStringLiteral("remote-config");
    case CloudService::Analytics:
        return QStringLiteral("analytics");
    case CloudService::Core:
        return QStringLiteral("core");
    }
    // Reached just for a value outside the enumerators.
    return QStringLiteral("cloud");
}

qint64 floorDiv(qint64 a, qint64 b)
{
    const qint64 q = a / b;
    // C++ division rounds toward zero, so an inexact quotient with operands of different sign is
    // one too high. For -1 and 1000, q is 0 and the result -1. b must not be zero.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// a * factor + b, or the nearest end of the 64-bit range when that does not fit: a timestamp in a
// document may hold any 64-bit count of seconds.
qint64 saturatingScaleAdd(qint64 a, qint64 factor, qint64 b)
{
    qint64 scaled = 0;
    qint64 sum = 0;
    // The builtins return true when the result does not fit. The factors used here are positive,
    // so the sign of a tells which end was passed.
    if (__builtin_mul_overflow(a, factor, &scaled) || __builtin_add_overflow(scaled, b, &sum))
        return a < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return sum;
}
} // namespace

bool isIntegerValue(const QVariant &value)
{
    // Looks at the stored type, not at whether the value converts: a double 5.0, the text "5" and
    // a bool all give false.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

CloudException::CloudException(CloudService service, QString code, QString message)
    : m_service(service), m_code(std::move(code)), m_message(std::move(message))
{
    // toString() reads the service, code and message, so this has to follow their initialization.
    m_what = toString().toUtf8();
}

QString CloudException::toString() const
{
    // The arg() overload with several texts replaces in one pass, so a "%1" inside a message stays
    // as it is. A result looks like "[core/no-app] The cloud has not been initialized."
    return QStringLiteral("[%1/%2] %3").arg(serviceName(m_service), m_code, m_message);
}

QString CloudException::describe(const std::exception_ptr &error)
{
    // An exception_ptr can be inspected only by rethrowing it. It must not be null, which
    // std::rethrow_exception does not allow.
    try {
        std::rethrow_exception(error);
    } catch (const CloudException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

CloudTimestamp::CloudTimestamp(qint64 seconds, qint64 nanoseconds)
{
    // Moves whole seconds out of the nanoseconds, also for negative input: 5 seconds and -1
    // nanosecond give a carry of -1, hence 4 seconds and 999,999,999 nanoseconds.
    const qint64 carry = floorDiv(nanoseconds, 1'000'000'000);
    m_nanoseconds = nanoseconds - carry * 1'000'000'000;
    if (__builtin_add_overflow(seconds, carry, &m_seconds)) {
        // Past the end of the range: the last moment it holds.
        m_seconds = carry < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        m_nanoseconds = carry < 0 ? 0 : 999'999'999;
    }
}

CloudTimestamp CloudTimestamp::fromMillisecondsSinceEpoch(qint64 ms)
{
    // Rounding down keeps the remainder from being negative: -1500 ms becomes -2 seconds and 500
    // ms, stored as 500,000,000 nanoseconds.
    const qint64 s = floorDiv(ms, 1000);
    return CloudTimestamp(s, (ms - s * 1000) * 1'000'000);
}

CloudTimestamp CloudTimestamp::fromMicrosecondsSinceEpoch(qint64 us)
{
    const qint64 s = floorDiv(us, 1'000'000);
    return CloudTimestamp(s, (us - s * 1'000'000) * 1000);
}

CloudTimestamp CloudTimestamp::fromDate(const QDateTime &dateTime)
{
    return fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

CloudTimestamp CloudTimestamp::now()
{
    // Goes through the process clock, so a FakeClock decides this time too.
    return fromDate(Clock::instance().now());
}

qint64 CloudTimestamp::millisecondsSinceEpoch() const
{
    // Drops the part below a millisecond. As the nanoseconds are never negative, this rounds to
    // the earlier millisecond, before 1970 as well: -2 seconds and 500,999,999 nanoseconds give
    // -1500.
    return saturatingScaleAdd(m_seconds, 1000, m_nanoseconds / 1'000'000);
}

qint64 CloudTimestamp::microsecondsSinceEpoch() const
{
    return saturatingScaleAdd(m_seconds, 1'000'000, m_nanoseconds / 1000);
}

QDateTime CloudTimestamp::toDate() const
{
    // The result is in local time and has millisecond precision, so converting back with
    // fromDate() can lose the finer digits.
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch());
}

QString CloudTimestamp::toString() const
{
    return QStringLiteral("CloudTimestamp(seconds=%1, nanoseconds=%2)").arg(m_seconds).arg(m_nanoseconds);
}

size_t qHash(const CloudTimestamp &timestamp, size_t seed) noexcept
{
    // Normalized parts make the same moment hash alike however it was constructed.
    return qHashMulti(seed, timestamp.seconds(), timestamp.nanoseconds());
}

QVariant CloudFieldValue::serverTimestamp()
{
    return QVariant::fromValue(CloudFieldValue(Kind::ServerTimestamp, {}));
}

QVariant CloudFieldValue::deleteField()
{
    return QVariant::fromValue(CloudFieldValue(Kind::Delete, {}));
}

QVariant CloudFieldValue::increment(qint64 by)
{
    // Kept as a 64-bit integer, while incrementDouble() keeps a double, so isIntegerValue() can
    // tell the two kinds of increment apart.
    return QVariant::fromValue(CloudFieldValue(Kind::Increment, QVariant(by)));
}

QVariant CloudFieldValue::incrementDouble(double by)
{
    return QVariant::fromValue(CloudFieldValue(Kind::Increment, QVariant(by)));
}

CloudQuery CloudQuery::whereEqualTo(const QString &field, const QVariant &value) const
{
    // The filter goes into a copy, so a base query can be reused for several variants. The caller
    // must use the returned query; chained calls add up their filters in order.
    CloudQuery q = *this;
    q.m_filters.append({field, CloudFilter::Op::Equal, value});
    return q;
}

CloudQuery CloudQuery::whereGreaterThan(const QString &field, const QVariant &value) const
{
    CloudQuery q = *this;
    q.m_filters.append({field, CloudFilter::Op::GreaterThan, value});
    return q;
}

CloudQuery CloudQuery::whereLessThan(const QString &field, const QVariant &value) const
{
    CloudQuery q = *this;
    q.m_filters.append({field, CloudFilter::Op::LessThan, value});
    return q;
}

CloudQuery CloudQuery::whereIn(const QString &field, const QVariantList &values) const
{
    CloudQuery q = *this;
    // The whole list is wrapped as one value, so this stays a single filter.
    q.m_filters.append({field, CloudFilter::Op::In, QVariant(values)});
    return q;
}

CloudQuery CloudQuery::orderBy(const QString &field, bool descending) const
{
    CloudQuery q = *this;
    // There is room for one order field: a second call replaces the first.
    q.m_orderField = field;
    q.m_descending = descending;
    return q;
}

CloudQuery CloudQuery::limit(int n) const
{
    CloudQuery q = *this;
    // Negative counts are stored as 0, so limit(-5) equals limit(0).
    q.m_limit = n > 0 ? n : 0;
    return q;
}

CloudPrecondition CloudPrecondition::asRead(const CloudDocumentSnapshot &snapshot)
{
    CloudPrecondition precondition;
    // A document that was read with an update time must still be at that version when the batch is
    // committed. Otherwise only its existence is compared, so a snapshot of a missing document
    // demands that it is still missing.
    if (snapshot.exists && snapshot.updateTime)
        precondition.updateTime = snapshot.updateTime;
    else
        precondition.exists = snapshot.exists;
    return precondition;
}

void CloudWriteBatch::set(const QString &documentPath, const QVariantMap &data)
{
    // Only queues the write, as the other batch methods do; calls keep their order in the list.
    m_writes.append({Write::Kind::Set, documentPath, data});
}

void CloudWriteBatch::setMerge(const QString &documentPath, const QVariantMap &data)
{
    m_writes.append({Write::Kind::SetMerge, documentPath, data});
}

void CloudWriteBatch::update(const QString &documentPath, const QVariantMap &fields,
                             const CloudPrecondition &precondition)
{
    m_writes.append({Write::Kind::Update, documentPath, fields, precondition});
}

void CloudWriteBatch::remove(const QString &documentPath, const CloudPrecondition &precondition)
{
    m_writes.append({Write::Kind::Delete, documentPath, {}, precondition});
}

void CloudWriteBatch::create(const QString &documentPath, const QVariantMap &data)
{
    // Needs no precondition, as the commit itself fails with "already-exists" when the document is
    // there.
    m_writes.append({Write::Kind::Create, documentPath, data});
}

// Empties the source, so just one of the two handles can cancel the listener.
CloudListenerRegistration::CloudListenerRegistration(CloudListenerRegistration &&other) noexcept
    : m_cancel(std::exchange(other.m_cancel, {}))
{
}

CloudListenerRegistration &
CloudListenerRegistration::operator=(CloudListenerRegistration &&other) noexcept
{
    // Without this check, assigning a handle to itself would cancel its own listener. For another
    // source, the listener held so far is cancelled before the new one is taken over.
    if (this != &other) {
        cancel();
        m_cancel = std::exchange(other.m_cancel, {});
    }
    return *this;
}

void CloudListenerRegistration::cancel()
{
    // The member is emptied before the call, so a repeated cancel(), even from inside the
    // callback, does nothing.
    if (auto fn = std::exchange(m_cancel, {}))
        fn();
}

} // namespace quillora::platform

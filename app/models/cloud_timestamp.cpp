/*
 * Keeps a moment as whole seconds plus 0 to 999,999,999 nanoseconds, also before the epoch. The
 * factories all end in the constructor, which carries excess nanoseconds into the seconds. Each
 * moment therefore has one representation, which comparing and hashing by the two fields relies
 * on.
 */
#include "models/cloud_timestamp.h"

#include "platform/clock/clock.h"

#include <QHashFunctions>

namespace {
constexpr qint64 kNanosPerSecond = 1'000'000'000;

// Floor division and the matching non-negative remainder.
qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division cuts toward zero: -1500 / 1000 gives -1. The remainder is not zero and the
    // signs differ, so the result drops to -2, and floorMod gives 500.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}
qint64 floorMod(qint64 a, qint64 b)
{
    return a - floorDiv(a, b) * b;
}
} // namespace

// Either argument may be negative: (5, -1) becomes 4 seconds and 999,999,999 nanoseconds.
CloudTimestamp::CloudTimestamp(qint64 seconds, qint64 nanoseconds)
    : m_seconds(seconds + floorDiv(nanoseconds, kNanosPerSecond)),
      m_nanoseconds(floorMod(nanoseconds, kNanosPerSecond))
{
}

CloudTimestamp CloudTimestamp::fromDate(const QDateTime &dateTime)
{
    return fromMillisecondsSinceEpoch(dateTime.toMSecsSinceEpoch());
}

CloudTimestamp CloudTimestamp::fromMillisecondsSinceEpoch(qint64 milliseconds)
{
    return CloudTimestamp(floorDiv(milliseconds, 1000), floorMod(milliseconds, 1000) * 1'000'000);
}

CloudTimestamp CloudTimestamp::fromMicrosecondsSinceEpoch(qint64 microseconds)
{
    return CloudTimestamp(floorDiv(microseconds, 1'000'000), floorMod(microseconds, 1'000'000) * 1000);
}

CloudTimestamp CloudTimestamp::now()
{
    return fromDate(quillora::platform::Clock::instance().now());
}

qint64 CloudTimestamp::millisecondsSinceEpoch() const
{
    // Adding works before the epoch too, as the nanoseconds are never negative: -2 s and
    // 500,000,000 ns give -1500. Anything finer than a millisecond is dropped, toward the past.
    return m_seconds * 1000 + m_nanoseconds / 1'000'000;
}

qint64 CloudTimestamp::microsecondsSinceEpoch() const
{
    return m_seconds * 1'000'000 + m_nanoseconds / 1000;
}

QDateTime CloudTimestamp::toDate() const
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch());
}

QString CloudTimestamp::toString() const
{
    return QStringLiteral("CloudTimestamp(seconds=%1, nanoseconds=%2)").arg(m_seconds).arg(m_nanoseconds);
}

size_t qHash(const CloudTimestamp &timestamp, size_t seed) noexcept
{
    return qHashMulti(seed, timestamp.seconds(), timestamp.nanoseconds());
}

#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <compare>

// A moment as the cloud document store keeps it: whole seconds since the Unix epoch and the
// nanoseconds within that second (always 0..999'999'999, also before 1970). It travels unchanged
// inside cloud documents (as a QVariant holding this type) and converts to and from local
// date-times, milliseconds and microseconds.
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
    // seconds × 1000 plus the nanoseconds divided by 1'000'000, truncated.
    qint64 millisecondsSinceEpoch() const;
    qint64 microsecondsSinceEpoch() const;
    // The moment as a local date-time (millisecond precision).
    QDateTime toDate() const;

    QString toString() const;

    friend bool operator==(const CloudTimestamp &, const CloudTimestamp &) = default;
    friend auto operator<=>(const CloudTimestamp &, const CloudTimestamp &) = default;

private:
    qint64 m_seconds = 0;
    qint64 m_nanoseconds = 0;
};

size_t qHash(const CloudTimestamp &timestamp, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(CloudTimestamp)

#pragma once

#include <QDateTime>
#include <QDebug>
#include <QString>
#include <QVariantMap>

#include <optional>

// One grade. The value is on the scale of the grade's period; the weight is in tenths (10 is the
// normal weight).
struct Vote {
    std::optional<qint64> id;
    qint64 subjectId = 0;
    QString category;      // "scritto", "orale" or "pratico"
    double vote = 0;
    QDateTime date;
    std::optional<QString> notes;
    std::optional<qint64> weight;
    bool countsInAverage = true;

    // Reads a `votes` row: "subjectId", "category", "vote" and "date" are required (RecordFormatError
    // otherwise); "countsInAverage" is read leniently and is true when missing.
    static Vote fromMap(const QVariantMap &row);
    // Row form; "id" only when the grade has one. No periodId, remoteId, updatedAt or deletedAt.
    QVariantMap toMap() const;
    QVariantMap toJson() const;
    static Vote fromJson(const QVariantMap &json);

    // "Vote(id: 1, subjectId: 2, ...)".
    QString toString() const;

    friend bool operator==(const Vote &, const Vote &) = default;
};

size_t qHash(const Vote &vote, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const Vote &vote);

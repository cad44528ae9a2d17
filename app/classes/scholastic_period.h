#pragma once

#include "models/grade_system.h"

#include <QDateTime>
#include <QDebug>
#include <QString>
#include <QVariantMap>

#include <optional>

// A term of the school year with its grading scale. Equality and hash cover id, name, from, to and
// archived, not the scale.
struct ScholasticPeriod {
    std::optional<qint64> id;
    QString name;
    QDateTime from; // first day
    QDateTime to;   // last day
    bool archived = false;
    GradeSystem gradeSystem;

    // Reads a `scholastic_periods` row: "from" and "to" are required integers; a null "name" reads
    // as "Period"; an unknown "grade_system" as the default scale.
    static ScholasticPeriod fromMap(const QVariantMap &row);
    QVariantMap toMap() const; // "id" only when present
    QVariantMap toJson() const;
    static ScholasticPeriod fromJson(const QVariantMap &json);

    // Unset members keep the period's values; name and archived are always kept.
    struct Changes {
        std::optional<QDateTime> from{};
        std::optional<GradeSystem> gradeSystem{};
        std::optional<qint64> id{};
        std::optional<QDateTime> to{};
    };
    ScholasticPeriod copyWith(const Changes &changes) const;

    // Not archived, and now lies strictly after `from` and strictly before `to`.
    bool isActive() const;

    QString toString() const;

    friend bool operator==(const ScholasticPeriod &a, const ScholasticPeriod &b)
    {
        return a.id == b.id && a.name == b.name && a.from == b.from && a.to == b.to && a.archived == b.archived;
    }
};

size_t qHash(const ScholasticPeriod &period, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const ScholasticPeriod &period);

#pragma once

#include <QDebug>
#include <QString>
#include <QVariantMap>

#include <optional>

// A weekly timetable; the active one is the one the schedule page shows.
struct Timetable {
    std::optional<qint64> id;
    QString title;
    bool active = false;

    static Timetable fromMap(const QVariantMap &row);
    QVariantMap toMap() const; // "id" only when present
    QVariantMap toJson() const;
    static Timetable fromJson(const QVariantMap &json);
    QString toString() const;

    friend bool operator==(const Timetable &, const Timetable &) = default;
};

// One cell of a timetable: a lesson slot on a day of the week (1 Monday .. 7 Sunday).
struct TimetableHour {
    // The most lesson hours a day holds; hours count from 1.
    static constexpr qint64 kLastHour = 24;
    // A slot the timetable has: a weekday 1..7 and a lesson hour 1..kLastHour.
    static constexpr bool isSlot(qint64 day, qint64 hour) { return day >= 1 && day <= 7 && hour >= 1 && hour <= kLastHour; }

    qint64 timetableId = 0;
    qint64 day = 1;
    qint64 hour = 0;
    std::optional<QString> teacher;
    std::optional<qint64> subjectId;
    bool practice = false;
    std::optional<QString> classroom;
    std::optional<QString> startTime; // "HH:mm", column start_time
    std::optional<QString> endTime;   // "HH:mm", column end_time

    static TimetableHour fromMap(const QVariantMap &row);
    QVariantMap toMap() const; // always all nine columns
    QVariantMap toJson() const;
    static TimetableHour fromJson(const QVariantMap &json);
    QString toString() const;

    friend bool operator==(const TimetableHour &, const TimetableHour &) = default;
};

size_t qHash(const Timetable &timetable, size_t seed = 0) noexcept;
size_t qHash(const TimetableHour &cell, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const Timetable &timetable);
QDebug operator<<(QDebug debug, const TimetableHour &cell);

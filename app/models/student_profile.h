#pragma once

#include <QDebug>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <optional>

// A student profile of this installation; each profile has its own database file. Two profiles
// are equal when their ids are.
struct StudentProfile {
    static constexpr qint64 kDefaultColor = 0xFF7E8B9A;

    QString id;    // "root" for the first profile, "p_" plus a millisecond time for later ones
    QString name;  // may be empty
    std::optional<QString> avatarEmoji;
    qint64 colorValue = kDefaultColor; // ARGB
    std::optional<QString> schoolLevel;
    bool isLegacyRoot = false; // owns the single-profile layout's "school.db"
    bool setupComplete = false;
    qint64 createdAt = 0; // milliseconds; 0 when not known
    qint64 updatedAt = 0;
    std::optional<qint64> deletedAt;
    std::optional<QString> remoteId;

    // Registry row ("profiles.db"): "id" is a required text (RecordFormatError otherwise).
    static StudentProfile fromMap(const QVariantMap &row);
    // All eleven columns, flags as 1/0, nulls included.
    QVariantMap toMap() const;
    // Cloud profile document, read tolerantly: numbers of any kind are made whole, cloud
    // timestamps become milliseconds, flags count only when they are the boolean true.
    static StudentProfile fromRemoteMap(const QVariantMap &document);
    // Cloud profile document: flags as booleans, "deletedAt" only when set, "remoteId" falling
    // back to the id.
    QVariantMap toRemoteMap() const;
    QVariantMap toJson() const { return toRemoteMap(); }
    static StudentProfile fromJson(const QVariantMap &json) { return fromRemoteMap(json); }

    // Unset members keep the profile's values; id, avatarEmoji, createdAt, deletedAt and remoteId
    // are always kept.
    struct Changes {
        std::optional<qint64> colorValue{};
        std::optional<bool> isLegacyRoot{};
        std::optional<QString> name{};
        std::optional<QString> schoolLevel{};
        std::optional<bool> setupComplete{};
        std::optional<qint64> updatedAt{};
    };
    StudentProfile copyWith(const Changes &changes) const;

    // "school.db" for the legacy root profile, else "school_" + id + ".db".
    QString dbFileName() const;

    QString toString() const;

    friend bool operator==(const StudentProfile &a, const StudentProfile &b) { return a.id == b.id; }
};

size_t qHash(const StudentProfile &profile, size_t seed = 0) noexcept;
QDebug operator<<(QDebug debug, const StudentProfile &profile);

Q_DECLARE_METATYPE(StudentProfile)

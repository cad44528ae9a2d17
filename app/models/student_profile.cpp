/*
 * Moves a student profile between the object, a row of the local registry (fromMap, toMap) and a
 * cloud document (fromRemoteMap, toRemoteMap). The two outside forms differ: a row stores its
 * flags through record_values::flag and keeps a null deletedAt, while a document holds real
 * booleans, may carry timestamps and leaves deletedAt out. Each form thus has its own reader and
 * writer, and a new field has to go into all four. The id also decides the database file name and
 * the hash.
 */
#include "models/student_profile.h"

#include "models/cloud_timestamp.h"
#include "utils/value_readers.h"

#include <QHashFunctions>

namespace {

// A document number made whole; a cloud timestamp counts as its milliseconds (profile documents
// written through a merge carry server timestamps); anything else gives none.
std::optional<qint64> documentNumber(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<CloudTimestamp>())
        return value.value<CloudTimestamp>().millisecondsSinceEpoch();
    return record_values::wholeNumber(value);
}

// Null is sorted out before the conversion, so a missing field gives no value and stays distinct
// from an empty text.
std::optional<QString> optionalDocumentText(const QVariant &value)
{
    if (record_values::isNull(value))
        return std::nullopt;
    return record_values::toText(value);
}

} // namespace

StudentProfile StudentProfile::fromMap(const QVariantMap &row)
{
    StudentProfile p;
    p.id = record_values::requireText(row, QStringLiteral("id"));
    p.name = record_values::optionalText(row, QStringLiteral("name")).value_or(QString());
    p.avatarEmoji = record_values::optionalText(row, QStringLiteral("avatarEmoji"));
    // Just a missing colour takes the default here; a stored 0 is kept, unlike in fromRemoteMap.
    p.colorValue = record_values::optionalInt(row, QStringLiteral("colorValue")).value_or(kDefaultColor);
    p.schoolLevel = record_values::optionalText(row, QStringLiteral("schoolLevel"));
    p.isLegacyRoot = record_values::isOne(row.value(QStringLiteral("isLegacyRoot")));
    p.setupComplete = record_values::isOne(row.value(QStringLiteral("setupComplete")));
    p.createdAt = record_values::optionalInt(row, QStringLiteral("createdAt")).value_or(0);
    p.updatedAt = record_values::optionalInt(row, QStringLiteral("updatedAt")).value_or(0);
    // Stays optional without a fallback to 0, because having a value at all is what marks a
    // profile as deleted.
    p.deletedAt = record_values::optionalInt(row, QStringLiteral("deletedAt"));
    p.remoteId = record_values::optionalText(row, QStringLiteral("remoteId"));
    return p;
}

QVariantMap StudentProfile::toMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("avatarEmoji"), record_values::nullable(avatarEmoji)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("schoolLevel"), record_values::nullable(schoolLevel)},
        {QStringLiteral("isLegacyRoot"), record_values::flag(isLegacyRoot)},
        {QStringLiteral("setupComplete"), record_values::flag(setupComplete)},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("updatedAt"), updatedAt},
        {QStringLiteral("deletedAt"), record_values::nullable(deletedAt)},
        {QStringLiteral("remoteId"), record_values::nullable(remoteId)},
    };
}

StudentProfile StudentProfile::fromRemoteMap(const QVariantMap &document)
{
    const QVariant idValue = document.value(QStringLiteral("id"));
    const QVariant remoteIdValue = document.value(QStringLiteral("remoteId"));
    // Takes nothing but a real boolean: the number 1 or the text "true" counts as false, though
    // QVariant::toBool alone would accept both.
    const auto isTrue = [&document](const QString &key) {
        const QVariant value = document.value(key);
        return record_values::isBool(value) && value.toBool();
    };

    StudentProfile p;
    // The two ids stand in for each other, here and at remoteId below: a document with just the
    // remoteId "a1" gives a profile whose id and remoteId are both "a1".
    p.id = record_values::toText(record_values::isNull(idValue) ? remoteIdValue : idValue);
    p.name = optionalDocumentText(document.value(QStringLiteral("name"))).value_or(QString());
    // A document without a name, or with an empty one (which may read back as a null text), gives
    // an empty name: a null text would be stored as NULL in the registry's NOT NULL column.
    if (p.name.isNull())
        p.name = QStringLiteral("");
    p.avatarEmoji = optionalDocumentText(document.value(QStringLiteral("avatarEmoji")));
    p.schoolLevel = optionalDocumentText(document.value(QStringLiteral("schoolLevel")));
    // 0 serves as "no colour", so a missing value, one that is no number and an explicit 0 all end
    // as kDefaultColor.
    const qint64 color = record_values::wholeNumber(document.value(QStringLiteral("colorValue"))).value_or(0);
    p.colorValue = color == 0 ? kDefaultColor : color;
    // Only the profile "root" is the root (its data is "school.db" and the account's own
    // collections), whatever the document says, and a document never deletes it.
    p.isLegacyRoot = p.id == QLatin1String("root");
    p.setupComplete = isTrue(QStringLiteral("setupComplete"));
    p.createdAt = documentNumber(document.value(QStringLiteral("createdAt"))).value_or(0);
    p.updatedAt = documentNumber(document.value(QStringLiteral("updatedAt"))).value_or(0);
    const QVariant deleted = document.value(QStringLiteral("deletedAt"));
    // Needs isLegacyRoot, so it must follow that assignment. A value that is present but cannot be
    // read as a number still marks the profile as deleted, with time 0.
    if (!record_values::isNull(deleted) && !p.isLegacyRoot)
        p.deletedAt = documentNumber(deleted).value_or(0);
    p.remoteId = optionalDocumentText(record_values::isNull(remoteIdValue) ? idValue : remoteIdValue);
    return p;
}

QVariantMap StudentProfile::toRemoteMap() const
{
    QVariantMap document{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("avatarEmoji"), record_values::nullable(avatarEmoji)},
        {QStringLiteral("colorValue"), colorValue},
        {QStringLiteral("schoolLevel"), record_values::nullable(schoolLevel)},
        {QStringLiteral("isLegacyRoot"), isLegacyRoot},
        {QStringLiteral("setupComplete"), setupComplete},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("updatedAt"), updatedAt},
    };
    // A profile that is not deleted gets no deletedAt key at all, where toMap would write a null.
    if (deletedAt)
        document.insert(QStringLiteral("deletedAt"), *deletedAt);
    // A profile without a remote id of its own goes out under its local id, matching the fallback
    // in fromRemoteMap.
    document.insert(QStringLiteral("remoteId"), remoteId.value_or(id));
    return document;
}

// An empty entry in `changes` means "leave as it is", so schoolLevel can be replaced but not
// cleared this way. updatedAt is not stamped automatically; a caller that wants a new time has to
// pass it.
StudentProfile StudentProfile::copyWith(const Changes &changes) const
{
    StudentProfile copy = *this;
    if (changes.colorValue)
        copy.colorValue = *changes.colorValue;
    if (changes.isLegacyRoot)
        copy.isLegacyRoot = *changes.isLegacyRoot;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.schoolLevel)
        copy.schoolLevel = changes.schoolLevel;
    if (changes.setupComplete)
        copy.setupComplete = *changes.setupComplete;
    if (changes.updatedAt)
        copy.updatedAt = *changes.updatedAt;
    return copy;
}

QString StudentProfile::dbFileName() const
{
    // The root flag outranks the id. A profile "a1" that is not the root uses "school_a1.db", so
    // changing the id or the flag points the profile at another database file.
    return isLegacyRoot ? QStringLiteral("school.db") : QStringLiteral("school_") + id + QStringLiteral(".db");
}

QString StudentProfile::toString() const
{
    return QStringLiteral("StudentProfile(id: ") + id + QStringLiteral(", name: ") + name
        + QStringLiteral(", isLegacyRoot: ") + (isLegacyRoot ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(")");
}

// Equal profiles must hash alike, which holds as long as equality takes in the id. Two states of
// one profile share a hash and are left for the comparison to tell apart.
size_t qHash(const StudentProfile &profile, size_t seed) noexcept
{
    return qHash(profile.id, seed);
}

QDebug operator<<(QDebug debug, const StudentProfile &profile)
{
    // Restores the caller's stream settings on return, so that noquote() does not affect what is
    // printed afterwards.
    QDebugStateSaver saver(debug);
    debug.noquote() << profile.toString();
    return debug;
}

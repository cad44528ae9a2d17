/*
 * Converts the account's user record from and to a map. fromJson is strict, so the first unusable
 * field raises an error and no record results; readableFields goes through the same keys one by
 * one, catches that error for each and collects the names of the fields that failed. toJson writes
 * those keys again. A new field therefore has to be added to both readers and the writer under one
 * key.
 */
#include "models/kelvra_user.h"

#include "utils/value_readers.h"

#include <functional>

KelvraUser KelvraUser::fromJson(const QVariantMap &json)
{
    KelvraUser u;
    u.id = record_values::requireText(json, QStringLiteral("id"));
    const QVariant accesses = json.value(QStringLiteral("numberOfAccesses"));
    // A missing or null count is accepted and leaves the member's 0 in place; a value of another
    // kind is an error.
    if (!record_values::isNull(accesses)) {
        if (!record_values::isNumber(accesses))
            throw RecordFormatError("field \"numberOfAccesses\": expected a number");
        u.numberOfAccesses = *record_values::wholeNumber(accesses);
    }
    u.rated = record_values::optionalBool(json, QStringLiteral("rated"));
    // Each missing time takes its own reading of the clock, so two missing ones can differ
    // slightly, whereas readableFields gives both the same moment.
    u.lastUpdate = record_values::optionalTimestamp(json, QStringLiteral("lastUpdate")).value_or(CloudTimestamp::now());
    u.creationDate = record_values::optionalTimestamp(json, QStringLiteral("creationDate")).value_or(CloudTimestamp::now());
    u.userAppLang = record_values::requireText(json, QStringLiteral("userAppLang"));
    u.userName = record_values::optionalText(json, QStringLiteral("userName"));
    u.schoolLevel = record_values::optionalText(json, QStringLiteral("schoolLevel"));
    u.selectedSubjectIds = record_values::optionalTextList(json, QStringLiteral("selectedSubjectIds"));
    u.wantsAI = record_values::optionalBool(json, QStringLiteral("wantsAI"));
    // A missing answer becomes false here, while rated and wantsAI stay optional and keep "not
    // answered" apart from false.
    u.hasCompletedOnboarding = record_values::optionalBool(json, QStringLiteral("hasCompletedOnboarding")).value_or(false);
    u.onboardingCompletedAt = record_values::optionalTimestamp(json, QStringLiteral("onboardingCompletedAt"));
    return u;
}

KelvraUser KelvraUser::readableFields(const QVariantMap &json, QStringList &unreadable)
{
    KelvraUser u;
    // Set before the reads, so that a time that is skipped or fails keeps this moment.
    u.lastUpdate = CloudTimestamp::now();
    u.creationDate = u.lastUpdate;
    // Runs the reader of one field on its own. A null or absent field is passed over without a
    // report, so id and userAppLang can stay empty and still not appear in `unreadable`.
    // Exceptions other than RecordFormatError go through to the caller.
    const auto read = [&json, &unreadable](const QString &field, const std::function<void()> &take) {
        if (record_values::isNull(json.value(field)))
            return;
        try {
            // The member is assigned after its value has been read, so a reader that throws leaves
            // the default untouched.
            take();
        } catch (const RecordFormatError &) {
            // Names are appended and the list is not cleared first, so a caller that reuses one
            // keeps the earlier names.
            unreadable.append(field);
        }
    };
    read(QStringLiteral("id"), [&] { u.id = record_values::requireText(json, QStringLiteral("id")); });
    read(QStringLiteral("numberOfAccesses"), [&] {
        const QVariant accesses = json.value(QStringLiteral("numberOfAccesses"));
        // A number that cannot be made whole counts as unreadable too, which ensures that the
        // dereference below has a value.
        const std::optional<qint64> whole = record_values::isNumber(accesses) ? record_values::wholeNumber(accesses) : std::nullopt;
        // Thrown to reach the catch in `read`, which records the field's name and drops this
        // message.
        if (!whole)
            throw RecordFormatError("field \"numberOfAccesses\": expected a number");
        u.numberOfAccesses = *whole;
    });
    read(QStringLiteral("rated"), [&] { u.rated = record_values::optionalBool(json, QStringLiteral("rated")); });
    read(QStringLiteral("lastUpdate"), [&] {
        // The fallback is the member's own value, so a read that yields nothing keeps the starting
        // moment.
        u.lastUpdate = record_values::optionalTimestamp(json, QStringLiteral("lastUpdate")).value_or(u.lastUpdate);
    });
    read(QStringLiteral("creationDate"), [&] {
        u.creationDate = record_values::optionalTimestamp(json, QStringLiteral("creationDate")).value_or(u.creationDate);
    });
    read(QStringLiteral("userAppLang"), [&] { u.userAppLang = record_values::requireText(json, QStringLiteral("userAppLang")); });
    read(QStringLiteral("userName"), [&] { u.userName = record_values::optionalText(json, QStringLiteral("userName")); });
    read(QStringLiteral("schoolLevel"), [&] { u.schoolLevel = record_values::optionalText(json, QStringLiteral("schoolLevel")); });
    read(QStringLiteral("selectedSubjectIds"),
        [&] { u.selectedSubjectIds = record_values::optionalTextList(json, QStringLiteral("selectedSubjectIds")); });
    read(QStringLiteral("wantsAI"), [&] { u.wantsAI = record_values::optionalBool(json, QStringLiteral("wantsAI")); });
    read(QStringLiteral("hasCompletedOnboarding"), [&] {
        u.hasCompletedOnboarding = record_values::optionalBool(json, QStringLiteral("hasCompletedOnboarding")).value_or(false);
    });
    read(QStringLiteral("onboardingCompletedAt"),
        [&] { u.onboardingCompletedAt = record_values::optionalTimestamp(json, QStringLiteral("onboardingCompletedAt")); });
    return u;
}

QVariantMap KelvraUser::toJson() const
{
    // An optional without a value keeps its key with a null, which readableFields passes over, so
    // it comes back without a value.
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("numberOfAccesses"), numberOfAccesses},
        {QStringLiteral("rated"), record_values::nullable(rated)},
        {QStringLiteral("lastUpdate"), QVariant::fromValue(lastUpdate)},
        {QStringLiteral("creationDate"), QVariant::fromValue(creationDate)},
        {QStringLiteral("userAppLang"), userAppLang},
        {QStringLiteral("userName"), record_values::nullable(userName)},
        {QStringLiteral("schoolLevel"), record_values::nullable(schoolLevel)},
        {QStringLiteral("selectedSubjectIds"), record_values::nullable(selectedSubjectIds)},
        {QStringLiteral("wantsAI"), record_values::nullable(wantsAI)},
        {QStringLiteral("hasCompletedOnboarding"), hasCompletedOnboarding},
        {QStringLiteral("onboardingCompletedAt"), record_values::timestampValue(onboardingCompletedAt)},
    };
}

#include "models/kelvra_user.h"

#include "utils/value_readers.h"

KelvraUser KelvraUser::fromJson(const QVariantMap &json)
{
    KelvraUser u;
    u.id = fields::requireText(json, QStringLiteral("id"));
    const QVariant accesses = json.value(QStringLiteral("numberOfAccesses"));
    if (!fields::isNull(accesses)) {
        if (!fields::isNumber(accesses))
            throw RecordFormatError("field \"numberOfAccesses\": expected a number");
        u.numberOfAccesses = *fields::wholeNumber(accesses);
    }
    u.rated = fields::optionalBool(json, QStringLiteral("rated"));
    u.lastUpdate = fields::optionalTimestamp(json, QStringLiteral("lastUpdate")).value_or(CloudTimestamp::now());
    u.creationDate = fields::optionalTimestamp(json, QStringLiteral("creationDate")).value_or(CloudTimestamp::now());
    u.userAppLang = fields::requireText(json, QStringLiteral("userAppLang"));
    u.userName = fields::optionalText(json, QStringLiteral("userName"));
    u.schoolLevel = fields::optionalText(json, QStringLiteral("schoolLevel"));
    u.selectedSubjectIds = fields::optionalTextList(json, QStringLiteral("selectedSubjectIds"));
    u.wantsAI = fields::optionalBool(json, QStringLiteral("wantsAI"));
    u.hasCompletedOnboarding = fields::optionalBool(json, QStringLiteral("hasCompletedOnboarding")).value_or(false);
    u.onboardingCompletedAt = fields::optionalTimestamp(json, QStringLiteral("onboardingCompletedAt"));
    return u;
}

QVariantMap KelvraUser::toJson() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("numberOfAccesses"), numberOfAccesses},
        {QStringLiteral("rated"), fields::nullable(rated)},
        {QStringLiteral("lastUpdate"), QVariant::fromValue(lastUpdate)},
        {QStringLiteral("creationDate"), QVariant::fromValue(creationDate)},
        {QStringLiteral("userAppLang"), userAppLang},
        {QStringLiteral("userName"), fields::nullable(userName)},
        {QStringLiteral("schoolLevel"), fields::nullable(schoolLevel)},
        {QStringLiteral("selectedSubjectIds"), fields::nullable(selectedSubjectIds)},
        {QStringLiteral("wantsAI"), fields::nullable(wantsAI)},
        {QStringLiteral("hasCompletedOnboarding"), hasCompletedOnboarding},
        {QStringLiteral("onboardingCompletedAt"), fields::timestampValue(onboardingCompletedAt)},
    };
}

/*
 * Answers whether animations should be left out, from an override if one is set and otherwise from
 * the environment.
 */
#include "components/onboarding/onboarding_motion.h"

#include <QJSEngine>

namespace {

std::optional<bool> &motionOverrideSlot()
{
    static std::optional<bool> reduced;
    return reduced;
}

} // namespace

OnboardingMotion *OnboardingMotion::instance()
{
    static OnboardingMotion *single = new OnboardingMotion();
    return single;
}

OnboardingMotion *OnboardingMotion::create(QQmlEngine *, QJSEngine *)
{
    // Without C++ ownership the QML engine could delete the shared instance.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

bool OnboardingMotion::reducedMotion()
{
    // Tests whether an override exists, not its value, so an override of false also wins.
    if (motionOverrideSlot())
        return *motionOverrideSlot();
    const QByteArray value = qgetenv("QUILLORA_REDUCED_MOTION").trimmed().toLower();
    return value == "1" || value == "true";
}

void OnboardingMotion::setOverride(std::optional<bool> reduced)
{
    motionOverrideSlot() = reduced;
}

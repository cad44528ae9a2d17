#pragma once

// Steps the first-run walks share: the wizard's shared button, a school level and a goal.
#include "walk.h"

#include <QTest>

namespace quillora::test::onboarding_steps {

inline QString seen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// One step of the wizard forward with its shared button, waiting for the next page to be in place.
inline void next(WalkApp &app)
{
    app.tap(QStringLiteral("onboardingContinue"));
    app.settle();
}

// The level's card, then on to its statistics page.
inline void chooseLevel(WalkApp &app, const QString &code)
{
    app.tap(QStringLiteral("level_") + code);
    app.settle();
    next(app);
}

// A goal card: the wizard moves on by itself a moment after the tap, to the goal's feature page.
inline void chooseGoal(WalkApp &app, const QString &goal)
{
    app.tap(QStringLiteral("goal_") + goal);
    QVERIFY2(app.waitForName(QStringLiteral("onboardingContinue")), qPrintable(seen(app)));
    app.settle();
}

// Later starts may greet the student with invitations (notifications, the widget): declined.
inline void declineInvitations(WalkApp &app)
{
    while (app.waitForText(QStringLiteral("Maybe later"), 3000)) {
        app.tap(QStringLiteral("Maybe later"));
        app.settle();
    }
}

} // namespace quillora::test::onboarding_steps

#pragma once

// Steps the study-plan walks share: the options sheet up to the preview, and what the diary stores.
#include "ai_steps.h"
#include "services/database/sql.h"

namespace quillora::test::plan_steps {

using ai_steps::screenText;
using ai_steps::closeToasts;
using ai_steps::toastShown;

inline int count(const WalkApp &app, const QString &sql)
{
    return sql::scalar(app.db(), sql).value_or(QVariant()).toInt();
}

// The child of `parent` with this objectName.
inline QQuickItem *childNamed(QQuickItem *parent, const QString &name)
{
    if (!parent)
        return nullptr;
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = childNamed(child, name))
            return found;
    }
    return nullptr;
}

// The options sheet: both ratings, then Generate; ends on the preview.
inline void generateFromTheOptions(WalkApp &app)
{
    QVERIFY2(app.waitForName(QStringLiteral("difficultyStars")), qPrintable(screenText(app)));
    app.tap(childNamed(app.byName(QStringLiteral("difficultyStars")), QStringLiteral("star3")));
    app.tap(childNamed(app.byName(QStringLiteral("anxietyStars")), QStringLiteral("star2")));
    app.tap(QStringLiteral("generateButton"));
    QVERIFY2(app.waitForText(QStringLiteral("Confirm Plan")), qPrintable(screenText(app)));
}

} // namespace quillora::test::plan_steps

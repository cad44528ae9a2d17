// Starting the app: a new student meets the onboarding, a returning one the home page with its
// tabs, and what was stored is still there after a restart.
#include "walk.h"

#include "services/database/sql.h"

#include <QTest>

using quillora::test::WalkApp;

class StartWalk : public QObject {
    Q_OBJECT

private slots:
    void newStudentMeetsTheOnboarding()
    {
        WalkApp::Options options;
        options.onboarded = false;
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("onboardingFlow")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(!app.showsText(QStringLiteral("Grades")));
    }

    void returningStudentSeesTheTabsAndTheyStayAfterARestart()
    {
        WalkApp app;
        for (const char *tab : {"Diary", "Schedule", "Grades", "Profile"})
            QVERIFY2(app.waitForText(QString::fromLatin1(tab)), tab);
        app.tap(QStringLiteral("Grades"));
        app.restart();
        QVERIFY2(app.waitForText(QStringLiteral("Diary")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(!app.byName(QStringLiteral("onboardingFlow")));
    }
};

QTEST_MAIN(StartWalk)
#include "tst_start.moc"

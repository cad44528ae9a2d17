// A study plan made from the event sheet's banner: a test on Friday, the options, the loading page
// and the preview, once left with Cancel (the sheet stays open) and once confirmed (the sessions
// stored under the test, the sheet closed), and still there after a restart.
#include "plan_steps.h"

#include <QTest>

using quillora::test::WalkApp;
using namespace quillora::test::plan_steps;

namespace {

// The banner lies under the form's last cards: a slow drag on the attachments' title brings it up.
void showTheBanner(WalkApp &app)
{
    if (app.byName(QStringLiteral("studyPlanBanner")))
        return;
    QQuickItem *title = app.byText(QStringLiteral("Attachments"));
    QVERIFY2(title, qPrintable(screenText(app)));
    const QPointF from = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
    app.drag(from, from - QPointF(0, 400), 900);
}

} // namespace

class StudyPlanBannerWalk : public QObject {
    Q_OBJECT

private slots:
    void planFromTheEventSheetsBanner()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        // A test on Friday: the sheet opens on the day shown.
        app.tap(QStringLiteral("weekCell_2026-12-18"));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("categoryTab_test"));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        showTheBanner(app);
        QVERIFY2(app.waitForName(QStringLiteral("studyPlanBanner")), qPrintable(screenText(app)));

        // The preview left with Cancel: the sheet stays open with the test stored.
        app.tap(QStringLiteral("studyPlanBanner"));
        generateFromTheOptions(app);
        app.tap(QStringLiteral("Cancel"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), qPrintable(screenText(app)));
        showTheBanner(app);
        QVERIFY2(app.waitForName(QStringLiteral("studyPlanBanner")), qPrintable(screenText(app)));
        QVERIFY(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'test' AND deletedAt IS NULL") >= 1);
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL"), 0);

        // Confirmed: the sessions are stored under the test and the sheet closes.
        app.tap(QStringLiteral("studyPlanBanner"));
        generateFromTheOptions(app);
        app.tap(QStringLiteral("Confirm Plan"));
        const int sessions = count(app, "SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL");
        QVERIFY(sessions > 0);
        QVERIFY2(toastShown(app, QStringLiteral("Plan saved. Sessions: %1").arg(sessions)),
            qPrintable(app.toasts().join(" | ")));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("studyPlanBanner")); }), "the event sheet stayed open");
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary e JOIN diary p ON e.linkedEventId = p.remoteId "
                            "WHERE e.category = 'study_plan' AND p.category = 'test' AND e.deletedAt IS NULL"),
            sessions);
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));

        app.restart();
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL"), sessions);
    }
};

QTEST_MAIN(StudyPlanBannerWalk)
#include "tst_study_plan_banner.moc"

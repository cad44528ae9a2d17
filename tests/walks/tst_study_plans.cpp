// Study plans as a student makes them in the study-plan manager: "New Study Plan", the options,
// the generator's loading page and the preview, once left with Cancel and once confirmed with one
// reminder time for all; the sessions in the diary; the plan listed after a restart.
#include "plan_steps.h"

#include <QTest>

using quillora::test::WalkApp;
using namespace quillora::test::plan_steps;

namespace {

// The manager's start sheet: a test in Art with notes, then Continue.
void startPlanInTheManager(WalkApp &app)
{
    app.tap(QStringLiteral("New Study Plan"));
    QVERIFY2(app.waitForText(QStringLiteral("Select a subject")), qPrintable(screenText(app)));
    app.tap(QStringLiteral("Select a subject"));
    app.tap(QStringLiteral("Art"));
    QQuickItem *notes = app.byName(QStringLiteral("planNotesField"));
    QVERIFY(notes);
    // The notes' text stands inside its box, not on its edge.
    QVERIFY2(notes->property("leftPadding").toReal() >= 12, "the notes field has no inner padding");
    QVERIFY(notes->property("topPadding").toReal() >= 8);
    app.typeInto(notes, QStringLiteral("Chapter 3"));
    app.tap(QStringLiteral("Continue"));
}

} // namespace

class StudyPlanWalk : public QObject {
    Q_OBJECT

private slots:
    void newPlanFromTheManager()
    {
        WalkApp app; // Monday 14 December 2026, 9:30
        QVERIFY2(app.waitForName(QStringLiteral("studyPlansButton")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("studyPlansButton"));
        QVERIFY2(app.waitForText(QStringLiteral("No active plans")), qPrintable(screenText(app)));

        // First pass: the preview is left with Cancel. The test stays in the diary, no session.
        startPlanInTheManager(app);
        generateFromTheOptions(app);
        app.tap(QStringLiteral("Cancel"));
        QVERIFY2(app.waitForText(QStringLiteral("No active plans")), qPrintable(screenText(app)));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'test' AND deletedAt IS NULL"), 1);
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL"), 0);

        // Second pass: one reminder time for all, then Confirm Plan.
        startPlanInTheManager(app);
        generateFromTheOptions(app);
        app.tap(QStringLiteral("globalReminderButton"));
        QVERIFY2(app.waitForText(QStringLiteral("OK")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("OK"));
        QVERIFY2(app.waitFor([&] {
            const QStringList texts = app.visibleTexts();
            return texts.join(QLatin1Char('\n')).replace(QChar(0x202F), QLatin1Char(' ')).contains(
                QStringLiteral("Time updated to 4:00 PM for all sessions"));
        }),
            qPrintable(app.toasts().join(" | ")));
        closeToasts(app);
        app.tap(QStringLiteral("Confirm Plan"));
        QVERIFY2(toastShown(app, QStringLiteral("Plan successfully saved!")),
            qPrintable(app.toasts().join(" | ")));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), "the manager did not close after the plan was saved");
        const int sessions = count(app, "SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL");
        QVERIFY(sessions > 0);
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'test' AND deletedAt IS NULL"), 2);
        QCOMPARE(count(app, "SELECT COUNT(DISTINCT linkedEventId) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL"), 1);

        // Tomorrow's session card: its title and note on two lines, no line of a lone ellipsis.
        app.tap(QStringLiteral("weekCell_2026-12-15"));
        QString note;
        QVERIFY2(app.waitFor([&] {
            for (const QString &text : app.visibleTexts())
                if (text.contains(QStringLiteral("Chapter 3")))
                    note = text;
            return !note.isEmpty();
        }),
            qPrintable(screenText(app)));
        QVERIFY2(!note.contains(QStringLiteral("\n\n")), qPrintable(note));

        // The manager lists the plan; its card leads nowhere.
        app.tap(QStringLiteral("studyPlansButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Test for Art")), qPrintable(screenText(app)));
        const auto popups = app.openPopups().size();
        app.tap(QStringLiteral("Test for Art"));
        QCOMPARE(app.openPopups().size(), popups);
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));

        app.restart();
        QVERIFY(app.waitForName(QStringLiteral("studyPlansButton")));
        app.tap(QStringLiteral("studyPlansButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Test for Art")), qPrintable(screenText(app)));
        QCOMPARE(count(app, "SELECT COUNT(*) FROM diary WHERE category = 'study_plan' AND deletedAt IS NULL"), sessions);
    }
};

QTEST_MAIN(StudyPlanWalk)
#include "tst_study_plans.moc"

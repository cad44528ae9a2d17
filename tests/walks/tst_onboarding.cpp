// The first-run onboarding as a new student: the school level and its figures (also after going
// back to choose another), the subjects, the testimonials, a goal and its try-out, and the home
// page after it; a restart in the middle keeps the answers given so far, a restart at the end keeps
// the student on the home page with the try-out's records.
#include "walk.h"

#include "services/database/sql.h"

#include <QImage>
#include <QTest>

using quillora::test::WalkApp;

namespace {

QString seen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// One step of the wizard forward with its shared button, waiting for the next page to be in place.
void next(WalkApp &app)
{
    app.tap(QStringLiteral("onboardingContinue"));
    app.settle();
}

// The level's page, then the ring of its statistics page: the figure it rests on.
void chooseLevel(WalkApp &app, const QString &code)
{
    app.tap(QStringLiteral("level_") + code);
    app.settle();
    next(app);
}

// A goal card: the wizard moves on by itself a moment after the tap, to the goal's feature page.
void chooseGoal(WalkApp &app, const QString &goal)
{
    app.tap(QStringLiteral("goal_") + goal);
    QVERIFY2(app.waitForName(QStringLiteral("onboardingContinue")), qPrintable(seen(app)));
    app.settle();
}

// A straight edge across a page's decoration: the rows just above and just below the top of the
// pager, over the width a top-left blob covers, differ in most columns.
int columnsCutAtPagerTop(const WalkApp &app)
{
    QQuickItem *pager = app.byName(QStringLiteral("onboardingPager"));
    if (!pager)
        return -1;
    const QImage image = app.window()->grabWindow();
    const qreal dpr = image.devicePixelRatio();
    const int top = int(pager->mapToScene(QPointF(0, 0)).y() * dpr);
    int cut = 0;
    for (int x = int(8 * dpr); x < int(150 * dpr); ++x) {
        const QColor above = image.pixelColor(x, top - int(3 * dpr));
        const QColor below = image.pixelColor(x, top + int(3 * dpr));
        if (std::abs(above.red() - below.red()) > 8 || std::abs(above.green() - below.green()) > 8)
            ++cut;
    }
    return cut;
}

} // namespace

class OnboardingWalk : public QObject {
    Q_OBJECT

private slots:
    // The subjects page's "new subject" sheet opens ready to type the name: the keyboard writes
    // into its field without a tap on it, and the subject joins the list.
    void theNewSubjectSheetTakesTheTypingAtOnce()
    {
        WalkApp::Options options;
        options.onboarded = false;
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("level_middle")), qPrintable(seen(app)));
        app.settle();
        chooseLevel(app, QStringLiteral("middle"));
        next(app);
        QQuickItem *list = app.waitForName(QStringLiteral("subjectList"));
        QVERIFY2(list, qPrintable(seen(app)));
        const int subjects = list->property("count").toInt();
        app.tap(QStringLiteral("addCustomSubject"));
        QQuickItem *name = app.waitForName(QStringLiteral("customSubjectName"));
        QVERIFY2(name, qPrintable(seen(app)));
        app.settle();
        QVERIFY2(name->hasActiveFocus(), "the name field does not have the keyboard");
        app.type(QStringLiteral("Astronomy"));
        QCOMPARE(name->property("text").toString(), QStringLiteral("Astronomy"));
        QTest::keyClick(app.window(), Qt::Key_Return);
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(seen(app)));
        QVERIFY2(app.waitFor([&] { return list->property("count").toInt() == subjects + 1; }), qPrintable(seen(app)));
    }

    void tasksGoalIntoTheDiary()
    {
        WalkApp::Options options;
        options.onboarded = false;
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("level_middle")), qPrintable(seen(app)));
        app.settle();

        // The ring rests on the figure its own text names, for each level chosen.
        chooseLevel(app, QStringLiteral("middle"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("81%")), qPrintable(seen(app)));
        app.tap(QStringLiteral("onboardingBack"));
        app.settle();
        chooseLevel(app, QStringLiteral("technical"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("84%")), qPrintable(seen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("81%")), "the ring kept the figure of the level chosen before");
        next(app);

        // Subjects: the usual ones come selected.
        QVERIFY2(app.waitForName(QStringLiteral("subjectList")), qPrintable(seen(app)));
        next(app);
        QVERIFY2(app.eventuallyShows(QStringLiteral("You’re in great company!")), qPrintable(seen(app)));

        // The testimonials: the swipe hint greets the student on arrival. It plays for a moment
        // only: the walk looks for it from the tap on, without first waiting for the screen to
        // come to rest, which it does only once the hint has gone.
        app.tapWithoutWaiting(app.byName(QStringLiteral("onboardingContinue")));
        QVERIFY2(app.waitForName(QStringLiteral("reviewsSwipeHint"), 1500),
                 "the swipe hint had already played before the testimonials were reached");
        app.settle();
        next(app);

        // The tasks goal and its try-out: a homework for today.
        chooseGoal(app, QStringLiteral("tasks"));
        next(app); // past the feature page
        QQuickItem *description = app.waitForName(QStringLiteral("trialDescription"));
        QVERIFY2(description, qPrintable(seen(app)));
        app.typeInto(description, QStringLiteral("Read chapter 3 of the novel"));
        app.tap(QStringLiteral("quickDate0"));
        app.tap(QStringLiteral("trialSave"));
        QVERIFY2(app.waitForName(QStringLiteral("outcomeContinue")), qPrintable(seen(app)));
        app.settle();

        // A restart before the end: still a new student, with the subjects chosen.
        app.restart();
        QVERIFY2(app.waitForName(QStringLiteral("level_technical")), qPrintable(seen(app)));
        app.settle();
        next(app);
        QVERIFY2(app.eventuallyShows(QStringLiteral("84%")), qPrintable(seen(app)));
        next(app);
        QVERIFY2(app.byName(QStringLiteral("subjectList")), "the subject pages were gone after a restart");
        QQuickItem *continueButton = app.byName(QStringLiteral("onboardingContinue"));
        QVERIFY2(continueButton && continueButton->isEnabled(), "the subjects chosen before the restart were lost");
        next(app);
        QVERIFY2(app.eventuallyShows(QStringLiteral("You’re in great company!")), qPrintable(seen(app)));
        app.tap(QStringLiteral("onboardingContinue"));
        QVERIFY2(app.waitForName(QStringLiteral("topReview")), qPrintable(seen(app)));
        app.settle();
        next(app);
        chooseGoal(app, QStringLiteral("tasks"));
        next(app);
        QVERIFY2(app.waitForName(QStringLiteral("trialDescription")), qPrintable(seen(app)));
        app.tap(QStringLiteral("onboardingSkip"));
        QVERIFY2(app.waitForName(QStringLiteral("outcomeContinue")), qPrintable(seen(app)));
        app.settle();
        // Its soft decoration reaches behind the header without a hard edge.
        const int cut = columnsCutAtPagerTop(app);
        QVERIFY2(cut >= 0 && cut < 20, qPrintable(QStringLiteral("a straight edge cuts the decoration in %1 columns").arg(cut)));
        app.tap(QStringLiteral("outcomeContinue"));

        // Home: the diary on today, with the homework's text on its card.
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(seen(app)));
        app.settle();
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(seen(app)));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("Read chapter 3 of the novel")), qPrintable(seen(app)));
        QCOMPARE(sql::scalar(app.db(), QStringLiteral("SELECT COUNT(*) FROM diary")).value_or(0).toInt(), 1);

        // Everything is still there after a restart (past the invitations of a later start).
        app.restart();
        while (app.waitForText(QStringLiteral("Maybe later"), 3000)) {
            app.tap(QStringLiteral("Maybe later"));
            app.settle();
        }
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(seen(app)));
        app.settle();
        QVERIFY(!app.byName(QStringLiteral("onboardingFlow")));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("Read chapter 3 of the novel")), qPrintable(seen(app)));
    }

    // A subject of the student's own, made on the subjects page and picked for the first
    // homework: after the onboarding the homework belongs to that subject, as its edit sheet
    // shows and as stored.
    void ownSubjectStaysWithTheTrialHomework()
    {
        WalkApp::Options options;
        options.onboarded = false;
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("level_middle")), qPrintable(seen(app)));
        app.settle();
        chooseLevel(app, QStringLiteral("middle"));
        next(app);

        // Art, and a subject of the student's own.
        QVERIFY2(app.waitForName(QStringLiteral("subjectList")), qPrintable(seen(app)));
        app.tap(QStringLiteral("deselectAll"));
        app.tap(QStringLiteral("subject_art"));
        app.tap(QStringLiteral("addCustomSubject"));
        app.typeInto(app.waitForName(QStringLiteral("customSubjectName")), QStringLiteral("Astronomy"));
        app.tap(QStringLiteral("customSubjectAdd"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(seen(app)));
        next(app);
        QVERIFY2(app.eventuallyShows(QStringLiteral("You’re in great company!")), qPrintable(seen(app)));
        app.tap(QStringLiteral("onboardingContinue"));
        QVERIFY2(app.waitForName(QStringLiteral("topReview")), qPrintable(seen(app)));
        app.settle();
        next(app);

        // The first homework, for the student's own subject.
        chooseGoal(app, QStringLiteral("tasks"));
        next(app);
        QQuickItem *description = app.waitForName(QStringLiteral("trialDescription"));
        QVERIFY2(description, qPrintable(seen(app)));
        app.tap(QStringLiteral("trialSubject"));
        app.tap(app.waitForText(QStringLiteral("Astronomy")));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(seen(app)));
        app.typeInto(description, QStringLiteral("Phases of the moon"));
        app.tap(QStringLiteral("quickDate0"));
        app.tap(QStringLiteral("trialSave"));
        QVERIFY2(app.waitForName(QStringLiteral("outcomeContinue")), qPrintable(seen(app)));
        app.settle();
        app.tap(QStringLiteral("outcomeContinue"));
        QVERIFY2(app.waitForName(QStringLiteral("rateLater")), qPrintable(seen(app)));
        app.settle();
        app.tap(QStringLiteral("rateLater"));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(seen(app)));
        app.settle();

        // Stored with the subject the onboarding made of it.
        const QVariant subjectId = sql::scalar(app.db(), QStringLiteral("SELECT id FROM subjects WHERE subject = 'Astronomy'")).value_or(QVariant());
        QVERIFY2(subjectId.isValid() && !subjectId.isNull(), "the student's own subject was not stored");
        QCOMPARE(sql::scalar(app.db(), QStringLiteral("SELECT subjectId FROM diary")).value_or(QVariant()).toLongLong(),
            subjectId.toLongLong());
        // Its edit sheet names that subject.
        app.tap(app.waitForText(QStringLiteral("Phases of the moon")));
        QQuickItem *subject = app.waitForName(QStringLiteral("subjectField"));
        QVERIFY2(subject, qPrintable(seen(app)));
        app.screenshot(QStringLiteral("onboarding-trial-homework-with-own-subject"));
        QCOMPARE(subject->property("displayText").toString(), QStringLiteral("Astronomy"));
    }
};

QTEST_MAIN(OnboardingWalk)
#include "tst_onboarding.moc"

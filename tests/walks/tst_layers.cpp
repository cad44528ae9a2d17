// Layers as a student meets them: the back key acts on what lies on top (a dialog over a sheet or
// a page), a confirmed action happens, a page built again after a language change takes the back
// key at once, a dialog takes the typing as it opens, and a swiped card whose delete is cancelled
// comes back.
#include "walk.h"

#include "services/database/sql.h"

#include <QTest>

using quillora::test::WalkApp;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

QVariant scalar(const WalkApp &app, const QString &sql)
{
    return sql::scalar(app.db(), sql).value_or(QVariant());
}

// Answers the store-review question that the first saved event or good grade may bring.
void answerTheReviewQuestion(WalkApp &app)
{
    app.declineReviewQuestionIfAsked();
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
}

// A homework in Art for today, saved from the sheet that "+" opens.
void saveHomework(WalkApp &app)
{
    app.tap(QStringLiteral("add"));
    QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
    app.tap(QStringLiteral("subjectField"));
    app.tap(QStringLiteral("Art"));
    app.tap(QStringLiteral("saveButton"));
    QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("saveButton")); }), qPrintable(onScreen(app)));
    answerTheReviewQuestion(app);
}

void openSettings(WalkApp &app)
{
    app.tap(QStringLiteral("Profile"));
    app.tap(QStringLiteral("Settings"));
    QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
}

} // namespace

class LayersWalk : public QObject {
    Q_OBJECT

private slots:
    // The event sheet's Delete asks first. The back key closes only the question and the sheet
    // stays; asked again and confirmed, the card and the stored row go.
    void backOnTheDeleteQuestionLeavesTheEventSheet()
    {
        WalkApp app;
        saveHomework(app);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary")).toInt(), 1);

        app.tap(QStringLiteral("Homework - Art"));
        QVERIFY2(app.waitForText(QStringLiteral("Update")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("deleteButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Delete Event")), qPrintable(onScreen(app)));
        QCOMPARE(app.openPopups().size(), 2);

        app.back();
        QVERIFY2(!app.showsText(QStringLiteral("Delete Event")), "the back key left the question open");
        QCOMPARE(app.openPopups().size(), 1);
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the back key closed the sheet under the question");

        app.tap(QStringLiteral("deleteButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Delete Event")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Delete"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary")).toInt(), 0);
        QVERIFY2(!app.showsText(QStringLiteral("Homework - Art")), qPrintable(onScreen(app)));
    }

    // A dialog over a full-screen page: the back key closes the dialog, the next one the page. A
    // question on its own closes with the back key too.
    void backClosesTheDialogOverAPageThenThePage()
    {
        WalkApp app;
        openSettings(app);
        for (int i = 0; i < 4 && !app.byText(QStringLiteral("Add widget")); ++i)
            app.flick(app.byName(QStringLiteral("settingsPage")), QPointF(0, -300), 300);
        app.tap(QStringLiteral("Add widget"));
        QVERIFY2(app.waitForText(QStringLiteral("Add the widget")), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(!app.showsText(QStringLiteral("Add the widget")), "the back key left the dialog open");
        QVERIFY2(app.byName(QStringLiteral("settingsPage")), "the back key closed the page under the dialog");
        app.back();
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("settingsPage")); }), "the second back key left the page open");
        QVERIFY(app.openPopups().isEmpty());

        // The store-review question after the first saved event.
        app.tap(QStringLiteral("Diary"));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Do you like Quillora?")), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        QVERIFY2(!app.showsText(QStringLiteral("Do you like Quillora?")), "the back key left the question open");
    }

    // The settings page built again in the new language takes the back key at once.
    void backRightAfterALanguageChangeClosesSettings()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        openSettings(app);
        app.tap(QStringLiteral("languageTile"));
        app.tap(QStringLiteral("language_de"));
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("settingsPage")) && app.showsText(QStringLiteral("Einstellungen")); }),
            qPrintable(onScreen(app)));
        app.settle();
        app.back();
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("settingsPage")); }), "the back key did nothing on the rebuilt page");
        QVERIFY(app.openPopups().isEmpty());
    }

    // The link dialog takes the typing from its address field as it opens, and again after a
    // refused save.
    void theLinkDialogTakesTypingInItsAddress()
    {
        WalkApp app;
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
        for (int i = 0; i < 4 && !app.byName(QStringLiteral("linksPlaceholder")); ++i)
            app.flick(app.byText(QStringLiteral("Notes")), QPointF(0, -250), 300);
        app.tap(QStringLiteral("linksPlaceholder"));
        QQuickItem *address = app.waitForName(QStringLiteral("linkUrlField"));
        QVERIFY2(address, qPrintable(onScreen(app)));
        app.type(QStringLiteral("exa%zz"));
        QCOMPARE(address->property("text").toString(), QStringLiteral("exa%zz"));

        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("This doesn't look like a valid link.")), qPrintable(onScreen(app)));
        QTest::keyClick(app.window(), Qt::Key_Backspace);
        QTest::keyClick(app.window(), Qt::Key_Backspace);
        QTest::keyClick(app.window(), Qt::Key_Backspace);
        app.type(QStringLiteral("mple.com"));
        QCOMPARE(address->property("text").toString(), QStringLiteral("example.com"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitForText(QStringLiteral("example.com")), qPrintable(onScreen(app)));
        QVERIFY2(!app.byName(QStringLiteral("linkUrlField")), "the dialog stayed open after a valid address");
    }

    // A grade card swiped for deletion comes back, with its grade, when the question is cancelled.
    void aSwipedGradeCardComesBackOnCancel()
    {
        WalkApp app;
        app.tap(QStringLiteral("Grades"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForText(QStringLiteral("New grade")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Math"));
        app.tap(QStringLiteral("B"));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("New grade")); }), qPrintable(onScreen(app)));
        answerTheReviewQuestion(app);
        if (QTest::currentTestFailed())
            return;

        app.tap(QStringLiteral("Math"));
        QQuickItem *card = app.waitForName(QStringLiteral("gradeCard_0"));
        QVERIFY2(card, qPrintable(onScreen(app)));
        app.swipeLeft(card);
        QVERIFY2(app.waitForText(QStringLiteral("Delete grade")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Cancel"));
        app.settle();
        QVERIFY2(!app.showsText(QStringLiteral("Delete grade")), qPrintable(onScreen(app)));
        QVERIFY2(!app.byName(QStringLiteral("deleteAction")), "the red box of the swipe stayed");
        card = app.byName(QStringLiteral("gradeCard_0"));
        QVERIFY2(card && app.isWhollyVisible(card), "the grade card did not come back");
        QCOMPARE(card->property("swipeDistance").toReal(), 0.0);
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM votes WHERE deletedAt IS NULL")).toInt(), 1);
    }
};

QTEST_MAIN(LayersWalk)
#include "tst_layers.moc"

// The account as a student uses it: a homework written as a guest, an e-mail linked to the
// account, signed out, then signed in on a second device that shares the cloud: the homework
// comes back there, and is still there after a restart.
#include "walk.h"

#include "services/database/sql.h"
#include "test_database.h"

#include <QTest>

using quillora::test::countRows;
using quillora::test::WalkApp;

namespace {

const QString kEmail = QStringLiteral("giulia@example.org");
const QString kPassword = QStringLiteral("Quaderno-2026");

// Writes a homework for today in English with the given notes, from the home page's "+".
void addHomework(WalkApp &app, const QString &notes)
{
    app.tap(QStringLiteral("add"));
    QVERIFY(app.waitForName(QStringLiteral("subjectField")));
    app.tap(QStringLiteral("subjectField"));
    QVERIFY(app.waitForText(QStringLiteral("English")));
    app.tap(QStringLiteral("English"));
    app.typeInto(app.byName(QStringLiteral("notesField")), notes);
    app.tap(QStringLiteral("Save Event"));
    // The first save may ask whether the student likes the app.
    app.declineReviewQuestionIfAsked();
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), "the event sheet did not close after saving");
}

// Opens "Sync data" from the profile tab.
void openAccount(WalkApp &app)
{
    app.tap(QStringLiteral("Profile"));
    QVERIFY(app.waitForText(QStringLiteral("Sync data")));
    app.tap(QStringLiteral("Sync data"));
    QVERIFY(app.waitForText(QStringLiteral("Link account")));
    app.tap(QStringLiteral("Link account"));
    QVERIFY2(app.waitForName(QStringLiteral("accountEmail")), qPrintable(app.visibleTexts().join(" | ")));
}

} // namespace

class AccountWalk : public QObject {
    Q_OBJECT

private slots:
    void linkSignOutAndSignInOnASecondDevice()
    {
        WalkApp app;
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        addHomework(app, QStringLiteral("Read chapter 3"));
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(countRows(app.db(), QStringLiteral("diary WHERE notes = 'Read chapter 3' AND deletedAt IS NULL")), 1);

        // Link an e-mail to the guest account.
        openAccount(app);
        if (QTest::currentTestFailed())
            return;
        app.tap(QStringLiteral("Create account"));
        app.typeInto(app.byName(QStringLiteral("accountEmail")), kEmail);
        app.typeInto(app.byName(QStringLiteral("accountPassword")), kPassword);
        app.tap(QStringLiteral("accountSubmit"));
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Type: Email")); }),
            qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.showsText(QStringLiteral("Email: ") + kEmail));

        // Once the homework has reached the cloud (nothing waits in the outbox), sign out.
        QVERIFY2(app.waitFor([&] { return countRows(app.db(), QStringLiteral("sync_outbox")) == 0; }),
            "the homework was not uploaded");
        app.tap(QStringLiteral("Sign out"));
        // Signing out may be confirmed first.
        QVERIFY(app.waitFor([&] {
            return (app.byText(QStringLiteral("Sign out")) && app.openPopups().size() >= 2) || app.showsText(QStringLiteral("Type: Anonymous"));
        }));
        if (app.openPopups().size() >= 2 && app.byText(QStringLiteral("Sign out")))
            app.tap(app.byText(QStringLiteral("Sign out")));
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Type: Anonymous")); }),
            qPrintable(app.visibleTexts().join(" | ")));

        // A second device on the same cloud: sign in, and the homework comes back.
        app.startSecondDevice();
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        QCOMPARE(countRows(app.db(), QStringLiteral("diary WHERE deletedAt IS NULL")), 0);
        openAccount(app);
        if (QTest::currentTestFailed())
            return;
        app.tap(QStringLiteral("Sign in"));
        app.typeInto(app.byName(QStringLiteral("accountEmail")), kEmail);
        app.typeInto(app.byName(QStringLiteral("accountPassword")), kPassword);
        app.tap(QStringLiteral("accountSubmit"));
        // Replacing this device's (empty) guest data may be asked first.
        if (app.waitForText(QStringLiteral("Sign in and replace local data?"), 5000)) {
            QQuickItem *confirm = nullptr;
            for (const QString &label : {QStringLiteral("Continue"), QStringLiteral("Sign in"), QStringLiteral("Confirm")}) {
                if ((confirm = app.byText(label)))
                    break;
            }
            QVERIFY2(confirm, qPrintable(app.visibleTexts().join(" | ")));
            app.tap(confirm);
        }
        const bool back = app.waitFor([&] { return countRows(app.db(), QStringLiteral("diary WHERE notes = 'Read chapter 3' AND deletedAt IS NULL")) == 1; });
        QVERIFY2(back,
            "the homework did not come back on the second device");


        // Everything is still there after a restart, and the student is still signed in.
        app.restart();
        QVERIFY(app.waitForText(QStringLiteral("Diary")));
        QCOMPARE(countRows(app.db(), QStringLiteral("diary WHERE notes = 'Read chapter 3' AND deletedAt IS NULL")), 1);
        QVERIFY2(app.waitForText(QStringLiteral("Read chapter 3")), qPrintable(app.visibleTexts().join(" | ")));
    }
};

QTEST_MAIN(AccountWalk)
#include "tst_account.moc"

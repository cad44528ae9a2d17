// The pages a returning student's start may bring up once (the notification invitation and the
// home-screen widget invitation) cover the whole window and close with their own buttons and with
// the back key, leaving the diary usable.
#include "walk.h"

#include "pages/home_page/home_page_state.h"
#include "platform/prefs/preferences.h"
#include "services/notification/notification_router.h"

#include <QTest>

using quillora::platform::Preferences;
using quillora::test::WalkApp;

namespace {

QString screenText(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// The home page asks on a later start, once: for notifications first, for the widget on a start
// that did not ask for notifications.
void askOnTheNextStart(WalkApp &app, bool notifications)
{
    Preferences::instance().setBool(NotificationPermissionPromptService::kPromptedKey, !notifications);
    Preferences::instance().setBool(HomePageState::kWidgetPromptShownKey, false);
    Preferences::instance().setInt(HomePageState::kAppOpenCountKey, 5);
    app.restart();
}

// The page on top fills the window and the diary is not usable behind it.
void coversTheWindow(WalkApp &app)
{
    QVERIFY2(!app.openPopups().isEmpty(), qPrintable(screenText(app)));
    QQuickItem *page = app.openPopups().constLast();
    QCOMPARE(page->height(), app.window()->height());
    QVERIFY(!app.byName(QStringLiteral("calendarButton")));
}

} // namespace

class StartPagesWalk : public QObject {
    Q_OBJECT

private slots:
    void invitationsCoverTheWindowAndClose()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));

        // The notification invitation, closed with its own button.
        askOnTheNextStart(app, true);
        QVERIFY2(app.waitForText(QStringLiteral("Stay up to date")), qPrintable(screenText(app)));
        coversTheWindow(app);
        app.tap(QStringLiteral("Maybe later"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(screenText(app)));
        QVERIFY(app.byName(QStringLiteral("calendarButton")));

        // The widget invitation, closed with the back key.
        askOnTheNextStart(app, false);
        QVERIFY2(app.waitForText(QStringLiteral("Add the widget")), qPrintable(screenText(app)));
        coversTheWindow(app);
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(screenText(app)));
        QVERIFY(app.byName(QStringLiteral("calendarButton")));
    }
};

QTEST_MAIN(StartPagesWalk)
#include "tst_start_pages.moc"

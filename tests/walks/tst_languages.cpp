// Students whose phones speak other languages than English, where long words, wider faces and
// other date and time formats meet fixed places: a Korean reminder time in the month calendar's
// list, a Russian diary header and week strip, a Portuguese date in the event sheet, the Romanian
// timetable header, the German school scale's name and the Russian grade category tabs. Each is
// read whole and stays on the screen.
#include "walk.h"

#include "pages/home_page/home_page_state.h"
#include "platform/prefs/preferences.h"
#include "services/notification/notification_router.h"

#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QSqlQuery>
#include <QTest>
#include <QTextLayout>

using quillora::platform::Preferences;
using quillora::test::WalkApp;

namespace {

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

WalkApp::Options speaking(const QString &language, const QString &locale)
{
    WalkApp::Options options;
    options.language = language;
    options.deviceLocale = locale;
    return options;
}

// The item's right edge in window coordinates.
qreal rightEdge(QQuickItem *item)
{
    return item->mapToScene(QPointF(item->width(), 0)).x();
}


// Every line of a scale's card is read whole (none ends in an ellipsis) and stays inside the card.
void cardLinesAreWhole(WalkApp &app, QQuickItem *card)
{
    QVERIFY2(card, qPrintable(onScreen(app)));
    const qreal cardTop = card->mapToScene(QPointF(0, 0)).y();
    const qreal cardBottom = cardTop + card->height();
    int lines = 0;
    for (QQuickItem *child : card->findChildren<QQuickItem *>()) {
        if (!child->inherits("QQuickText") || !app.isVisible(child))
            continue;
        ++lines;
        const QString text = child->property("text").toString();
        QVERIFY2(!child->property("truncated").toBool(), qPrintable(QStringLiteral("\"%1\" is cut").arg(text)));
        const qreal top = child->mapToScene(QPointF(0, 0)).y();
        QVERIFY2(top >= cardTop && top + child->height() <= cardBottom,
            qPrintable(QStringLiteral("\"%1\" at %2-%3 in a card at %4-%5").arg(text).arg(top).arg(top + child->height()).arg(cardTop).arg(cardBottom)));
    }
    QVERIFY2(lines >= 3, qPrintable(onScreen(app)));
}

} // namespace

class LanguagesWalk : public QObject {
    Q_OBJECT

private slots:
    // First of this walk's steps: in an app started later in the same walk process, the reminder
    // switch stays off after the student allows notifications, so no reminder could be set.
    //
    // A homework for tomorrow with a reminder: in Korean its time reads "오전 …" or "오후 …",
    // wider than the time's place in the month calendar's list; it stays clear of the dot and the
    // title.
    void koreanReminderTimeStaysClearOfTheDotInTheMonthList()
    {
        WalkApp app(speaking(QStringLiteral("ko"), QStringLiteral("ko_KR")));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("dateText"));
        app.tap(QStringLiteral("15"));
        app.tap(QStringLiteral("okButton"));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("수학"));
        app.tap(QStringLiteral("scheduleSwitch"));
        // The app may first ask to allow notifications: yes.
        if (app.waitForText(QStringLiteral("취소"), 1500) && app.openPopups().size() > 1) {
            app.settle();
            app.tap(QStringLiteral("알림 켜기"));
        }
        QVERIFY2(app.waitFor([&] { return app.openPopups().size() == 1; }), qPrintable(onScreen(app)));
        // At 5 in the afternoon, from the date and time pickers.
        app.tap(QStringLiteral("알림 시간"));
        app.tap(QStringLiteral("14"));
        app.tap(QStringLiteral("okButton"));
        QVERIFY2(app.waitForName(QStringLiteral("hourWheel")), "the time picker did not open");
        app.tap(QStringLiteral("5"));
        app.tap(QStringLiteral("오후"));
        app.tap(QStringLiteral("okButton"));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("오후 5:00")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("saveButton")); }), qPrintable(onScreen(app)));
        // The first homework may ask whether the student likes the app: not really, then close.
        if (app.waitFor([&] { return app.showsText(QStringLiteral("별로예요")); }, 1500)) {
            app.tap(QStringLiteral("별로예요"));
            if (app.waitForText(QStringLiteral("닫기")))
                app.tap(QStringLiteral("닫기"));
        }
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("calendarButton"));
        QVERIFY(app.waitForName(QStringLiteral("monthGrid")));
        app.tap(QStringLiteral("15"));
        QQuickItem *time = app.waitForName(QStringLiteral("eventTime"));
        QQuickItem *dot = app.byName(QStringLiteral("eventDot"));
        QVERIFY2(time && dot, qPrintable(onScreen(app)));
        const QString text = time->property("text").toString();
        QVERIFY2(text.startsWith(QStringLiteral("오전")) || text.startsWith(QStringLiteral("오후")), qPrintable(text));
        // The letters stay inside the time's own place, which ends before the dot's space.
        const qreal lettersEnd = time->mapToScene(QPointF(time->property("contentWidth").toReal(), 0)).x();
        const qreal placeEnd = rightEdge(time);
        const qreal dotStart = dot->mapToScene(QPointF(0, 0)).x();
        QVERIFY2(lettersEnd <= placeEnd + 0.5 && placeEnd < dotStart,
            qPrintable(QStringLiteral("\"%1\" ends at %2, its place at %3, the dot starts at %4").arg(text).arg(lettersEnd).arg(placeEnd).arg(dotStart)));
        QVERIFY2(app.isWhollyVisible(time), qPrintable(text));
        app.back();

        app.restart();
        app.swipeLeft(app.waitForName(QStringLiteral("dayPager")));
        QVERIFY2(app.waitForText(QStringLiteral("숙제 - 수학")), qPrintable(onScreen(app)));
    }

    // Romanian, Turkish and Russian letters beyond Latin (ă, ğ, Cyrillic) are drawn in the brand
    // font like the rest of the line, not in a heavier fallback face.
    void lettersBeyondLatinAreDrawnInTheBrandFont_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::newRow("ro") << QStringLiteral("ro") << QStringLiteral("ro_RO") << QStringLiteral("Niciun eveniment astăzi");
        QTest::newRow("tr") << QStringLiteral("tr") << QStringLiteral("tr_TR")
                            << QStringLiteral("Etkinlik eklemek için + düğmesine dokun");
        QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("ru_RU") << QStringLiteral("На сегодня событий нет");
    }
    void lettersBeyondLatinAreDrawnInTheBrandFont()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        WalkApp app(speaking(language, locale));
        QQuickItem *line = app.waitForText(text);
        QVERIFY2(line, qPrintable(onScreen(app)));
        // The faces the line's letters are drawn in, as the text item lays them out.
        const QFont font = line->property("font").value<QFont>();
        QTextLayout layout(text, font);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        QStringList faces;
        for (const QGlyphRun &run : layout.glyphRuns())
            faces << run.rawFont().familyName();
        QVERIFY2(!faces.isEmpty(), "nothing laid out");
        for (const QString &face : faces)
            QVERIFY2(face.startsWith(QLatin1String("Nunito")), qPrintable(text + QStringLiteral(" is drawn in ") + faces.join(QStringLiteral(", "))));
    }

    // Four languages chosen in turn on the settings page: each builds the window again in its
    // language with the student still on the settings, and none is a new start of the app. The
    // open is not counted again, "home_viewed" is not logged again and no start-up invitation
    // (notifications, then the widget) comes up over the settings; the next real start is
    // counted and brings the invitation it is due.
    void languageChangesAreNoNewStart()
    {
        WalkApp app;
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        // Neither invitation was made yet, and no open was counted: the next start counts the
        // first, and the invitations are due from the second.
        Preferences::instance().setBool(NotificationPermissionPromptService::kPromptedKey, false);
        Preferences::instance().setBool(HomePageState::kWidgetPromptShownKey, false);
        Preferences::instance().setInt(HomePageState::kAppOpenCountKey, 0);
        app.restart();
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        QVERIFY2(!app.waitFor([&] { return !app.openPopups().isEmpty(); }, 1500), qPrintable(onScreen(app)));
        const qint64 opens = Preferences::instance().getInt(HomePageState::kAppOpenCountKey);
        QCOMPARE(opens, 1);
        const qsizetype views = app.loggedEvents().count(QStringLiteral("home_viewed"));

        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("Settings"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        const QList<std::pair<QString, QString>> languages = {{QStringLiteral("it"), QStringLiteral("Impostazioni")},
            {QStringLiteral("de"), QStringLiteral("Einstellungen")}, {QStringLiteral("fr"), QStringLiteral("Paramètres")},
            {QStringLiteral("en"), QStringLiteral("Settings")}};
        for (const auto &[code, settingsTitle] : languages) {
            app.tap(QStringLiteral("languageTile"));
            app.tap(QStringLiteral("language_") + code);
            QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("settingsPage")) && app.showsText(settingsTitle); }),
                qPrintable(onScreen(app)));
            app.settle();
            // Only the settings page is open, and it stays on top.
            QVERIFY2(!app.waitFor([&] { return app.openPopups().size() > 1; }, 1500), qPrintable(code + QStringLiteral(": ") + onScreen(app)));
            QCOMPARE(app.openPopups().size(), 1);
            QVERIFY2(app.byName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
            QCOMPARE(Preferences::instance().getInt(HomePageState::kAppOpenCountKey), opens);
            QCOMPARE(app.loggedEvents().count(QStringLiteral("home_viewed")), views);
        }
        app.screenshot(QStringLiteral("languages-settings-after-four-changes"));
        QVERIFY(!Preferences::instance().getBool(NotificationPermissionPromptService::kPromptedKey));
        QVERIFY(!Preferences::instance().getBool(HomePageState::kWidgetPromptShownKey));

        // The notification invitation where notifications are not allowed, else the widget's (the
        // first step of this walk allows them in its process).
        app.restart();
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Stay up to date")) || app.showsText(QStringLiteral("Add the widget")); }),
            qPrintable(onScreen(app)));
        QCOMPARE(Preferences::instance().getInt(HomePageState::kAppOpenCountKey), opens + 1);
    }

    // "понедельник" and "Декабрь" are written in a wider face than the Latin handwriting: the
    // header still ends at its margin and the whole week, Sunday too, stays on the screen.
    void russianDiaryHeaderAndWeekStayOnTheScreen()
    {
        WalkApp app(speaking(QStringLiteral("ru"), QStringLiteral("ru_RU")));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        QQuickItem *weekday = app.byText(QStringLiteral("понедельник"));
        QVERIFY2(weekday, qPrintable(onScreen(app)));
        QVERIFY2(rightEdge(weekday) <= app.window()->width() - 24,
            qPrintable(QStringLiteral("the weekday ends at %1 in a window %2 wide").arg(rightEdge(weekday)).arg(app.window()->width())));
        QQuickItem *sunday = app.byName(QStringLiteral("weekCell_2026-12-20"));
        QVERIFY2(sunday && app.isWhollyVisible(sunday),
            qPrintable(QStringLiteral("Sunday of the week strip is cut by the window's edge")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("ВС")), qPrintable(onScreen(app)));
    }
    // "segunda-feira, 14 de dezembro de 2026" is longer than the event sheet's date row: the date
    // goes on to a second line instead of losing its year.
    void portugueseEventDateIsShownWhole()
    {
        WalkApp app(speaking(QStringLiteral("pt"), QStringLiteral("pt_PT")));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("add"));
        QQuickItem *date = app.waitForName(QStringLiteral("dateText"));
        QVERIFY2(date, qPrintable(onScreen(app)));
        QCOMPARE(date->property("text").toString(), QStringLiteral("segunda-feira, 14 de dezembro de 2026"));
        QVERIFY2(!date->property("truncated").toBool() && app.isWhollyVisible(date),
            qPrintable(QStringLiteral("the date is cut: %1 wide for %2").arg(date->width()).arg(date->property("implicitWidth").toReal())));
        // The row below it, the subject, keeps clear of its second line.
        QQuickItem *subject = app.byName(QStringLiteral("subjectField"));
        QVERIFY(subject);
        QVERIFY2(date->mapToScene(QPointF(0, date->height())).y() < subject->mapToScene(QPointF(0, 0)).y(), "the date runs into the subject");
        app.back();
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));
    }
    // "Vizualizare pe săptămână" and "Săptămână scurtă" side by side are wider than the screen:
    // both buttons stay whole on it, their labels read in full, and so does Sunday's day button.
    void romanianTimetableHeaderFitsTheScreen()
    {
        WalkApp app(speaking(QStringLiteral("ro"), QStringLiteral("ro_RO")));
        app.tap(QStringLiteral("Orar"));
        QQuickItem *viewMode = app.waitForName(QStringLiteral("viewModeButton"));
        QQuickItem *weekLength = app.byName(QStringLiteral("weekLengthButton"));
        QVERIFY2(viewMode && weekLength, qPrintable(onScreen(app)));
        const QList<QQuickItem *> buttons{viewMode, weekLength};
        for (QQuickItem *button : buttons) {
            QVERIFY2(app.isWhollyVisible(button),
                qPrintable(QStringLiteral("\"%1\" reaches %2 in a window %3 wide").arg(button->property("text").toString()).arg(rightEdge(button)).arg(app.window()->width())));
            QQuickItem *label = app.byText(button->property("text").toString());
            QVERIFY2(label, qPrintable(onScreen(app)));
        }
        QVERIFY2(app.eventuallyShows(QStringLiteral("Vizualizare pe săptămână")), qPrintable(onScreen(app)));
        QQuickItem *sunday = app.byText(QStringLiteral("DUM"));
        QVERIFY2(sunday && app.isWhollyVisible(sunday), "Sunday's day button is cut by the window's edge");

        // The week view, and back: the other labels fit too.
        app.tap(viewMode);
        QVERIFY2(app.waitForText(QStringLiteral("Vizualizare pe zi")), qPrintable(onScreen(app)));
        QVERIFY(app.isWhollyVisible(app.byName(QStringLiteral("weekLengthButton"))));
        app.tap(QStringLiteral("viewModeButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Vizualizare pe săptămână")), qPrintable(onScreen(app)));
    }
    // The German school scale's name, "1 - 6 (DE, 1 am besten)", says which end is the best grade:
    // its card shows it whole when the school year is set up and in the settings' scale sheet.
    void germanScaleNameIsReadWhole()
    {
        WalkApp app(speaking(QStringLiteral("de"), QStringLiteral("de_DE")));
        app.tap(QStringLiteral("Noten"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("confirmGateButton")), qPrintable(onScreen(app)));
        cardLinesAreWhole(app, app.byName(QStringLiteral("quickPick_germany6")));
        if (QTest::currentTestFailed())
            return;
        app.tap(QStringLiteral("confirmGateButton"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("Profil"));
        app.tap(QStringLiteral("settingsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("gradeSystemTile"));
        cardLinesAreWhole(app, app.waitForName(QStringLiteral("scaleCard_germany6")));
        if (QTest::currentTestFailed())
            return;
        app.back();
        QVERIFY(app.waitFor([&] { return !app.byName(QStringLiteral("scaleCard_germany6")); }));
    }
    // A grade in Russian, then its subject's detail: the category tabs share a narrow bar and
    // "Практическая" (practical) is read whole in its tab.
    void russianGradeCategoryTabsAreReadWhole()
    {
        WalkApp app(speaking(QStringLiteral("ru"), QStringLiteral("ru_RU")));
        app.tap(QStringLiteral("Оценки"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForName(QStringLiteral("confirmGateButton")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("confirmGateButton"));
        QVERIFY2(app.waitForName(QStringLiteral("valueField")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Математика"));
        app.typeInto(app.byName(QStringLiteral("valueField")), QStringLiteral("4"));
        app.tap(QStringLiteral("saveButton"));
        // The first grade may bring the app's rating question: not really.
        const QString notReally = QStringLiteral("Не очень");
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty() || app.showsText(notReally); }), qPrintable(onScreen(app)));
        if (app.showsText(notReally)) {
            app.tap(notReally);
            app.tap(QStringLiteral("Закрыть"));
        }
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        app.tap(app.waitForText(QStringLiteral("Математика")));
        QQuickItem *practical = app.waitForText(QStringLiteral("Практическая"));
        QVERIFY2(practical, qPrintable(onScreen(app)));
        QVERIFY2(!practical->property("truncated").toBool(), "the practical tab's label is cut");
        app.back();
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));
    }

    // On a small phone the profile card's hint, long in German, Japanese and Russian, is read
    // whole: it takes a second line where one is too short, inside its card.
    void theProfileSwitchHintIsReadWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de_DE");
        QTest::newRow("ja") << QStringLiteral("ja") << QStringLiteral("ja_JP");
        QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("ru_RU");
    }
    void theProfileSwitchHintIsReadWhole()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        WalkApp::Options options = speaking(language, locale);
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("tabSlot3"));
        QQuickItem *hint = app.waitForName(QStringLiteral("profileSwitchHint"));
        QVERIFY2(hint, qPrintable(onScreen(app)));
        app.settle();
        const QString text = hint->property("text").toString();
        QVERIFY2(!hint->property("truncated").toBool() && hint->property("contentWidth").toReal() <= hint->width() + 0.5,
            qPrintable(QStringLiteral("\"%1\" is cut").arg(text)));
        QVERIFY2(hint->property("contentHeight").toReal() <= hint->height() + 0.5 && app.isWhollyVisible(hint),
            qPrintable(QStringLiteral("\"%1\" does not show whole").arg(text)));
        QQuickItem *header = app.byName(QStringLiteral("profileHeader"));
        QVERIFY(header);
        const QRectF card = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
        QVERIFY2(card.contains(hint->mapRectToScene(QRectF(0, 0, hint->width(), hint->height()))),
            qPrintable(QStringLiteral("\"%1\" runs out of its card").arg(text)));
    }
};

QTEST_MAIN(LanguagesWalk)
#include "tst_languages.moc"

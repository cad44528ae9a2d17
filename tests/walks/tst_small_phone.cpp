// A student on a small phone (360 x 640): every sheet's fields and buttons can be reached, by
// scrolling where the sheet is taller than the screen, a page scrolls wherever the finger lands,
// and the grades tab names the period whose grades it lists, also after a profile switch.
#include "walk.h"

#include <QFontMetricsF>
#include <QSqlQuery>
#include <QTest>

using quillora::test::WalkApp;

namespace {

WalkApp::Options smallPhone()
{
    WalkApp::Options options;
    options.windowSize = QSize(360, 640);
    return options;
}

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// The student pushes the content up with the finger on `grip` until the item named `name` is
// shown whole (a few strokes at most); returns it, or null when it never comes into view.
QQuickItem *scrollUntilWhole(WalkApp &app, const QString &name, const QString &grip)
{
    for (int stroke = 0; stroke < 4; ++stroke) {
        QQuickItem *item = app.byName(name);
        if (!item)
            item = app.byText(name);
        if (item && app.isWhollyVisible(item))
            return item;
        QQuickItem *handle = app.byName(grip);
        if (!handle)
            handle = app.byText(grip);
        if (!handle)
            return nullptr;
        app.flick(handle, QPointF(0, -160), 400);
    }
    return nullptr;
}

qreal sceneY(QQuickItem *item)
{
    return item->mapToScene(QPointF(0, 0)).y();
}

// Profile tab, switcher, "Add profile": a profile with the subjects and school year it is given.
void addProfile(WalkApp &app, const QString &name)
{
    app.tap(QStringLiteral("Profile"));
    app.tap(QStringLiteral("profileHeader"));
    QVERIFY2(app.waitForText(QStringLiteral("Add profile")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("Add profile"));
    app.typeInto(app.waitForName(QStringLiteral("profileFormName")), name);
    app.tap(QStringLiteral("Save"));
    QVERIFY2(app.waitForName(QStringLiteral("saveSubjectsButton")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("saveSubjectsButton"));
    QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("Confirm"));
    QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
}

// The "+" of the grades tab: a letter grade in a subject; a review question after it is answered.
void addLetterGrade(WalkApp &app, const QString &subject, const QString &letter)
{
    app.tap(QStringLiteral("addButton"));
    QVERIFY2(app.waitForText(QStringLiteral("New grade")), qPrintable(onScreen(app)));
    app.tap(QStringLiteral("subjectField"));
    app.tap(subject);
    app.tap(letter);
    app.tap(QStringLiteral("saveButton"));
    QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("New grade")); }), qPrintable(onScreen(app)));
    app.declineReviewQuestionIfAsked();
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
}

WalkApp::Options smallPhoneIn(const QString &language)
{
    WalkApp::Options options = smallPhone();
    options.language = language;
    options.deviceLocale = language;
    return options;
}


QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Every text inside `box` draws within it.
void textsInside(WalkApp &app, QQuickItem *box, const QString &what)
{
    const QRectF area = sceneRect(box).adjusted(-0.5, -0.5, 0.5, 0.5);
    for (QQuickItem *child : box->findChildren<QQuickItem *>()) {
        if (!child->inherits("QQuickText") || !app.isVisible(child) || child->property("text").toString().isEmpty())
            continue;
        const QRectF drawn = quillora::test::drawnLetters(child);
        QVERIFY2(area.contains(drawn), qPrintable(QStringLiteral("%1: \"%2\" draws at %3,%4 %5x%6 outside %7,%8 %9x%10")
            .arg(what, child->property("text").toString()).arg(drawn.x()).arg(drawn.y()).arg(drawn.width()).arg(drawn.height())
            .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height())));
    }
}

const QStringList kLanguages{QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("fr"),
    QStringLiteral("pt"), QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("nl"), QStringLiteral("ru"),
    QStringLiteral("ar"), QStringLiteral("hi"), QStringLiteral("id"), QStringLiteral("zh"), QStringLiteral("ja"),
    QStringLiteral("ko"), QStringLiteral("ro")};

// The bottom bar's four labels: each drawn whole on one line at 12 px (or within half a pixel of
// it), and all on one baseline. The size a label is drawn at is measured from the width its
// letters take against the width they take at the label's own font size, so a label set smaller
// to fit (or cut short) shows as such.
void barLabelsAreReadable(WalkApp &app, const QString &language)
{
    QList<qreal> baselines;
    QStringList labels;
    for (int tab = 0; tab < 4; ++tab) {
        QQuickItem *slot = app.byName(QStringLiteral("tabSlot") + QString::number(tab));
        QVERIFY2(slot, qPrintable(language));
        QQuickItem *label = nullptr;
        for (QQuickItem *child : slot->findChildren<QQuickItem *>())
            if (child->objectName() == QLatin1String("tabLabel"))
                label = child;
        QVERIFY2(label && app.isVisible(label), qPrintable(language + QStringLiteral(" tab ") + QString::number(tab)));
        const QString text = label->property("text").toString();
        const QFont font = label->property("font").value<QFont>();
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        const qreal drawnPx = font.pixelSize() * label->property("contentWidth").toReal() / natural;
        const QString what = QStringLiteral("%1 \"%2\"").arg(language, text);
        QVERIFY2(drawnPx >= 11.5, qPrintable(QStringLiteral("%1 is drawn at %2 px").arg(what).arg(drawnPx, 0, 'f', 1)));
        QVERIFY2(!label->property("truncated").toBool(), qPrintable(what + QStringLiteral(" is cut")));
        QCOMPARE(label->property("lineCount").toInt(), 1);
        // The label's text colour reads on the white bar (not a light grey).
        const QColor colour = label->property("color").value<QColor>();
        QVERIFY2(colour.lightness() <= 130, qPrintable(QStringLiteral("%1 is drawn in %2").arg(what, colour.name())));
        baselines << label->mapToScene(QPointF(0, label->baselineOffset())).y();
        labels << text;
    }
    for (int tab = 1; tab < 4; ++tab)
        QVERIFY2(qAbs(baselines.at(tab) - baselines.first()) <= 0.5,
            qPrintable(QStringLiteral("%1: \"%2\" sits on %3, \"%4\" on %5").arg(language, labels.at(tab)).arg(baselines.at(tab))
                .arg(labels.first()).arg(baselines.first())));
}

// The period the grades tab's drop-down shows.
QString shownPeriod(const WalkApp &app)
{
    for (const QString &name : {QStringLiteral("Semester 1"), QStringLiteral("Semester 2")})
        if (app.showsText(name))
            return name;
    return QString();
}

} // namespace

class SmallPhoneWalk : public QObject {
    Q_OBJECT

private slots:
    void theDatePickerIsConfirmedAndTheEventKeepsItsDay()
    {
        WalkApp app(smallPhone()); // Monday 14 December 2026
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("addButton"));
        app.tap(QStringLiteral("dateText"));
        QVERIFY2(app.waitForName(QStringLiteral("weekdayHeader5")), "the date picker did not open");

        // The picker is taller than the room a sheet has here: its OK comes up under the finger.
        app.tap(QStringLiteral("day_2026-12-18"));
        QQuickItem *ok = scrollUntilWhole(app, QStringLiteral("okButton"), QStringLiteral("selectedTitle"));
        QVERIFY2(ok, qPrintable(QStringLiteral("OK cannot be reached: ") + onScreen(app)));
        app.tap(ok);
        QVERIFY2(app.waitForText(QStringLiteral("Friday, December 18, 2026")), qPrintable(onScreen(app)));

        app.tap(QStringLiteral("Select a subject"));
        app.tap(QStringLiteral("Biology"));
        app.tap(QStringLiteral("Save Event"));
        // The first saved event also asks for a review; the event is stored before.
        QVERIFY2(app.waitForText(QStringLiteral("Do you like Quillora?")), qPrintable(onScreen(app)));

        app.restart();
        QSqlQuery query(app.db());
        QVERIFY(query.exec(QStringLiteral("SELECT date FROM diary WHERE deletedAt IS NULL")));
        QVERIFY(query.next());
        const QDateTime stored = QDateTime::fromMSecsSinceEpoch(query.value(0).toLongLong(), QTimeZone("Europe/Rome"));
        QCOMPARE(stored.date(), QDate(2026, 12, 18));
        QVERIFY(!query.next());
    }

    // An empty day's texts stand clear of the AI button and the study plans' pill floating over
    // the page's lower part.
    void anEmptyDaysHintStaysClearOfTheFloatingButtons()
    {
        WalkApp app(smallPhone());
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.settle();
        for (const QString &text : {QStringLiteral("No events for today"), QStringLiteral("Tap the + button to add an event")}) {
            QQuickItem *line = app.byText(text);
            QVERIFY2(line && app.isWhollyVisible(line), qPrintable(text + QStringLiteral(" is not shown whole: ") + onScreen(app)));
            const qreal inset = (line->width() - line->property("contentWidth").toReal()) / 2;
            const QRectF letters = line->mapRectToScene(QRectF(inset, 0, line->width() - 2 * inset, line->height()));
            for (const QString &name : {QStringLiteral("aiButton"), QStringLiteral("studyPlansButton")}) {
                QQuickItem *button = app.byName(name);
                QVERIFY2(button, qPrintable(name));
                const QRectF area = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
                QVERIFY2(!letters.intersects(area), qPrintable(QStringLiteral("\"%1\" lies under %2").arg(text, name)));
            }
        }
    }

    // The kit's closing row (Cancel, OK) stays inside its card with German's long "Abbrechen".
    void theKitsOkStaysInsideItsCardInGerman()
    {
        WalkApp::Options options = smallPhone();
        options.language = QStringLiteral("de");
        options.deviceLocale = QStringLiteral("de_DE");
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.openReviewPage(QStringLiteral("kit"));
        QQuickItem *ok = app.waitForName(QStringLiteral("okButton"));
        QVERIFY2(ok, qPrintable(onScreen(app)));
        // The card runs 16 from the window's sides.
        const qreal right = ok->mapToScene(QPointF(ok->width(), 0)).x();
        QVERIFY2(right <= app.window()->width() - 16, qPrintable(QStringLiteral("OK ends at %1").arg(right)));
        QVERIFY(app.isWhollyVisible(app.byText(QStringLiteral("Abbrechen"))));
    }

    // In every language the bottom bar's labels stay in their slots, readable (12 px, one line,
    // one baseline, a dark enough colour), and on the tasks try-out the
    // subtitle lies whole above the subject drop-down.
    void theBottomBarAndTheTasksTryOutFitInEveryLanguage()
    {
        for (const QString &language : kLanguages) {
            WalkApp app(smallPhoneIn(language));
            QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(language + QStringLiteral(": ") + onScreen(app)));
            app.settle();
            QQuickItem *bar = app.byName(QStringLiteral("bottomBar"));
            QVERIFY2(bar, qPrintable(language));
            for (int tab = 0; tab < 4; ++tab) {
                QQuickItem *slot = app.byName(QStringLiteral("tabSlot") + QString::number(tab));
                QVERIFY2(slot, qPrintable(language));
                textsInside(app, slot, language + QStringLiteral(" tab ") + QString::number(tab));
            }
            const QString overBar = quillora::test::overlappingTexts(app, bar);
            QVERIFY2(overBar.isEmpty(), qPrintable(language + QStringLiteral(": ") + overBar));
            barLabelsAreReadable(app, language);
            if (QStringList{QStringLiteral("ar"), QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("ja")}.contains(language))
                app.screenshot(QStringLiteral("small-phone-bottom-bar-") + language);

            app.openReviewPage(QStringLiteral("onboarding-trial-event"));
            QQuickItem *dropDown = app.waitForName(QStringLiteral("trialSubject"));
            QVERIFY2(dropDown, qPrintable(language + QStringLiteral(": ") + onScreen(app)));
            app.settle();
            QQuickItem *subtitle = app.byName(QStringLiteral("stepSubtitle"));
            QVERIFY2(subtitle, qPrintable(language));
            const QRectF drawn = quillora::test::drawnLetters(subtitle);
            const qreal dropDownTop = sceneRect(dropDown).top();
            QVERIFY2(drawn.bottom() <= dropDownTop, qPrintable(QStringLiteral("%1: the subtitle ends at %2, the drop-down starts at %3")
                .arg(language).arg(drawn.bottom()).arg(dropDownTop)));
            QVERIFY2(app.isVisible(subtitle), qPrintable(language));
            // The form's texts (the page's faint emoji decoration lies behind them on purpose).
            const QString overPage = quillora::test::overlappingTexts(app, dropDown->parentItem());
            QVERIFY2(overPage.isEmpty(), qPrintable(language + QStringLiteral(": ") + overPage));
            // The title's lines that the catalogue breaks by hand each fit on one line: in Chinese
            // and Japanese, which break anywhere, every line; in Korean, which breaks between
            // words, the line holding "할 일" (task), a term that must not be split.
            if (QStringList{QStringLiteral("zh"), QStringLiteral("ja"), QStringLiteral("ko")}.contains(language)) {
                QQuickItem *title = app.byName(QStringLiteral("stepTitle"));
                QVERIFY2(title, qPrintable(language));
                const QFontMetricsF metrics(title->property("font").value<QFont>());
                for (const QString &line : title->property("text").toString().split(QLatin1Char('\n'))) {
                    if (language == QStringLiteral("ko") && !line.contains(QStringLiteral("할 일")))
                        continue;
                    QVERIFY2(metrics.horizontalAdvance(line) <= title->width(),
                        qPrintable(QStringLiteral("%1: \"%2\" is %3 wide, the title %4").arg(language, line)
                            .arg(metrics.horizontalAdvance(line)).arg(title->width())));
                }
            }
            if (language == QStringLiteral("ar") || language == QStringLiteral("ko"))
                app.screenshot(QStringLiteral("small-phone-trial-event-") + language);
        }
    }

    // In the smallest window (360 x 560) the try-out forms scroll above their footers in the long
    // languages: the form ends where "Skip for now" starts, no text of the form is drawn over the
    // footer, and the last row (the due date's chips, which scroll sideways) comes into view whole.
    void theTryOutFormsEndAboveTheirFootersAt360x560()
    {
        for (const QString &language : {QStringLiteral("de"), QStringLiteral("ru"), QStringLiteral("fr"), QStringLiteral("ar")}) {
            WalkApp::Options options = smallPhoneIn(language);
            options.windowSize = QSize(360, 560);
            WalkApp app(options);
            QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(language + QStringLiteral(": ") + onScreen(app)));
            const QList<std::pair<QString, QString>> pages{
                {QStringLiteral("onboarding-trial-event"), QStringLiteral("quickDate0")},
                {QStringLiteral("onboarding-trial-study-plan"), QString()},
            };
            for (const auto &[page, lastField] : pages) {
                const QString what = language + QStringLiteral(" ") + page;
                app.openReviewPage(page);
                QVERIFY2(app.waitForName(QStringLiteral("trialSkip")), qPrintable(what + QStringLiteral(": ") + onScreen(app)));
                app.settle();
                QQuickItem *form = app.byName(QStringLiteral("trialForm"));
                QQuickItem *skip = app.byName(QStringLiteral("trialSkip"));
                QVERIFY2(form && skip, qPrintable(what));
                const qreal footerTop = sceneRect(skip).top();
                QVERIFY2(sceneRect(form).bottom() <= footerTop + 0.5,
                    qPrintable(QStringLiteral("%1: the form reaches %2, the footer starts at %3")
                        .arg(what).arg(sceneRect(form).bottom()).arg(footerTop)));
                if (!lastField.isEmpty()) {
                    QQuickItem *field = scrollUntilWhole(app, lastField, QStringLiteral("trialForm"));
                    QVERIFY2(field, qPrintable(what + QStringLiteral(": ") + lastField + QStringLiteral(" never comes into view")));
                    app.settle();
                    QVERIFY2(sceneRect(field).bottom() <= footerTop + 0.5,
                        qPrintable(QStringLiteral("%1: %2 ends at %3, over the footer at %4")
                            .arg(what, lastField).arg(sceneRect(field).bottom()).arg(footerTop)));
                }
                app.screenshot(QStringLiteral("small-phone-560-") + page + QLatin1Char('-') + language);
            }
        }
    }

    // The try-out's three outcome pages on a small phone in the long languages: the button that
    // goes on is shown whole at once, at the foot of the page, and the page's column scrolls
    // above it rather than pushing it under the window's edge.
    void theTryOutOutcomesShowTheirButtonWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("window");
        QTest::newRow("ar 360x640") << QStringLiteral("ar") << QSize(360, 640);
        QTest::newRow("ar 360x560") << QStringLiteral("ar") << QSize(360, 560);
        QTest::newRow("de 360x560") << QStringLiteral("de") << QSize(360, 560);
        QTest::newRow("ru 360x560") << QStringLiteral("ru") << QSize(360, 560);
    }
    void theTryOutOutcomesShowTheirButtonWhole()
    {
        QFETCH(QString, language);
        QFETCH(QSize, window);
        WalkApp::Options options = smallPhoneIn(language);
        options.windowSize = window;
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        for (const QString &page : {QStringLiteral("onboarding-trial-skipped"), QStringLiteral("onboarding-trial-completed"),
                 QStringLiteral("onboarding-trial-failed")}) {
            app.openReviewPage(page);
            QVERIFY2(app.waitForName(QStringLiteral("outcomeContinue")), qPrintable(page + QStringLiteral(": ") + onScreen(app)));
            app.settle();
            QQuickItem *button = app.byName(QStringLiteral("outcomeContinue"));
            QQuickItem *body = app.byName(QStringLiteral("outcomeBody"));
            QVERIFY2(button && body, qPrintable(page));
            QVERIFY2(app.isWhollyVisible(button),
                qPrintable(QStringLiteral("%1: the button lies at %2..%3 in a window %4 high").arg(page)
                    .arg(sceneRect(button).top()).arg(sceneRect(button).bottom()).arg(window.height())));
            QVERIFY2(sceneRect(body).bottom() <= sceneRect(button).top() + 0.5,
                qPrintable(QStringLiteral("%1: the column reaches %2, the button starts at %3").arg(page)
                    .arg(sceneRect(body).bottom()).arg(sceneRect(button).top())));
            app.screenshot(QStringLiteral("small-phone-outcome-%1-%2-%3").arg(page, language).arg(window.height()));
            app.back();
            QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty() && !app.byName(QStringLiteral("outcomeContinue")); }),
                qPrintable(page + QStringLiteral(": ") + onScreen(app)));
        }
    }

    // The goal cards hold their whole title and subtitle in French and Russian.
    void theGoalCardsGrowWithTheirText()
    {
        for (const QString &language : {QStringLiteral("fr"), QStringLiteral("ru")}) {
            WalkApp app(smallPhoneIn(language));
            QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
            app.openReviewPage(QStringLiteral("onboarding-goals"));
            QVERIFY2(app.waitForName(QStringLiteral("goal_tasks")), qPrintable(language + QStringLiteral(": ") + onScreen(app)));
            app.settle();
            for (const QString &goal : {QStringLiteral("goal_studyPlan"), QStringLiteral("goal_tasks")}) {
                QQuickItem *card = app.byName(goal);
                QVERIFY2(card && app.isWhollyVisible(card), qPrintable(language + QStringLiteral(" ") + goal));
                textsInside(app, card, language + QStringLiteral(" ") + goal);
            }
            const QRectF first = sceneRect(app.byName(QStringLiteral("goal_studyPlan")));
            const QRectF second = sceneRect(app.byName(QStringLiteral("goal_tasks")));
            QVERIFY2(first.bottom() <= second.top(), qPrintable(language + QStringLiteral(": the cards overlap")));
            app.screenshot(QStringLiteral("small-phone-goals-") + language);
        }
    }

    void everyProfileActionIsReachableWithThreeProfiles()
    {
        WalkApp app(smallPhone());
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        addProfile(app, QStringLiteral("Giulia"));
        addProfile(app, QStringLiteral("Marco"));

        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("profileHeader"));
        QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));
        // The finger lands on a profile's row: the list scrolls, no profile is switched to.
        QQuickItem *manage = scrollUntilWhole(app, QStringLiteral("Manage profiles"), QStringLiteral("Giulia"));
        QVERIFY2(manage, qPrintable(QStringLiteral("Manage profiles cannot be reached: ") + onScreen(app)));
        app.tap(manage);
        QVERIFY2(app.waitFor([&] { return app.visibleTexts().count(QStringLiteral("Marco")) == 1
                                       && app.showsText(QStringLiteral("Manage profiles"))
                                       && !app.showsText(QStringLiteral("Your profiles")); }),
            qPrintable(onScreen(app)));
    }

    void theSchoolYearScrollsWithTheFingerOnAPeriod()
    {
        WalkApp app(smallPhone());
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("Grades"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("3"));
        QVERIFY2(app.waitForText(QStringLiteral("Trimester 2")), qPrintable(onScreen(app)));

        // Most of this screen is period cards: a stroke that starts on one moves the page.
        QQuickItem *second = app.byName(QStringLiteral("periodCard_1"));
        QVERIFY(second);
        const qreal before = sceneY(second);
        app.flick(second, QPointF(0, -160), 400);
        QVERIFY2(sceneY(second) < before - 40, qPrintable(QStringLiteral("the page did not move (%1 -> %2)")
                                                              .arg(before).arg(sceneY(second))));
        // The stroke only scrolled: the card it started on did not open.
        QVERIFY(!app.showsText(QStringLiteral("From")));
    }

    void aScaleFromTheFullListIsShownChosenInSettings()
    {
        WalkApp app(smallPhone());
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("Settings"));
        app.tap(QStringLiteral("gradeSystemTile"));
        QVERIFY2(app.waitForText(QStringLiteral("Other systems")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Other systems"));
        app.tap(QStringLiteral("1 - 10"));
        // The chosen scale joins the quick picks at their end: its card is the one in view.
        QQuickItem *chosen = app.waitForName(QStringLiteral("scaleCard_decimal10"));
        QVERIFY2(chosen, qPrintable(onScreen(app)));
        QVERIFY2(app.waitFor([&] { return app.isWhollyVisible(chosen); }), "the chosen scale's card is out of view");
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitFor([&] { return !app.showsText(QStringLiteral("Choose quickly")); }), qPrintable(onScreen(app)));
    }

    void theGradesTabNamesThePeriodWhoseGradesItLists()
    {
        WalkApp app(smallPhone()); // Monday 14 December 2026: the first semester
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("Grades"));
        app.tap(QStringLiteral("addButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Set up your school year")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Confirm"));
        QVERIFY2(app.waitForText(QStringLiteral("New grade")), qPrintable(onScreen(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        addLetterGrade(app, QStringLiteral("Chemistry"), QStringLiteral("B"));
        QVERIFY2(app.waitForText(QStringLiteral("Chemistry")), qPrintable(onScreen(app)));
        QCOMPARE(shownPeriod(app), QStringLiteral("Semester 1"));

        // A second profile, set up the same way, names its own first semester; back on the first
        // profile the tab names its first semester again.
        addProfile(app, QStringLiteral("Giulia"));
        app.tap(QStringLiteral("Grades"));
        QVERIFY2(app.waitForText(QStringLiteral("No grades recorded")), qPrintable(onScreen(app)));
        QCOMPARE(shownPeriod(app), QStringLiteral("Semester 1"));
        app.tap(QStringLiteral("Profile"));
        app.tap(QStringLiteral("profileHeader"));
        QVERIFY2(app.waitForText(QStringLiteral("Your profiles")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Student"));
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("Grades"));
        QVERIFY2(app.waitForText(QStringLiteral("Chemistry")), qPrintable(onScreen(app)));
        QCOMPARE(shownPeriod(app), QStringLiteral("Semester 1"));

        app.restart();
        app.tap(QStringLiteral("Grades"));
        QVERIFY2(app.waitForText(QStringLiteral("Chemistry")), qPrintable(onScreen(app)));
        QCOMPARE(shownPeriod(app), QStringLiteral("Semester 1"));
        // The student's own choice: the second semester, without grades yet.
        app.tap(QStringLiteral("Semester 1"));
        app.tap(QStringLiteral("Semester 2"));
        QVERIFY2(app.waitForText(QStringLiteral("No grades recorded")), qPrintable(onScreen(app)));
        QCOMPARE(shownPeriod(app), QStringLiteral("Semester 2"));
    }
};

QTEST_MAIN(SmallPhoneWalk)
#include "tst_small_phone.moc"

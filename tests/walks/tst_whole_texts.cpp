// What the student is told and shown is read whole, in the smallest window (360 x 560) and a wide
// one (1024 x 600), in English and in languages long (German, Russian), right-to-left (Arabic) and
// written without spaces (Japanese): the notice naming a damaged profile's file, the onboarding's
// subject cards, the study-plan preview (its title, its subtitle with the total time, its buttons),
// the study plans page and the account page; the school levels of the onboarding, the titles of
// the study plans and the options sheet's rating hints, the period sheet's grading system beside
// its arrow, and a name in Latin letters in an Arabic removal question.
#include "laid_out_text.h"
#include "onboarding_steps.h"
#include "profile_steps.h"

#include "utils/isolated_text.h"
#include "utils/ui/ui_texts.h"

#include <QFontMetricsF>
#include <QQuickItem>
#include <QTest>
#include <QTextLayout>

using quillora::test::WalkApp;
using ui_texts::texts;

namespace {

const QList<QSize> kWindows{QSize(360, 560), QSize(1024, 600)};

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}


QString describe(const QRectF &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every text item under `root` (the window's content, popups included), visible or not.
void collectTexts(QQuickItem *root, QList<QQuickItem *> &out)
{
    for (QQuickItem *child : root->childItems()) {
        if (child->inherits("QQuickText"))
            out << child;
        collectTexts(child, out);
    }
}

// The visible text whose content holds `part`, other than `besides`.
QQuickItem *textContaining(const WalkApp &app, const QString &part, QQuickItem *besides = nullptr)
{
    QList<QQuickItem *> all;
    collectTexts(app.window()->contentItem(), all);
    for (QQuickItem *text : std::as_const(all))
        if (text != besides && app.isVisible(text) && text->property("text").toString().contains(part))
            return text;
    return nullptr;
}

// A text read whole: nothing cut off with an ellipsis, no line wider than the text's box, and the
// box inside the window.
void readWhole(const WalkApp &app, QQuickItem *text, const QString &what)
{
    QVERIFY2(text, qPrintable(what + QStringLiteral(" is not on screen: ") + onScreen(app)));
    const QString shown = text->property("text").toString();
    QVERIFY2(!text->property("truncated").toBool(), qPrintable(QStringLiteral("%1: \"%2\" is cut").arg(what, shown)));
    const qreal widest = text->property("contentWidth").toReal();
    QVERIFY2(widest <= text->width() + 0.5,
        qPrintable(QStringLiteral("%1: \"%2\" has a line %3 wide in a box %4 wide").arg(what, shown).arg(widest).arg(text->width())));
    const QRectF window(0, 0, app.window()->width(), app.window()->height());
    QVERIFY2(window.adjusted(-0.5, 0, 0.5, 0).contains(QRectF(sceneRect(text).x(), 0, text->width(), 1)),
        qPrintable(QStringLiteral("%1: \"%2\" lies at %3 in a window %4 wide").arg(what, shown, describe(sceneRect(text))).arg(window.width())));
}

// Where the text item's lines end, as it lays its text out at its width (the same layout the item
// makes: its font, its wrapping).
QList<int> lineEnds(QQuickItem *text)
{
    const QString content = text->property("text").toString();
    QTextLayout layout(content, text->property("font").value<QFont>());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapMode(text->property("wrapMode").toInt()));
    layout.setTextOption(option);
    QList<int> ends;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(text->width());
        ends << line.textStart() + line.textLength();
    }
    layout.endLayout();
    return ends;
}

// The damaged profile's notice in a window: its file name, in its message, read whole.
void noticeReadWhole(WalkApp &app, const QString &language)
{
    for (const QSize &size : kWindows) {
        app.resizeWindow(size);
        const QString what = QStringLiteral("%1 %2x%3 notice").arg(language).arg(size.width()).arg(size.height());
        readWhole(app, textContaining(app, QStringLiteral("school_p_1765700000000.db.damaged-")), what);
        if (QTest::currentTestFailed())
            return;
        app.screenshot(QStringLiteral("whole-texts-notice-%1-%2").arg(language).arg(size.width()));
    }
}

// The onboarding's subject cards: each name beside its icon, inside its card, whole.
void subjectCardsHoldTheirNames(WalkApp &app, const QString &what)
{
    const QList<QQuickItem *> cards = app.allByName(QStringLiteral("subjectStatsCard"));
    QVERIFY2(!cards.isEmpty(), qPrintable(what + QStringLiteral(": no subject card: ") + onScreen(app)));
    for (QQuickItem *card : cards) {
        QQuickItem *name = nullptr;
        QQuickItem *icon = nullptr;
        for (QQuickItem *child : card->findChildren<QQuickItem *>()) {
            if (child->objectName() == QLatin1String("subjectStatsName"))
                name = child;
            if (child->objectName() == QLatin1String("subjectStatsIcon"))
                icon = child;
        }
        QVERIFY2(name && icon, qPrintable(what));
        const QString text = name->property("text").toString();
        const QRectF drawn = quillora::test::drawnLetters(name);
        const QRectF box = sceneRect(card);
        QVERIFY2(!name->property("truncated").toBool(), qPrintable(QStringLiteral("%1: \"%2\" is cut").arg(what, text)));
        QVERIFY2(box.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn),
            qPrintable(QStringLiteral("%1: \"%2\" draws at %3 outside its card at %4").arg(what, text, describe(drawn), describe(box))));
        QVERIFY2(!drawn.intersects(sceneRect(icon)),
            qPrintable(QStringLiteral("%1: \"%2\" draws at %3 over its icon at %4").arg(what, text, describe(drawn), describe(sceneRect(icon)))));
        // Set smaller to fit, if at all, no smaller than a student still reads as the card's
        // name: the size it is drawn at is measured from the width its letters take against the
        // width they take at the name's own size.
        const QFont font = name->property("font").value<QFont>();
        const qreal drawnPx = font.pixelSize() * drawn.width() / QFontMetricsF(font).horizontalAdvance(text);
        QVERIFY2(drawnPx >= 17.5, qPrintable(QStringLiteral("%1: \"%2\" is drawn at %3 px").arg(what, text).arg(drawnPx, 0, 'f', 1)));
    }
}

// The study-plan preview: its title and subtitle whole, the total time on one line of the
// subtitle, and the two buttons' labels on one line each.
void previewReadWhole(WalkApp &app, const QString &what)
{
    readWhole(app, app.byText(texts().studyPlanPreviewTitle()), what + QStringLiteral(" title"));
    if (QTest::currentTestFailed())
        return;
    QQuickItem *total = app.byName(QStringLiteral("totalText"));
    QVERIFY2(total, qPrintable(what + QStringLiteral(": ") + onScreen(app)));
    const QString duration = total->property("text").toString();
    QQuickItem *subtitle = textContaining(app, duration, total);
    readWhole(app, subtitle, what + QStringLiteral(" subtitle"));
    if (QTest::currentTestFailed())
        return;
    const QString line = subtitle->property("text").toString();
    const int from = int(line.indexOf(duration));
    for (int end : lineEnds(subtitle))
        QVERIFY2(end <= from || end >= from + duration.size(),
            qPrintable(QStringLiteral("%1: \"%2\" breaks inside \"%3\" (after \"%4\")").arg(what, line, duration, line.left(end))));
    for (const QString &label : {texts().studyPlanPreviewConfirmPlan(), texts().cancel()}) {
        // The button's own label: whole, inside the button, and on one line where one holds it
        // (its letters laid out on one line are no wider than the button's room for them).
        QQuickItem *button = app.byText(label);
        QQuickItem *text = nullptr;
        QList<QQuickItem *> inButton;
        if (button)
            collectTexts(button, inButton);
        for (QQuickItem *item : std::as_const(inButton))
            if (app.isVisible(item) && item->property("text").toString() == label)
                text = item;
        readWhole(app, text, what + QStringLiteral(" button"));
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(sceneRect(button).contains(quillora::test::drawnLetters(text)),
            qPrintable(QStringLiteral("%1: \"%2\" draws at %3 outside its button at %4").arg(what, label, describe(quillora::test::drawnLetters(text)), describe(sceneRect(button)))));
        QTextLayout oneLine(label, text->property("font").value<QFont>());
        oneLine.beginLayout();
        oneLine.createLine();
        oneLine.endLayout();
        const qreal needed = oneLine.lineAt(0).naturalTextWidth();
        const qreal room = button->property("availableWidth").toReal();
        const int lines = text->property("lineCount").toInt();
        QVERIFY2(lines == 1 || needed > room,
            qPrintable(QStringLiteral("%1: \"%2\" takes %3 lines, though it is %4 wide on one and the button has %5 for it")
                    .arg(what, label).arg(lines).arg(needed).arg(room)));
    }
}

} // namespace

class WholeTextsWalk : public QObject {
    Q_OBJECT

private slots:
    void textsAreReadWholeInSmallAndWideWindows_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("en_US");
        QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("ar_EG");
        QTest::newRow("de") << QStringLiteral("de") << QStringLiteral("de_DE");
        QTest::newRow("ru") << QStringLiteral("ru") << QStringLiteral("ru_RU");
        QTest::newRow("ja") << QStringLiteral("ja") << QStringLiteral("ja_JP");
    }
    void textsAreReadWholeInSmallAndWideWindows()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        WalkApp::Options options;
        options.language = language;
        options.deviceLocale = locale;
        options.windowSize = kWindows.first();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));

        // Mia's file was damaged while the app was away: the start keeps it aside and names it.
        const QString file = quillora::test::profile_steps::miaIsActive();
        app.restart([&] {
            QFile damaged(file);
            QVERIFY(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            damaged.write(QByteArray(8192, '\x5a'));
        });
        QVERIFY2(app.waitForText(texts().dataDamagedTitle()), qPrintable(onScreen(app)));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("school_p_1765700000000.db.damaged-")), qPrintable(onScreen(app)));
        noticeReadWhole(app, language);
        if (QTest::currentTestFailed())
            return;
        app.tap(texts().ok());
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(onScreen(app)));

        const QList<std::pair<QString, std::function<void(WalkApp &, const QString &)>>> pages{
            {QStringLiteral("onboarding-subject-stats"), subjectCardsHoldTheirNames},
            {QStringLiteral("plan-preview"), previewReadWhole},
            {QStringLiteral("plan-manager"),
                [](WalkApp &walk, const QString &what) {
                    readWhole(walk, walk.byText(texts().onboardingGoalStudyPlanTitle()), what + QStringLiteral(" title"));
                    if (!QTest::currentTestFailed())
                        readWhole(walk, walk.byText(texts().studyPlanManagerManageSessionsSubtitle()), what + QStringLiteral(" subtitle"));
                }},
            {QStringLiteral("account-link"),
                [](WalkApp &walk, const QString &what) {
                    readWhole(walk, walk.byText(texts().accountSyncHeaderTitle()), what + QStringLiteral(" title"));
                }},
        };
        for (const auto &[page, check] : pages) {
            app.openReviewPage(page);
            for (const QSize &size : kWindows) {
                app.resizeWindow(size);
                const QString what = QStringLiteral("%1 %2x%3 %4").arg(language).arg(size.width()).arg(size.height()).arg(page);
                app.screenshot(QStringLiteral("whole-texts-%1-%2-%3").arg(page, language).arg(size.width()));
                check(app, what);
                if (QTest::currentTestFailed())
                    return;
            }
            app.back();
            QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(page + QStringLiteral(": ") + onScreen(app)));
            app.resizeWindow(kWindows.first());
        }
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join(QLatin1Char('\n'))));
    }

    // Texts of one page in one language, each item with one of the names read whole, in both
    // windows: the school levels whose last words tell them apart, the titles the app makes for
    // study plans ("Test for <subject>"), the rating hints beside the stars.
    void namedTextsAreReadWhole_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("id school levels") << QStringLiteral("id") << QStringLiteral("onboarding-school-level")
                                          << QStringList{QStringLiteral("levelLabel_middle"), QStringLiteral("levelLabel_high_school"),
                                                 QStringLiteral("levelLabel_technical")};
        QTest::newRow("ru plan titles") << QStringLiteral("ru") << QStringLiteral("plan-manager") << QStringList{QStringLiteral("planTitle")};
        QTest::newRow("de plan titles") << QStringLiteral("de") << QStringLiteral("plan-manager") << QStringList{QStringLiteral("planTitle")};
        QTest::newRow("ru rating hints") << QStringLiteral("ru") << QStringLiteral("plan-config-weekend")
                                         << QStringList{QStringLiteral("ratingHint")};
    }
    void namedTextsAreReadWhole()
    {
        QFETCH(QString, language);
        QFETCH(QString, page);
        QFETCH(QStringList, names);
        WalkApp::Options options;
        options.language = language;
        options.windowSize = kWindows.first();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.openReviewPage(page);
        for (const QSize &size : kWindows) {
            app.resizeWindow(size);
            const QString what = QStringLiteral("%1 %2x%3 %4").arg(language).arg(size.width()).arg(size.height()).arg(page);
            app.screenshot(QStringLiteral("whole-texts-%1-%2-%3").arg(page, language).arg(size.width()));
            for (const QString &name : names) {
                const QList<QQuickItem *> texts = app.allByName(name);
                QVERIFY2(!texts.isEmpty(), qPrintable(QStringLiteral("%1: no %2: %3").arg(what, name, onScreen(app))));
                for (QQuickItem *text : texts) {
                    readWhole(app, text, what + QLatin1Char(' ') + name);
                    if (QTest::currentTestFailed())
                        return;
                }
            }
        }
    }

    // The period sheet in Arabic: the grading system's name keeps clear of the dropdown's arrow,
    // which stands on the left, in both windows.
    void theGradingSystemKeepsClearOfTheArrow()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        options.deviceLocale = QStringLiteral("ar_EG");
        options.windowSize = kWindows.first();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.openReviewPage(QStringLiteral("period-sheet"));
        for (const QSize &size : kWindows) {
            app.resizeWindow(size);
            const QString what = QStringLiteral("ar %1x%2").arg(size.width()).arg(size.height());
            app.screenshot(QStringLiteral("whole-texts-period-sheet-ar-%1").arg(size.width()));
            QQuickItem *box = app.byName(QStringLiteral("gradeSystemBox"));
            QVERIFY2(box, qPrintable(what + QStringLiteral(": ") + onScreen(app)));
            auto *text = box->property("contentItem").value<QQuickItem *>();
            auto *arrow = box->property("indicator").value<QQuickItem *>();
            QVERIFY2(text && arrow, qPrintable(what));
            const QString shown = text->property("text").toString();
            QVERIFY2(!shown.isEmpty(), qPrintable(what));
            const QRectF letters = quillora::test::drawnLetters(text);
            const QRectF arrowRect = sceneRect(arrow);
            QVERIFY2(letters.right() <= arrowRect.left() + 0.5 || letters.left() >= arrowRect.right() - 0.5,
                qPrintable(QStringLiteral("%1: \"%2\" draws at %3, the arrow at %4").arg(what, shown, describe(letters), describe(arrowRect))));
            QVERIFY2(sceneRect(box).contains(letters),
                qPrintable(QStringLiteral("%1: \"%2\" draws at %3 outside its box at %4").arg(what, shown, describe(letters), describe(sceneRect(box)))));
        }
    }

    // The Arabic question that removes an attachment: the file's name in Latin letters stands as
    // one left-to-right unit between its quotes, the question mark after the closing one.
    void aLatinNameStandsWholeInAnArabicRemovalQuestion()
    {
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        options.deviceLocale = QStringLiteral("ar_EG");
        options.windowSize = kWindows.first();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.openReviewPage(QStringLiteral("event-attachments"));
        // The attachments lie below the form's first fields: the student scrolls down to them.
        for (int i = 0; i < 6 && !app.byName(QStringLiteral("removeAttachmentButton")); ++i) {
            const QPointF from(app.window()->width() / 2.0, app.window()->height() * 0.7);
            app.drag(from, from - QPointF(0, 200), 500);
            app.settle();
        }
        QQuickItem *remove = app.byName(QStringLiteral("removeAttachmentButton"));
        QVERIFY2(remove, qPrintable(onScreen(app)));
        app.tap(remove);
        QQuickItem *message = nullptr;
        // The question, not the attachment's row under it: the one text with a question mark.
        QVERIFY2(app.waitFor([&] { return (message = textContaining(app, QString(QChar(0x061F)))) != nullptr; }), qPrintable(onScreen(app)));
        app.settle();
        app.screenshot(QStringLiteral("whole-texts-removal-ar-360"));
        // The name between the quotes, set apart from the sentence around it.
        const QString line = message->property("text").toString();
        const qsizetype open = line.indexOf(QChar(0x201C));
        const qsizetype close = line.indexOf(QChar(0x201D), open + 1);
        QVERIFY2(open >= 0 && close > open, qPrintable(QStringLiteral("the question reads \"%1\"").arg(line)));
        const QString name = line.mid(open + 2, close - open - 3);
        const QString quoted = QChar(0x201C) + isolatedText(name) + QChar(0x201D) + QChar(0x061F);
        QVERIFY2(line.contains(quoted) && (name.endsWith(QLatin1String(".pdf")) || name.endsWith(QLatin1String(".jpg"))),
            qPrintable(QStringLiteral("the question reads \"%1\"").arg(line)));
        // The name and its quotes on one line: broken over two, the sentence's direction sets the
        // end of the name with its closing quote and question mark on the far side of the next line.
        for (int end : lineEnds(message))
            QVERIFY2(end <= open || end >= close + 2,
                qPrintable(QStringLiteral("\"%1\" breaks inside the name (after \"%2\")").arg(line, line.left(end))));
        // Read right to left from where the glyphs stand: the opening quote, the name as written,
        // the closing quote, the question mark.
        const QString shown = quillora::test::shownOrder(line, quillora::test::laidOutLine(line, message->property("font").value<QFont>()),
            line.indexOf(quoted), quoted.size());
        QCOMPARE(shown, QString(QChar(0x061F)) + QChar(0x201D) + name + QChar(0x201C));
    }

    // A new student's onboarding, up to the subjects' figures: each card's name beside its icon,
    // inside its card, whole, in both windows.
    void onboardingSubjectCardsHoldTheirNames_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("ru") << QStringLiteral("ru");
    }
    void onboardingSubjectCardsHoldTheirNames()
    {
        using namespace quillora::test::onboarding_steps;
        QFETCH(QString, language);
        WalkApp::Options options;
        options.onboarded = false;
        options.language = language;
        options.windowSize = kWindows.first();
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("level_elementary")), qPrintable(seen(app)));
        app.settle();
        chooseLevel(app, QStringLiteral("university"));
        next(app);
        // The subjects as they come, then their figures.
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("subjectList")) || app.byName(QStringLiteral("subjectStatsCard")); }),
            qPrintable(seen(app)));
        if (!app.byName(QStringLiteral("subjectStatsCard")))
            next(app);
        QVERIFY2(app.waitForName(QStringLiteral("subjectStatsCard")), qPrintable(seen(app)));
        app.settle();
        for (const QSize &size : kWindows) {
            app.resizeWindow(size);
            subjectCardsHoldTheirNames(app, QStringLiteral("%1 %2x%3 onboarding").arg(language).arg(size.width()).arg(size.height()));
            if (QTest::currentTestFailed())
                return;
        }
    }
};

QTEST_MAIN(WholeTextsWalk)
#include "tst_whole_texts.moc"

// A student scrolls a page on a phone held upright (360 x 640); the window is made large
// (1280 x 800), where the page scrolls little or not at all, and small again, twice: the page
// comes back with the same row at its top, where the student left it, and still scrolls under the
// finger afterwards. The home keeps its tab too: whenever in the start the window is resized, the
// page shown is the one the bottom bar marks.
#include "ai_steps.h"
#include "walk.h"

#include "services/sync/sync_service.h"

#include <QPointer>
#include <QTimer>
#include <QRegularExpression>
#include <QTest>

#include <functional>

using quillora::test::WalkApp;

namespace {

const QSize kPhone(360, 640);
const QSize kLarge(1280, 800);

QString onScreen(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// The scrolling view a text lies in (its nearest ancestor that scrolls).
QQuickItem *viewOf(QQuickItem *item)
{
    for (QQuickItem *up = item ? item->parentItem() : nullptr; up; up = up->parentItem()) {
        if (up->inherits("QQuickFlickable"))
            return up;
    }
    return nullptr;
}

// The row at the top of a view: its first text shown whole (among those `rows` matches), and how
// far below the view's top edge it lies.
struct TopRow {
    QString text;
    qreal offset = 0;
    bool operator==(const TopRow &other) const { return text == other.text && qAbs(offset - other.offset) < 1; }
    QString describe() const { return QStringLiteral("\"%1\" %2 px below the top").arg(text).arg(offset); }
};

void collectTexts(QQuickItem *item, QList<QQuickItem *> &texts)
{
    if (item->inherits("QQuickText"))
        texts << item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collectTexts(child, texts);
}

TopRow topRow(const WalkApp &app, QQuickItem *view, const QRegularExpression &rows)
{
    QList<QQuickItem *> texts;
    collectTexts(view, texts);
    const qreal viewTop = view->mapToScene(QPointF(0, 0)).y();
    TopRow top;
    qreal best = 0;
    for (QQuickItem *text : std::as_const(texts)) {
        const QString shown = text->property("text").toString();
        if (shown.isEmpty() || !rows.match(shown).hasMatch() || !app.isWhollyVisible(text))
            continue;
        const qreal y = text->mapToScene(QPointF(0, 0)).y();
        if (top.text.isEmpty() || y < best) {
            best = y;
            top.text = shown;
            top.offset = y - viewTop;
        }
    }
    return top;
}

qreal contentY(QQuickItem *view)
{
    return view->property("contentY").toReal();
}

// The chat's topmost message shown whole, by its text.
TopRow topMessage(const WalkApp &app, QQuickItem *list)
{
    const qreal listTop = list->mapToScene(QPointF(0, 0)).y();
    TopRow top;
    qreal best = 0;
    for (QQuickItem *bubble : app.allByName(QStringLiteral("messageText"))) {
        if (!app.isWhollyVisible(bubble))
            continue;
        const qreal y = bubble->mapToScene(QPointF(0, 0)).y();
        if (top.text.isEmpty() || y < best) {
            best = y;
            top.text = bubble->property("markdown").toString().left(40);
            top.offset = y - listTop;
        }
    }
    return top;
}

// Scrolled by the student (the content `by` px up; down when negative) at the phone's size; the
// window made large and small again, twice: the same row at the top each time (`topOf` reads
// it); then the finger scrolls the view half as far back and it stays there.
void keepsItsPlace(WalkApp &app, QPointer<QQuickItem> view, const std::function<TopRow()> &topOf, qreal by, const QString &what)
{
    QVERIFY2(view, qPrintable(what + QStringLiteral(": no scrolling view: ") + onScreen(app)));
    const TopRow first = topOf();
    const QPointF centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
    app.drag(centre, centre - QPointF(0, by), 600);
    app.settle();
    const TopRow chosen = topOf();
    QVERIFY2(!chosen.text.isEmpty() && chosen.text != first.text,
        qPrintable(QStringLiteral("%1: the drag did not scroll (%2, before %3)").arg(what, chosen.describe(), first.describe())));
    const qreal place = contentY(view);

    for (int trip = 1; trip <= 2; ++trip) {
        app.resizeWindow(kLarge);
        if (trip == 1)
            app.screenshot(QStringLiteral("kept-place-%1-large").arg(what));
        app.resizeWindow(kPhone);
        QVERIFY2(view, qPrintable(QStringLiteral("%1: the view was made anew by the resize").arg(what)));
        QVERIFY2(app.waitFor([&] { return topOf() == chosen; }),
            qPrintable(QStringLiteral("%1, trip %2: %3 at the top instead of %4 (contentY %5, was %6)").arg(what).arg(trip)
                .arg(topOf().describe(), chosen.describe()).arg(contentY(view)).arg(place)));
    }
    app.screenshot(QStringLiteral("kept-place-%1-phone").arg(what));

    // The finger still scrolls the view: back towards where it started, and it stays there.
    app.touchDrag(centre, centre + QPointF(0, by / 2), 600);
    app.settle();
    const TopRow moved = topOf();
    QVERIFY2(qAbs(contentY(view) - place) > qAbs(by) / 8,
        qPrintable(QStringLiteral("%1: the finger did not move the view back (contentY %2, was %3)").arg(what).arg(contentY(view)).arg(place)));
    app.pause(300);
    QVERIFY2(topOf() == moved,
        qPrintable(QStringLiteral("%1: the view left where the finger put it: %2, then %3").arg(what, moved.describe(),
            topOf().describe())));
}


// The home's tabs as the student sees them: the tab page that fills the tabs' view, in its place
// (-1 when none does: the view shows parts of two), and the tab the bottom bar marks.
struct HomeTabs {
    int shown = -1;
    int marked = -1;
    QString describe() const { return QStringLiteral("page %1 shown, tab %2 marked").arg(shown).arg(marked); }
};

HomeTabs homeTabs(const WalkApp &app)
{
    HomeTabs tabs;
    QQuickItem *view = app.byName(QStringLiteral("homeTabs"));
    QQuickItem *bar = app.byName(QStringLiteral("bottomBar"));
    if (!view || !bar)
        return tabs;
    tabs.marked = bar->property("currentIndex").toInt();
    const QRectF place = view->mapRectToScene(QRectF(0, 0, view->width(), view->height()));
    const int count = view->property("count").toInt();
    for (int i = 0; i < count; ++i) {
        QQuickItem *page = nullptr;
        QMetaObject::invokeMethod(view, "itemAt", Q_RETURN_ARG(QQuickItem *, page), Q_ARG(int, i));
        const QRectF at = page ? page->mapRectToScene(QRectF(0, 0, page->width(), page->height())) : QRectF();
        if (page && qAbs(at.left() - place.left()) < 1 && qAbs(at.right() - place.right()) < 1)
            tabs.shown = i;
    }
    return tabs;
}

// When in the start the window is resized.
enum class ResizeMoment {
    BeforeFirstFrame,
    AfterFirstFrame,
    DuringFirstSync,
    AfterTheStart,
};

} // namespace

Q_DECLARE_METATYPE(ResizeMoment)

class KeptPlaceWalk : public QObject {
    Q_OBJECT

    static void languages()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("en_US");
        QTest::newRow("ar") << QStringLiteral("ar") << QStringLiteral("ar_EG");
    }
    static WalkApp::Options phoneIn(const QString &language, const QString &locale)
    {
        WalkApp::Options options;
        options.windowSize = kPhone;
        options.language = language;
        options.deviceLocale = locale;
        return options;
    }

private slots:
    void theTimetableKeepsTheHourAtItsTop_data() { languages(); }
    void theTimetableKeepsTheHourAtItsTop()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        WalkApp app(phoneIn(language, locale));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("tabSlot1"));
        QQuickItem *firstHour = app.waitForText(QStringLiteral("1°"));
        QQuickItem *thirdHour = app.waitForText(QStringLiteral("3°"));
        QVERIFY2(firstHour && thirdHour, qPrintable(onScreen(app)));
        app.settle();
        // Up by as much as the third hour lies below the first: the third hour at the top.
        const qreal by = thirdHour->mapToScene(QPointF(0, 0)).y() - firstHour->mapToScene(QPointF(0, 0)).y();
        QQuickItem *view = viewOf(firstHour);
        const QRegularExpression hours(QStringLiteral("^\\d+°$"));
        keepsItsPlace(app, view, [&] { return topRow(app, view, hours); }, by, QStringLiteral("timetable-") + language);
    }

    void theSettingsKeepTheirPlace_data() { languages(); }
    void theSettingsKeepTheirPlace()
    {
        QFETCH(QString, language);
        QFETCH(QString, locale);
        WalkApp app(phoneIn(language, locale));
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(onScreen(app)));
        app.tap(QStringLiteral("tabSlot3"));
        app.tap(QStringLiteral("settingsTile"));
        QVERIFY2(app.waitForName(QStringLiteral("settingsPage")), qPrintable(onScreen(app)));
        app.settle();
        // The page's scrolling column: the view its tiles lie in.
        QQuickItem *tile = app.waitForName(QStringLiteral("gradeSystemTile"));
        QVERIFY2(tile, qPrintable(onScreen(app)));
        QQuickItem *view = viewOf(tile);
        QVERIFY(view);
        const QRegularExpression anyText(QStringLiteral("."));
        keepsItsPlace(app, view, [&] { return topRow(app, view, anyText); }, view->height() / 2,
            QStringLiteral("settings-") + language);
    }

    // The window is resized at a moment of the start, its width and then its height, from a tall
    // phone to a small one or from a small one to a wide window: the home shows the diary the bar
    // marks. Then the student taps
    // the grades tab and the window goes back to its first size: the grades stay shown and marked.
    void theHomeShowsTheTabItsBarMarksAfterAResize_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<ResizeMoment>("moment");
        QTest::addColumn<QSize>("from");
        QTest::addColumn<QSize>("to");
        const QList<std::pair<const char *, ResizeMoment>> moments{{"before the first frame", ResizeMoment::BeforeFirstFrame},
            {"after the first frame", ResizeMoment::AfterFirstFrame}, {"during the first sync", ResizeMoment::DuringFirstSync},
            {"after the start", ResizeMoment::AfterTheStart}};
        const QList<std::tuple<const char *, QSize, QSize>> directions{{"smaller", QSize(412, 915), QSize(360, 560)},
            {"larger", QSize(360, 560), QSize(1280, 800)}};
        for (const char *language : {"ar", "en"}) {
            for (const auto &[momentName, moment] : moments) {
                for (const auto &[direction, from, to] : directions)
                    QTest::addRow("%s, %s, %s", language, momentName, direction) << QString::fromLatin1(language) << moment << from << to;
            }
        }
    }
    void theHomeShowsTheTabItsBarMarksAfterAResize()
    {
        QFETCH(QString, language);
        QFETCH(ResizeMoment, moment);
        QFETCH(QSize, from);
        QFETCH(QSize, to);
        WalkApp::Options options;
        options.language = language;
        options.deviceLocale = language == QLatin1String("ar") ? QStringLiteral("ar_SA") : QStringLiteral("en_US");
        options.windowSize = from;
        bool resized = false;
        options.beforeShow = [&](QQuickWindow *window) {
            const QPointer<QQuickWindow> shown(window);
            // As a window manager may hand it over: the new width first, the height a moment later.
            const auto resize = [shown, to, &resized] {
                if (!shown || std::exchange(resized, true))
                    return;
                shown->resize(to.width(), shown->height());
                QTimer::singleShot(50, shown, [shown, to] { shown->resize(to); });
            };
            switch (moment) {
            case ResizeMoment::BeforeFirstFrame:
                resize();
                break;
            case ResizeMoment::AfterFirstFrame:
                QObject::connect(window, &QQuickWindow::frameSwapped, window, resize, Qt::QueuedConnection);
                break;
            case ResizeMoment::DuringFirstSync:
                QObject::connect(&SyncService::instance(), &SyncService::progressChanged, window, [resize] {
                    if (SyncService::instance().progress().running())
                        resize();
                });
                break;
            case ResizeMoment::AfterTheStart:
                break;
            }
        };
        WalkApp app(options);
        if (moment == ResizeMoment::AfterTheStart) {
            app.resizeWindow(QSize(to.width(), from.height()));
            app.resizeWindow(to);
        }
        QVERIFY2(app.waitFor([&] { return resized || moment == ResizeMoment::AfterTheStart; }), "the window was not resized");
        QVERIFY2(app.waitFor([&] { return app.window()->contentItem()->size() == QSizeF(to); }), "the window was not resized");
        app.settle();
        QVERIFY2(app.waitFor([&] { return homeTabs(app).marked == 0 && homeTabs(app).shown == 0; }), qPrintable(homeTabs(app).describe()));

        app.tap(QStringLiteral("tabSlot2"));
        app.resizeWindow(QSize(from.width(), to.height()));
        app.resizeWindow(from);
        QVERIFY2(app.waitFor([&] { return homeTabs(app).marked == 2 && homeTabs(app).shown == 2; }), qPrintable(homeTabs(app).describe()));
    }

    // The tutor's chat, read further up than its newest message (so not following it).
    void theChatKeepsTheMessageRead()
    {
        using namespace quillora::test::ai_steps;
        WalkApp::Options options = withRelay();
        options.windowSize = kPhone;
        WalkApp app(options);
        openChat(app);
        // Two questions and their answers: more than the phone shows, and all the large window does.
        for (const QString &question : {QStringLiteral("What is a prime number?"), QStringLiteral("Who wrote the Odyssey?")}) {
            ask(app, question);
            QVERIFY2(answered(app, question), qPrintable(screenText(app)));
        }
        closeToasts(app);
        app.settle();
        QQuickItem *list = app.byName(QStringLiteral("messageList"));
        QVERIFY(list);
        keepsItsPlace(app, list, [&] { return topMessage(app, list); }, -list->height() / 2, QStringLiteral("chat"));
        QVERIFY2(app.byName(QStringLiteral("newestButton")), "the chat follows its newest message again");
    }
};

QTEST_MAIN(KeptPlaceWalk)
#include "tst_kept_place.moc"

// A student scrolls a page on a phone held upright (360 x 640); the window is made large
// (1280 x 800), where the page scrolls little or not at all, and small again, twice: the page
// comes back with the same row at its top, where the student left it, and still scrolls under the
// finger afterwards.
#include "walk.h"

#include <QPointer>
#include <QRegularExpression>
#include <QTest>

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

// Scrolled by the student (`by` px up) at the phone's size; the window made large and small
// again, twice: the same row at the top each time; then the finger scrolls the view back down and
// it stays there.
void keepsItsPlace(WalkApp &app, QPointer<QQuickItem> view, const QRegularExpression &rows, qreal by, const QString &what)
{
    QVERIFY2(view, qPrintable(what + QStringLiteral(": no scrolling view: ") + onScreen(app)));
    const TopRow first = topRow(app, view, rows);
    const QPointF centre = view->mapToScene(QPointF(view->width() / 2, view->height() / 2));
    app.drag(centre, centre - QPointF(0, by), 600);
    app.settle();
    const TopRow chosen = topRow(app, view, rows);
    QVERIFY2(!chosen.text.isEmpty() && chosen.text != first.text,
        qPrintable(QStringLiteral("%1: the drag did not scroll (%2, before %3)").arg(what, chosen.describe(), first.describe())));
    const qreal place = contentY(view);

    for (int trip = 1; trip <= 2; ++trip) {
        app.resizeWindow(kLarge);
        if (trip == 1)
            app.screenshot(QStringLiteral("kept-place-%1-large").arg(what));
        app.resizeWindow(kPhone);
        QVERIFY2(view, qPrintable(QStringLiteral("%1: the view was made anew by the resize").arg(what)));
        QVERIFY2(app.waitFor([&] { return topRow(app, view, rows) == chosen; }),
            qPrintable(QStringLiteral("%1, trip %2: %3 at the top instead of %4 (contentY %5, was %6)").arg(what).arg(trip)
                .arg(topRow(app, view, rows).describe(), chosen.describe()).arg(contentY(view)).arg(place)));
    }
    app.screenshot(QStringLiteral("kept-place-%1-phone").arg(what));

    // The finger still scrolls the view: back towards its top, where it stays.
    app.touchDrag(centre, centre + QPointF(0, by / 2), 600);
    app.settle();
    const TopRow moved = topRow(app, view, rows);
    QVERIFY2(contentY(view) < place - by / 8,
        qPrintable(QStringLiteral("%1: the finger did not move the view back (contentY %2, was %3)").arg(what).arg(contentY(view)).arg(place)));
    app.pause(300);
    QVERIFY2(topRow(app, view, rows) == moved,
        qPrintable(QStringLiteral("%1: the view left where the finger put it: %2, then %3").arg(what, moved.describe(),
            topRow(app, view, rows).describe())));
}

} // namespace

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
        keepsItsPlace(app, viewOf(firstHour), QRegularExpression(QStringLiteral("^\\d+°$")), by,
            QStringLiteral("timetable-") + language);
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
        keepsItsPlace(app, view, QRegularExpression(QStringLiteral(".")), view->height() / 2,
            QStringLiteral("settings-") + language);
    }
};

QTEST_MAIN(KeptPlaceWalk)
#include "tst_kept_place.moc"

// The diary's days and the clock: from the first frame of a start the diary shows today and
// today's week and nothing else, and when midnight passes while it is open, the page, the "+"
// button's day and "Back to today" follow the new date together.
#include "walk.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using quillora::test::WalkApp;

namespace {

QString screenText(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

// Whether any part of the item is drawn: shown, not transparent, and inside the window and every
// clipping view around it.
bool drawn(QQuickItem *item, const QRectF &windowRect)
{
    QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).intersected(windowRect);
    for (QQuickItem *i = item; i; i = i->parentItem()) {
        if (!i->isVisible() || i->opacity() <= 0)
            return false;
        if (i != item && i->clip())
            rect = rect.intersected(i->mapRectToScene(QRectF(0, 0, i->width(), i->height())));
    }
    return !rect.isEmpty();
}

void collect(QQuickItem *item, QList<QQuickItem *> &out)
{
    out << item;
    for (QQuickItem *child : item->childItems())
        collect(child, out);
}

// Looks at every frame the window shows, from the first, and notes each day page and week strip
// cell drawn that is not of today (or today's week).
class FrameWatch {
public:
    FrameWatch(QDate today) : m_today(today), m_monday(today.addDays(1 - today.dayOfWeek())) {}

    void watch(QQuickWindow *window)
    {
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [this, window] { look(window); });
    }
    int frames() const { return m_frames; }
    int framesWithTheDiary() const { return m_diaryFrames; }
    QStringList wrong() const { return m_wrong; }

private:
    void look(QQuickWindow *window)
    {
        ++m_frames;
        const QRectF windowRect(0, 0, window->width(), window->height());
        QList<QQuickItem *> items;
        collect(window->contentItem(), items);
        bool diary = false;
        for (QQuickItem *item : std::as_const(items)) {
            if (!drawn(item, windowRect))
                continue;
            const QString name = item->objectName();
            const QVariant isoDate = item->property("isoDate");
            if (isoDate.isValid() && QLatin1String(item->metaObject()->className()).startsWith(QLatin1String("DayDiary"))) {
                // A day page (DayDiary): its day.
                diary = true;
                if (QDate::fromString(isoDate.toString(), Qt::ISODate) != m_today)
                    note(QStringLiteral("day page %1").arg(isoDate.toString()));
            } else if (name.startsWith(QLatin1String("weekCell_"))) {
                const QDate day = QDate::fromString(name.mid(9), Qt::ISODate);
                if (day < m_monday || day > m_monday.addDays(6))
                    note(QStringLiteral("week cell %1").arg(name.mid(9)));
            } else if (name == QLatin1String("backToToday")) {
                note(QStringLiteral("\"Back to today\""));
            }
        }
        if (diary)
            ++m_diaryFrames;
    }
    void note(const QString &what)
    {
        if (m_wrong.size() < 20)
            m_wrong << QStringLiteral("frame %1: %2").arg(m_frames).arg(what);
    }

    QDate m_today;
    QDate m_monday;
    int m_frames = 0;
    int m_diaryFrames = 0;
    QStringList m_wrong;
};

// The date the add sheet opened from "+" shows.
QString addSheetDate(WalkApp &app)
{
    app.tap(QStringLiteral("addButton"));
    QQuickItem *date = app.waitForName(QStringLiteral("dateText"));
    const QString text = date ? date->property("text").toString() : QString();
    app.back();
    app.waitFor([&] { return app.openPopups().isEmpty(); });
    app.settle();
    return text;
}

// Moves the clock to just before the next midnight and waits until the diary has seen the new day.
void passMidnight(WalkApp &app)
{
    const QDateTime now = app.now();
    const QDateTime justBefore(now.date().addDays(1), QTime(0, 0), now.timeZone());
    app.advanceClock(now.msecsTo(justBefore) - 300);
    app.pause(600);
    app.settle();
}

} // namespace

class DiaryDatesWalk : public QObject {
    Q_OBJECT

private slots:
    void everyFrameOfAStartShowsOnlyToday()
    {
        WalkApp::Options options; // Monday 14 December 2026, 9:30
        FrameWatch frames(options.now.date());
        options.beforeShow = [&frames](QQuickWindow *window) { frames.watch(window); };
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(screenText(app)));
        app.settle();
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(screenText(app)));
        QVERIFY(frames.framesWithTheDiary() > 0);
        QVERIFY2(frames.wrong().isEmpty(), qPrintable(frames.wrong().join(QLatin1Char('\n'))));
    }

    // On today when midnight passes: the page moves on to the new today with "+"; a swipe back
    // shows yesterday, where "+" adds to yesterday and "Back to today" returns to the new day.
    void midnightMovesTheDiaryOnToTheNewDay()
    {
        WalkApp::Options options;
        options.now = QDateTime(QDate(2026, 12, 16), QTime(9, 30), QTimeZone("Europe/Rome")); // a Wednesday
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(screenText(app)));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Wednesday")), qPrintable(screenText(app)));

        passMidnight(app);
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Thursday")); }), qPrintable(screenText(app)));
        QVERIFY2(!app.showsText(QStringLiteral("Wednesday")), qPrintable(screenText(app)));
        QVERIFY2(!app.byName(QStringLiteral("backToToday")), "the new day is not shown as today");
        QVERIFY2(addSheetDate(app).contains(QStringLiteral("17")), qPrintable(screenText(app)));

        app.swipeRight(app.byName(QStringLiteral("dayPager")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Wednesday")), qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("backToToday")), qPrintable(screenText(app)));
        QVERIFY2(addSheetDate(app).contains(QStringLiteral("16")), qPrintable(screenText(app)));

        app.tap(QStringLiteral("backToToday"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Thursday")), qPrintable(screenText(app)));
        QVERIFY2(!app.byName(QStringLiteral("backToToday")), qPrintable(screenText(app)));
        QVERIFY2(addSheetDate(app).contains(QStringLiteral("17")), qPrintable(screenText(app)));
    }

    // On another day when midnight passes: that day stays on screen, and "Back to today" goes to
    // the new day, not the old one.
    void midnightKeepsAnotherDayAndMovesToday()
    {
        WalkApp::Options options;
        options.now = QDateTime(QDate(2026, 12, 16), QTime(9, 30), QTimeZone("Europe/Rome"));
        WalkApp app(options);
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("weekCell_2026-12-18"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Friday")), qPrintable(screenText(app)));

        passMidnight(app);
        QVERIFY2(app.eventuallyShows(QStringLiteral("Friday")), qPrintable(screenText(app)));
        QVERIFY2(addSheetDate(app).contains(QStringLiteral("18")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("backToToday"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Thursday")), qPrintable(screenText(app)));
        QVERIFY2(!app.byName(QStringLiteral("backToToday")), qPrintable(screenText(app)));
        QVERIFY2(addSheetDate(app).contains(QStringLiteral("17")), qPrintable(screenText(app)));
    }
};

QTEST_MAIN(DiaryDatesWalk)
#include "tst_diary_dates.moc"

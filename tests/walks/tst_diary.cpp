// The diary as a student uses it: it opens on today, pages by swipes, the week strip and "Back to
// today", the month calendar opens and closes, widget links open their day, and a full day of
// cards scrolls clear of the floating buttons.
#include "walk.h"
#include "walk_store_change.h"

#include "services/database/local_database_service.h"
#include "utils/localized_date_time_format.h"

#include <QLocale>
#include <QQuickItem>
#include <QSqlQuery>
#include <QTest>
#include <QTimeZone>

#include <algorithm>
#include <utility>

using quillora::test::WalkApp;
using quillora::test::tapWhileARowAboveGoes;
using quillora::test::tapWhileTheStoreChanges;

namespace {

QString screenText(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

const QUrl kTomorrowLink(QStringLiteral("quillora://events_widget?target=tomorrow"));

// The text shown whole in the top sheet or page that contains `part` (null when none is): what the
// student reaches there, after a drag and a turn of the wheel when it is not in view at first.
QQuickItem *reachInTopSheet(WalkApp &app, const QString &part)
{
    const auto find = [&]() -> QQuickItem * {
        if (app.openPopups().isEmpty())
            return nullptr;
        QList<QQuickItem *> pending{app.openPopups().constLast()};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            pending << item->childItems();
            if (item->inherits("QQuickText") && item->property("text").toString().contains(part) && app.isWhollyVisible(item))
                return item;
        }
        return nullptr;
    };
    QQuickItem *found = find();
    const QPointF centre(app.window()->width() / 2.0, app.window()->height() * 0.75);
    for (int i = 0; i < 2 && !found; ++i) {
        app.drag(centre, centre - QPointF(0, app.window()->height() * 0.4));
        found = find();
    }
    for (int i = 0; i < 2 && !found; ++i) {
        QQuickItem *page = app.openPopups().constLast();
        app.wheel(page, -360);
        found = find();
    }
    return found;
}

// The day page the diary rests on (the one that covers the pager edge to edge), by its date;
// empty when it rests on none.
QString dayShown(const WalkApp &app)
{
    QQuickItem *pager = app.byName(QStringLiteral("dayPager"));
    if (!pager)
        return {};
    const QRectF view = pager->mapRectToScene(QRectF(0, 0, pager->width(), pager->height()));
    const auto contentItem = pager->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *page : contentItem->childItems()) {
        const QRectF rect = page->mapRectToScene(QRectF(0, 0, page->width(), page->height()));
        if (!page->isVisible() || qAbs(rect.left() - view.left()) >= 0.5 || qAbs(rect.width() - view.width()) >= 0.5)
            continue;
        QList<QQuickItem *> pending{page};
        while (!pending.isEmpty()) {
            QQuickItem *item = pending.takeFirst();
            const QVariant date = item->property("isoDate");
            if (date.isValid())
                return date.toString();
            pending << item->childItems();
        }
    }
    return {};
}

// The days of the week strip shown whole, and the one marked as selected, as "2026-12-14..
// 2026-12-20 selected 2026-12-15".
QString weekShown(const WalkApp &app)
{
    QStringList days;
    QString selected;
    for (int offset = -14; offset <= 14; ++offset) {
        const QString iso = QDate(2026, 12, 15).addDays(offset).toString(Qt::ISODate);
        for (QQuickItem *cell : app.allByName(QStringLiteral("weekCell_") + iso)) {
            if (!app.isWhollyVisible(cell))
                continue;
            days << iso;
            if (cell->parentItem()->property("day").toMap().value(QStringLiteral("selected")).toBool())
                selected = iso;
        }
    }
    days.sort();
    return days.isEmpty() ? QStringLiteral("no week")
                          : QStringLiteral("%1..%2 selected %3").arg(days.constFirst(), days.constLast(), selected);
}


QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Where a text draws its letters, in window coordinates, all of them, also those that run out of
// its box.
QRectF lettersRect(QQuickItem *text)
{
    const qreal width = text->property("contentWidth").toReal();
    const qreal height = text->property("contentHeight").toReal();
    const int align = text->property("effectiveHorizontalAlignment").toInt();
    const qreal x = align & Qt::AlignRight ? text->width() - width : align & Qt::AlignHCenter ? (text->width() - width) / 2 : 0;
    return text->mapRectToScene(QRectF(x, 0, width, height));
}

// Every warning of a layout that never comes to rest or that puts two items in one cell, from
// anywhere in the process, while it lives.
class LayoutWarnings {
public:
    LayoutWarnings()
    {
        s_seen = &m_seen;
        s_previous = qInstallMessageHandler(&LayoutWarnings::handle);
    }
    ~LayoutWarnings()
    {
        qInstallMessageHandler(s_previous);
        s_seen = nullptr;
        s_previous = nullptr;
    }
    LayoutWarnings(const LayoutWarnings &) = delete;
    LayoutWarnings &operator=(const LayoutWarnings &) = delete;
    QStringList seen() const { return m_seen; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_seen && (message.contains(QLatin1String("Polish loop"), Qt::CaseInsensitive)
                          || message.contains(QLatin1String("polish() loop")) || message.contains(QLatin1String("already taken"))))
            *s_seen << message;
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QStringList *s_seen = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_seen;
};

// What is wrong with the month calendar on screen (empty when nothing is): every day of its
// `weeks` weeks shown whole; the arrows clear of the month's name and the weekday letters between
// that name and the first week; the chosen day's panel beside the grid in a window wider than
// high, under it otherwise, apart from the grid, with its date read whole and its first event
// shown whole.
QString monthFault(WalkApp &app, int weeks)
{
    QQuickItem *grid = app.byName(QStringLiteral("monthGrid"));
    QQuickItem *title = app.byName(QStringLiteral("monthTitle"));
    QQuickItem *previous = app.byName(QStringLiteral("previousMonth"));
    QQuickItem *next = app.byName(QStringLiteral("nextMonth"));
    QQuickItem *letters = app.byName(QStringLiteral("weekdayLetters"));
    QQuickItem *date = app.byName(QStringLiteral("selectedDateTitle"));
    QQuickItem *list = app.byName(QStringLiteral("dayList"));
    if (!grid || !title || !previous || !next || !letters || !date || !list)
        return QStringLiteral("a part of the month is not on screen: ") + screenText(app);

    QStringList cut;
    int days = 0;
    QList<QQuickItem *> pending{grid};
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        pending << item->childItems();
        if (!item->inherits("QQuickText") || item->property("text").toString().isEmpty())
            continue;
        ++days;
        if (!app.isWhollyVisible(item))
            cut << item->property("text").toString();
    }
    if (days != weeks * 7 || !cut.isEmpty())
        return QStringLiteral("the grid shows %1 days of %2, these not whole: %3").arg(days - cut.size()).arg(weeks * 7).arg(cut.join(QLatin1Char(' ')));
    if (!app.isWhollyVisible(grid))
        return QStringLiteral("the grid is cut off");

    const QRectF name = lettersRect(title);
    if (name.intersects(sceneRect(previous)) || name.intersects(sceneRect(next)) || !app.isWhollyVisible(title))
        return QStringLiteral("the arrows are drawn over the month's name, or it is cut off");
    if (sceneRect(title).bottom() > sceneRect(letters).top() + 0.5 || sceneRect(letters).bottom() > sceneRect(grid).top() + 0.5)
        return QStringLiteral("the weekday letters overlap the month's name or its first week");

    const QRectF weeksRect = sceneRect(grid);
    const QRectF panel = sceneRect(list).united(sceneRect(date));
    const bool wide = app.window()->width() > app.window()->height();
    const bool beside = panel.left() >= weeksRect.right() - 0.5 || panel.right() <= weeksRect.left() + 0.5;
    const bool under = panel.top() >= weeksRect.bottom() - 0.5;
    if (wide ? !beside : !under)
        return QStringLiteral("the day's panel is not %1 the grid").arg(wide ? QStringLiteral("beside") : QStringLiteral("under"));
    if (date->property("contentWidth").toReal() > date->width() + 0.5 || !app.isWhollyVisible(date))
        return QStringLiteral("the chosen date is cut: ") + date->property("text").toString();

    QList<QQuickItem *> rows;
    for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems())
        if (QLatin1String(row->metaObject()->className()).startsWith(QLatin1String("CalendarEventItem")))
            rows << row;
    if (rows.isEmpty() || !app.isWhollyVisible(rows.constFirst()))
        return QStringLiteral("the day's event is not shown whole");
    return {};
}
} // namespace

class DiaryWalk : public QObject {
    Q_OBJECT

private slots:
    void opensOnTodayAndFollowsNavigation()
    {
        WalkApp app; // Monday 14 December 2026, 9:30
        QVERIFY2(app.waitForName(QStringLiteral("dayPager")), "the diary did not show its day pager");
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.eventuallyShows(QStringLiteral("14")));
        QVERIFY2(!app.byName(QStringLiteral("backToToday")), "the diary opened on another day than today");

        // Tomorrow by a swipe, and back.
        app.swipeLeft(app.byName(QStringLiteral("dayPager")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Tuesday")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(app.byName(QStringLiteral("backToToday")));
        app.tap(QStringLiteral("backToToday"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(app.visibleTexts().join(" | ")));
        QVERIFY(!app.byName(QStringLiteral("backToToday")));

        // A day of the week strip.
        app.tap(QStringLiteral("weekCell_2026-12-17"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Thursday")), qPrintable(app.visibleTexts().join(" | ")));
        app.tap(QStringLiteral("backToToday"));
        QVERIFY(app.eventuallyShows(QStringLiteral("Monday")));
    }

    void comingBackToTheDiaryTabShowsToday()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        QCOMPARE(app.loggedEvents().count(QStringLiteral("diary_viewed")), 1);
        app.swipeLeft(app.byName(QStringLiteral("dayPager")));
        QVERIFY(app.eventuallyShows(QStringLiteral("Tuesday")));
        app.tap(QStringLiteral("Schedule"));
        app.tap(QStringLiteral("Diary"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), qPrintable(screenText(app)));
        QVERIFY2(!app.byName(QStringLiteral("backToToday")), "the diary came back on the day it showed before");
        QCOMPARE(app.loggedEvents().count(QStringLiteral("diary_viewed")), 2);
    }

    void widgetLinkOpensTomorrowWhileRunningAndAtStart()
    {
        {
            WalkApp app;
            QVERIFY(app.waitForName(QStringLiteral("dayPager")));
            app.tap(QStringLiteral("Grades"));
            app.openLink(kTomorrowLink);
            QVERIFY2(app.waitForText(QStringLiteral("Tuesday")), qPrintable(screenText(app)));
            QVERIFY(app.byName(QStringLiteral("backToToday")));
        }
        WalkApp::Options options;
        options.link = kTomorrowLink;
        WalkApp app(options);
        QVERIFY2(app.waitForText(QStringLiteral("Tuesday")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("15")));
    }

    void aFullDayScrollsClearOfTheFloatingButtons()
    {
        WalkApp app;
        for (int hour = 8; hour < 16; ++hour) {
            EventDiary homework;
            homework.category = QStringLiteral("homework");
            homework.title = QStringLiteral("Homework - Math");
            homework.notes = QStringLiteral("Page %1").arg(hour * 10);
            homework.date = QDateTime(QDate(2026, 12, 14), QTime(hour, 0));
            homework.subjectId = QStringLiteral("math");
            LocalDatabaseService::instance().insertEvent(homework);
        }
        app.restart();
        QQuickItem *list = app.waitForName(QStringLiteral("eventList"));
        QVERIFY(list);
        for (int i = 0; i < 3; ++i)
            app.flick(list, QPointF(0, -500));
        QQuickItem *last = app.byText(QStringLiteral("Page 150"));
        QVERIFY2(last, qPrintable(screenText(app)));
        const qreal lastBottom = last->mapToScene(QPointF(0, last->height())).y();
        for (const char *button : {"aiButton", "studyPlansButton"}) {
            QQuickItem *floating = app.byName(QString::fromLatin1(button));
            QVERIFY2(floating, button);
            QVERIFY2(lastBottom < floating->mapToScene(QPointF(0, 0)).y(), button);
        }
    }

    // A card pressed while another device's event for the same day arrives opens its edit sheet:
    // the new card comes below it and the pressed one keeps its tap.
    void aTapOnACardHoldsWhileAnotherDevicesEventArrives()
    {
        WalkApp app;
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = QStringLiteral("Homework - Math");
        homework.notes = QStringLiteral("Page 80");
        homework.date = QDateTime(QDate(2026, 12, 14), QTime(8, 0));
        homework.subjectId = QStringLiteral("math");
        LocalDatabaseService::instance().insertEvent(homework);
        app.restart();

        const qint64 noon = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone("Europe/Rome")).toMSecsSinceEpoch();
        tapWhileTheStoreChanges(app, app.waitForText(QStringLiteral("Page 80")),
            QStringLiteral("INSERT INTO diary (id, date, category, title, notes) VALUES (%1, %2, 'reminder', 'Trip form', 'Sign it')")
                .arg(noon + 7)
                .arg(noon),
            [&] { return app.showsText(QStringLiteral("Sign it")); });
        QVERIFY2(app.waitForText(QStringLiteral("Update")), qPrintable(screenText(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(screenText(app)));
    }

    // A card's delete button, then a row of the month's day list, pressed while another device
    // deletes the event above it: the pressed row slides up, another comes under the finger, and
    // the press acts on the pressed row's event or on none, never on the one that came under it.
    void aTapOnAnEventOpensItsOwnEventWhileTheOneAboveIsDeleted()
    {
        WalkApp app; // Monday 14 December 2026
        struct Event {
            const char *category;
            const char *subject;
            int hour;
            const char *notes;
        };
        // Stored as they arrived from the cloud (nothing waits to be sent), with their times as ids.
        QSqlQuery fixture(app.db());
        for (const Event &e : {Event{"homework", "math", 8, "Page 10"}, Event{"homework", "history", 9, "Page 20"},
                 Event{"test", "math", 10, "Page 30"}, Event{"test", "history", 11, "Page 40"}}) {
            const QString sql = QStringLiteral("INSERT INTO diary (id, date, category, subjectId, notes) VALUES (%1, %1, '%2', '%3', '%4')")
                                    .arg(QDateTime(QDate(2026, 12, 14), QTime(e.hour, 0), QTimeZone("Europe/Rome")).toMSecsSinceEpoch())
                                    .arg(QString::fromLatin1(e.category), QString::fromLatin1(e.subject), QString::fromLatin1(e.notes));
            QVERIFY2(fixture.exec(sql), qPrintable(sql));
        }
        app.restart();
        const auto deleting = [](const char *notes) {
            return QStringLiteral("DELETE FROM diary WHERE notes = '%1'").arg(QString::fromLatin1(notes));
        };
        const auto stored = [&](const char *notes) {
            QSqlQuery query(app.db());
            query.exec(QStringLiteral("SELECT COUNT(*) FROM diary WHERE notes = '%1'").arg(QString::fromLatin1(notes)));
            return query.next() && query.value(0).toInt() == 1;
        };

        // The delete button of the second card (the cards go in the order of their times).
        QQuickItem *trash = nullptr;
        for (QQuickItem *card = app.waitForText(QStringLiteral("Page 20")); card && !trash; card = card->parentItem()) {
            QList<QQuickItem *> pending = card->childItems();
            while (!pending.isEmpty() && !trash) {
                QQuickItem *item = pending.takeFirst();
                if (item->property("text").toString() == QLatin1String("delete") && app.isVisible(item))
                    trash = item;
                pending << item->childItems();
            }
        }
        tapWhileARowAboveGoes(app, trash, deleting("Page 10"));
        QVERIFY2(app.waitForText(QStringLiteral("Delete Event")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("Delete"));
        QVERIFY2(app.waitFor([&] { return !stored("Page 20"); }), qPrintable(screenText(app)));
        QVERIFY(stored("Page 30") && stored("Page 40"));

        // The month's list of the same day: its row's tap goes with the row that slid away, so
        // nothing opens, or the pressed event.
        app.tap(QStringLiteral("calendarButton"));
        QVERIFY2(app.waitForName(QStringLiteral("dayList")), qPrintable(screenText(app)));
        tapWhileARowAboveGoes(app, app.waitForText(QStringLiteral("Test - History")), deleting("Page 30"));
        if (app.waitFor([&] { return app.showsText(QStringLiteral("Update")); }, 3000)) {
            QQuickItem *field = app.waitForName(QStringLiteral("notesField"));
            QVERIFY2(field, qPrintable(screenText(app)));
            QCOMPARE(field->property("text").toString(), QStringLiteral("Page 40"));
        }
    }

    // A day of the week strip tapped while another device's event arrives on another day of the
    // week: the strip's dots change under the finger, and the tap still opens the day.
    void aTapOnTheWeekStripHoldsWhileAnotherDevicesEventArrives()
    {
        WalkApp app; // Monday 14 December 2026
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        // Thursday has no event: the event's dot makes its cell taller.
        const auto thursdayHeight = [&] {
            QQuickItem *cell = app.byName(QStringLiteral("weekCell_2026-12-17"));
            return cell ? cell->height() : 0.0;
        };
        app.settle();
        const qreal before = thursdayHeight();
        QVERIFY(before > 0);
        const qint64 noon = QDateTime(QDate(2026, 12, 17), QTime(12, 0), QTimeZone("Europe/Rome")).toMSecsSinceEpoch();
        tapWhileTheStoreChanges(app, app.waitForName(QStringLiteral("weekCell_2026-12-16")),
            QStringLiteral("INSERT INTO diary (id, date, category, title, notes) VALUES (%1, %2, 'reminder', 'Trip form', 'Sign it')")
                .arg(noon + 7)
                .arg(noon),
            [&] { return thursdayHeight() > before; });
        QVERIFY2(app.waitFor([&] { return dayShown(app) == QLatin1String("2026-12-16"); }),
            qPrintable(dayShown(app) + QStringLiteral(": ") + screenText(app)));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Wednesday")), qPrintable(screenText(app)));
    }

    // The Arabic week strip names every day in one form (all abbreviated, all short or all
    // narrow), each inside its cell with room between neighbours, on a common narrower phone and
    // on a large one.
    void weekdayNamesFitTheStripInArabic_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("360x780") << QSize(360, 780);
        QTest::newRow("412x915") << QSize(412, 915);
    }
    void weekdayNamesFitTheStripInArabic()
    {
        QFETCH(QSize, size);
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        options.windowSize = size;
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.settle();
        // Monday 14 to Sunday 20 December, in the window's order (right to left).
        QList<QQuickItem *> labels;
        QList<int> forms;
        const QStringList patterns{QStringLiteral("EEE"), QStringLiteral("EEEEEE"), QStringLiteral("EEEEE")};
        for (int day = 14; day <= 20; ++day) {
            const QDate date(2026, 12, day);
            QQuickItem *cell = app.byName(QStringLiteral("weekCell_") + date.toString(Qt::ISODate));
            QVERIFY2(cell, qPrintable(date.toString(Qt::ISODate)));
            QQuickItem *label = nullptr;
            for (QQuickItem *child : cell->findChildren<QQuickItem *>())
                if (child->objectName() == QLatin1String("weekdayLabel"))
                    label = child;
            QVERIFY(label);
            const QString text = label->property("text").toString();
            QVERIFY2(label->implicitWidth() <= label->width() + 0.5, qPrintable(text + QStringLiteral(" does not fit its cell")));
            int form = -1;
            for (int i = patterns.size() - 1; i >= 0; --i)
                if (QLocale(QStringLiteral("ar")).toUpper(LocalizedDateTimeFormat::formatDate(QStringLiteral("ar"), patterns[i], date)) == text)
                    form = i;
            forms << form;
            labels << label;
        }
        QVERIFY2(!forms.contains(-1) && forms.count(forms.first()) == forms.size(),
            qPrintable(QStringLiteral("the names mix forms: ") + [&] {
                QStringList names;
                for (QQuickItem *label : labels)
                    names << label->property("text").toString();
                return names.join(QStringLiteral(" "));
            }()));
        // Neighbouring names (their letters, centred in their cells) keep 6 apart.
        for (int i = 0; i + 1 < labels.size(); ++i) {
            const auto letters = [](QQuickItem *label) {
                const qreal width = label->property("contentWidth").toReal();
                const qreal centre = label->mapToScene(QPointF(label->width() / 2, 0)).x();
                return std::pair(centre - width / 2, centre + width / 2);
            };
            const auto [aLeft, aRight] = letters(labels[i]);
            const auto [bLeft, bRight] = letters(labels[i + 1]);
            const qreal gap = aLeft > bLeft ? aLeft - bRight : bLeft - aRight;
            QVERIFY2(gap >= 6, qPrintable(QStringLiteral("%1 and %2 are %3 apart")
                                              .arg(labels[i]->property("text").toString(), labels[i + 1]->property("text").toString())
                                              .arg(gap)));
        }
    }

    void inArabicDatesUseLatinDigitsAndTheSubjectListReadsRightToLeft()
    {
        // The catalogue's texts write their numbers with 0-9; the diary's dates, the event sheet's
        // date and the month calendar write theirs the same way, not with Arabic-Indic digits.
        WalkApp::Options options;
        options.language = QStringLiteral("ar");
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        // The first text on screen written with Arabic-Indic digits (empty when none is).
        const auto arabicIndicText = [&] {
            for (const QString &text : app.visibleTexts())
                for (const QChar c : text)
                    if ((c >= QChar(0x0660) && c <= QChar(0x0669)) || (c >= QChar(0x06F0) && c <= QChar(0x06F9)))
                        return text;
            return QString();
        };
        QVERIFY2(app.eventuallyShows(QStringLiteral("14")), qPrintable(screenText(app)));
        QVERIFY2(arabicIndicText().isEmpty(), qPrintable(QStringLiteral("the diary: ") + arabicIndicText()));
        app.tap(QStringLiteral("calendarButton"));
        QVERIFY(app.waitForName(QStringLiteral("monthGrid")));
        QVERIFY2(arabicIndicText().isEmpty(), qPrintable(QStringLiteral("the month calendar: ") + arabicIndicText()));
        app.back();
        app.tap(QStringLiteral("add"));
        QVERIFY(app.waitForName(QStringLiteral("dateText")));
        QVERIFY2(arabicIndicText().isEmpty(), qPrintable(QStringLiteral("the event sheet: ") + arabicIndicText()));
        // Its subject list reads from right to left too: the names at the right, after their colour.
        app.tap(QStringLiteral("subjectField"));
        QQuickItem *math = app.waitForText(QStringLiteral("الرياضيات"));
        QVERIFY2(math, qPrintable(screenText(app)));
        QVERIFY2(math->mapToScene(QPointF(math->width(), 0)).x() > app.window()->width() * 0.75,
            "the subject list is laid out from left to right in Arabic");
        app.back();
        app.tap(QStringLiteral("dateText"));
        QVERIFY(app.waitForName(QStringLiteral("okButton")));
        QVERIFY2(arabicIndicText().isEmpty(), qPrintable(QStringLiteral("the date picker: ") + arabicIndicText()));
    }

    // On a wide window and on a tall one the month calendar reaches its last week and, below it,
    // the chosen day's events.
    void monthCalendarShowsItsLastWeekAndTheDaysEvents_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("800x1280") << QSize(800, 1280);
    }
    void monthCalendarShowsItsLastWeekAndTheDaysEvents()
    {
        QFETCH(QSize, size);
        WalkApp::Options options;
        options.windowSize = size;
        WalkApp app(options);
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = QStringLiteral("Homework - Math");
        homework.notes = QStringLiteral("Chapter 9");
        homework.date = QDateTime(QDate(2026, 12, 31), QTime(10, 0));
        homework.subjectId = QStringLiteral("math");
        LocalDatabaseService::instance().insertEvent(homework);
        app.restart();
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("calendarButton"));
        QVERIFY(app.waitForName(QStringLiteral("monthGrid")));
        // The last week, 28 December to 3 January.
        QQuickItem *lastDay = reachInTopSheet(app, QStringLiteral("31"));
        QVERIFY2(lastDay, qPrintable(QStringLiteral("31 December is out of reach: ") + screenText(app)));
        app.tap(lastDay);
        QQuickItem *title = app.waitForName(QStringLiteral("selectedDateTitle"));
        QVERIFY2(title && title->property("text").toString().contains(QStringLiteral("31")), qPrintable(screenText(app)));
        QVERIFY2(reachInTopSheet(app, QStringLiteral("Math")), qPrintable(QStringLiteral("the day's events are out of reach: ") + screenText(app)));
        QVERIFY2(app.isWhollyVisible(app.byName(QStringLiteral("selectedDateTitle"))), "the day's title went out of view");
    }

    // A month of six weeks (November 2026) on a short wide window, the lowest wide window the app
    // allows, a phone upright, a tablet upright and turned, in both text directions: the whole grid shows, the chosen day's list shows two rows or more,
    // scrolled to its end its last row stands whole above the "+" button, and the button keeps
    // off the chosen date's label (in Arabic it stands on the left, where that label ends).
    void aSixWeekMonthLeavesTheDaysListRoom_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("language");
        QTest::newRow("1024x600 en") << QSize(1024, 600) << QStringLiteral("en");
        QTest::newRow("1024x600 ar") << QSize(1024, 600) << QStringLiteral("ar");
        QTest::newRow("1280x800 en") << QSize(1280, 800) << QStringLiteral("en");
        QTest::newRow("800x1280 ar") << QSize(800, 1280) << QStringLiteral("ar");
        QTest::newRow("360x640 en") << QSize(360, 640) << QStringLiteral("en");
        QTest::newRow("640x560 en") << QSize(640, 560) << QStringLiteral("en");
        QTest::newRow("640x560 ar") << QSize(640, 560) << QStringLiteral("ar");
    }
    void aSixWeekMonthLeavesTheDaysListRoom()
    {
        QFETCH(QSize, size);
        QFETCH(QString, language);
        WalkApp::Options options;
        options.windowSize = size;
        options.language = language;
        options.now = QDateTime(QDate(2026, 11, 24), QTime(9, 30), QTimeZone("Europe/Rome"));
        WalkApp app(options);
        for (int hour = 8; hour < 11; ++hour) {
            EventDiary homework;
            homework.category = QStringLiteral("homework");
            homework.title = QStringLiteral("Homework - Math");
            homework.notes = QStringLiteral("Page %1").arg(hour * 10);
            homework.date = QDateTime(QDate(2026, 11, 24), QTime(hour, 0));
            homework.subjectId = QStringLiteral("math");
            LocalDatabaseService::instance().insertEvent(homework);
        }
        app.restart();
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("calendarButton"));
        QQuickItem *grid = app.waitForName(QStringLiteral("monthGrid"));
        QVERIFY(grid);
        QQuickItem *list = app.waitForName(QStringLiteral("dayList"));
        QVERIFY2(list, qPrintable(screenText(app)));
        app.settle();
        app.screenshot(QStringLiteral("month-six-weeks-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY2(app.isWhollyVisible(grid), "the month's last week is cut off");
        const auto sceneRect = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QQuickItem *letters = app.byName(QStringLiteral("weekdayLetters"));
        QQuickItem *monthTitle = app.byName(QStringLiteral("monthTitle"));
        QVERIFY2(letters, "no weekday letters");
        QVERIFY2(monthTitle, "no month title");
        QVERIFY2(sceneRect(monthTitle).bottom() <= sceneRect(letters).top() + 0.5 && sceneRect(letters).bottom() <= sceneRect(grid).top() + 0.5,
            "the weekday letters overlap the month's title or its first week");

        const auto rows = [&] {
            QList<QQuickItem *> out;
            for (QQuickItem *row : list->property("contentItem").value<QQuickItem *>()->childItems()) {
                if (QLatin1String(row->metaObject()->className()).startsWith(QLatin1String("CalendarEventItem")))
                    out << row;
            }
            std::sort(out.begin(), out.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
            return out;
        };
        QCOMPARE(rows().size(), 3);
        const QList<QQuickItem *> atTop = rows();
        const auto whole = std::count_if(atTop.begin(), atTop.end(), [&](QQuickItem *row) { return app.isWhollyVisible(row); });
        QVERIFY2(whole >= 2, qPrintable(QStringLiteral("the day's list is %1 high and shows %2 whole rows").arg(list->height()).arg(whole)));

        QQuickItem *add = app.byName(QStringLiteral("addButton"));
        QVERIFY(add);
        const QRectF addRect = add->mapRectToScene(QRectF(0, 0, add->width(), add->height()));
        QQuickItem *dateTitle = app.byName(QStringLiteral("selectedDateTitle"));
        QVERIFY(dateTitle && app.isWhollyVisible(dateTitle));
        QVERIFY2(!addRect.intersects(dateTitle->mapRectToScene(QRectF(0, 0, dateTitle->width(), dateTitle->height()))),
            "the \"+\" button covers the chosen date");

        for (int i = 0; i < 2; ++i)
            app.flick(list, QPointF(0, -300), 400);
        app.settle();
        QQuickItem *last = rows().constLast();
        QVERIFY2(app.isWhollyVisible(last), "scrolled to its end, the list shows no whole last row");
        QVERIFY2(last->mapToScene(QPointF(0, last->height())).y() <= addRect.top(), "the last row stays under the \"+\" button");
    }

    // On another day than today the window turns and is resized back and forth: the diary stays
    // on that day with its week in the strip, in a mirrored layout as in English.
    void aResizeKeepsTheDayAndTheWeek_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ar") << QStringLiteral("ar");
        QTest::newRow("en") << QStringLiteral("en");
    }
    void aResizeKeepsTheDayAndTheWeek()
    {
        QFETCH(QString, language);
        WalkApp::Options options;
        options.language = language;
        WalkApp app(options);
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("weekCell_2026-12-15"));
        QVERIFY2(app.waitFor([&] { return dayShown(app) == QStringLiteral("2026-12-15"); }), qPrintable(dayShown(app)));
        const QString week = weekShown(app);
        QCOMPARE(week, QStringLiteral("2026-12-14..2026-12-20 selected 2026-12-15"));
        for (const QSize size : {QSize(1280, 800), QSize(412, 915), QSize(360, 640), QSize(412, 915), QSize(800, 1280),
                 QSize(360, 640), QSize(1280, 800), QSize(412, 915)}) {
            app.resizeWindow(size);
            const QString at = QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height());
            QVERIFY2(dayShown(app) == QStringLiteral("2026-12-15"), qPrintable(QStringLiteral("the diary shows ") + dayShown(app) + at));
            QVERIFY2(weekShown(app) == week, qPrintable(QStringLiteral("the strip shows ") + weekShown(app) + at));
            QVERIFY2(app.byName(QStringLiteral("backToToday")), qPrintable(QStringLiteral("no way back to today") + at));
        }
    }

    // The month calendar stays open while the window goes through a chain of sizes, from a wide
    // low one to a tall one and back, in both text directions: at each size the whole month and
    // the chosen day's panel are laid out for that size as a fresh open lays them out, and no
    // layout warns that it never came to rest or that two of its items share a cell.
    void theMonthFollowsAChainOfResizes_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ar") << QStringLiteral("ar");
    }
    void theMonthFollowsAChainOfResizes()
    {
        QFETCH(QString, language);
        WalkApp::Options options;
        options.language = language;
        // Wednesday 20 January 2027: a month of five weeks, the last one 25 to 31 January.
        options.now = QDateTime(QDate(2027, 1, 20), QTime(9, 30), QTimeZone("Europe/Rome"));
        WalkApp app(options);
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = QStringLiteral("Homework - Math");
        homework.notes = QStringLiteral("Chapter 9");
        homework.date = QDateTime(QDate(2027, 1, 20), QTime(10, 0));
        homework.subjectId = QStringLiteral("math");
        LocalDatabaseService::instance().insertEvent(homework);
        app.restart();
        LayoutWarnings warnings;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("calendarButton"));
        QVERIFY(app.waitForName(QStringLiteral("monthGrid")));
        QVERIFY2(app.waitForName(QStringLiteral("dayList")), qPrintable(screenText(app)));
        app.settle();
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        QString fault = monthFault(app, 5);
        QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("as opened: ") + fault));

        for (const QSize size : {QSize(1024, 600), QSize(360, 640), QSize(1280, 800), QSize(412, 915), QSize(800, 1280), QSize(360, 560),
                 QSize(640, 560), QSize(1024, 600)}) {
            app.resizeWindow(size);
            const QString at = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
            app.screenshot(QStringLiteral("month-resized-%1-%2").arg(tag, at));
            fault = monthFault(app, 5);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("at ") + at + QStringLiteral(": ") + fault));
            QVERIFY2(warnings.seen().isEmpty(), qPrintable(QStringLiteral("at ") + at + QStringLiteral(": ") + warnings.seen().join(QLatin1Char('\n'))));
        }
        // The chosen day is still the 20th and the month still January.
        QVERIFY2(app.byName(QStringLiteral("selectedDateTitle"))->property("text").toString().contains(QStringLiteral("20")),
            qPrintable(screenText(app)));
    }

    // A resize below the smallest window the app allows (a phone held upright) ends at that
    // minimum, and the page inside is never laid out smaller; the month stays whole there.
    void aResizeBelowTheMinimumStopsAtIt()
    {
        WalkApp::Options options;
        options.windowSize = QSize(1024, 600);
        options.now = QDateTime(QDate(2027, 1, 20), QTime(9, 30), QTimeZone("Europe/Rome"));
        WalkApp app(options);
        EventDiary homework;
        homework.category = QStringLiteral("homework");
        homework.title = QStringLiteral("Homework - Math");
        homework.date = QDateTime(QDate(2027, 1, 20), QTime(10, 0));
        homework.subjectId = QStringLiteral("math");
        LocalDatabaseService::instance().insertEvent(homework);
        app.restart();
        LayoutWarnings warnings;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("calendarButton"));
        QVERIFY(app.waitForName(QStringLiteral("dayList")));
        QCOMPARE(app.window()->minimumSize(), QSize(360, 560));

        QQuickItem *content = app.window()->contentItem();
        QSizeF smallest = content->size();
        const auto note = [&] { smallest = smallest.boundedTo(content->size()); };
        QObject::connect(content, &QQuickItem::widthChanged, content, note);
        QObject::connect(content, &QQuickItem::heightChanged, content, note);
        for (const auto &[asked, allowed] : {std::pair(QSize(640, 360), QSize(640, 560)), std::pair(QSize(300, 300), QSize(360, 560)),
                 std::pair(QSize(200, 900), QSize(360, 900))}) {
            const QSize kept = allowed;
            const QString at = QStringLiteral("%1x%2").arg(asked.width()).arg(asked.height());
            app.window()->resize(asked);
            QVERIFY2(app.waitFor([&] { return app.window()->size() == kept && content->size() == QSizeF(kept); }),
                qPrintable(QStringLiteral("asked for %1, the window is %2x%3").arg(at).arg(app.window()->width()).arg(app.window()->height())));
            app.settle();
            QVERIFY2(app.window()->size() == kept, qPrintable(at));
            QVERIFY2(smallest.width() >= 360 && smallest.height() >= 560,
                qPrintable(QStringLiteral("asked for %1, the page was laid out at %2x%3").arg(at).arg(smallest.width()).arg(smallest.height())));
            const QString fault = monthFault(app, 5);
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("asked for ") + at + QStringLiteral(": ") + fault));
        }
        app.screenshot(QStringLiteral("month-at-the-minimum"));
        QVERIFY2(warnings.seen().isEmpty(), qPrintable(warnings.seen().join(QLatin1Char('\n'))));
    }

    void monthCalendarOpensAndClosesWithTheBackKey()
    {
        WalkApp app;
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("calendarButton"));
        QQuickItem *grid = app.waitForName(QStringLiteral("monthGrid"));
        QVERIFY2(grid, "the month calendar did not open");
        QVERIFY2(grid->height() > 200, "the month calendar opened squeezed");
        QVERIFY2(app.eventuallyShows(QStringLiteral("December 2026")), qPrintable(screenText(app)));
        QCOMPARE(app.openPopups().constLast()->height(), app.window()->height());
        // A day of the grid lying over the strip's Friday, then another day of the grid.
        app.tap(QStringLiteral("11"));
        app.tap(QStringLiteral("18"));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("Friday")), qPrintable(screenText(app)));
        app.back();
        QVERIFY2(app.openPopups().isEmpty(), "the back key did not close the month calendar");
        QVERIFY(app.byName(QStringLiteral("dayPager")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Monday")), "a tap on the month calendar also moved the diary under it");
        // Its own back arrow closes it too.
        app.tap(QStringLiteral("calendarButton"));
        QVERIFY(app.waitForName(QStringLiteral("monthGrid")));
        app.tap(QStringLiteral("backButton"));
        QVERIFY2(app.openPopups().isEmpty(), "the back arrow did not close the month calendar");
        app.restart();
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        QVERIFY(app.eventuallyShows(QStringLiteral("Monday")));
    }
};

QTEST_MAIN(DiaryWalk)
#include "tst_diary.moc"

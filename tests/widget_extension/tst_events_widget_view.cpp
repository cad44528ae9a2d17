// The widget view: which rows each day shows, how a row reads, the message states, and the drawing
// of each family (kept as PNG files to look at).

#include "events_widget_view.h"
#include "widget_strings.h"
#include "widget_fixtures.h"

#include <QtTest>

using namespace vistrel;

namespace {

// The bullet has two roles: it is the marker of an open row and also the icon of a category that
// has none of its own.
const QString kBullet = QString(QChar(0x2022));
const QString kCheck = QString(QChar(0x2713));
// This code point lies above U+FFFF and takes two UTF-16 units, so it cannot be built from a
// single QChar like the bullet and the check mark.
const QString kMemo = QString::fromUcs4(U"\U0001F4DD");
const QString kTestTube = QString::fromUcs4(U"\U0001F9EA");
const QString kAlarm = QString(QChar(0x23F0));

// The entry of every case below is made on Friday 14 March 2025 at 09:00 local time.
const QDateTime kEntryDate(QDate(2025, 3, 14), QTime(9, 0));

// The offset counts calendar days from the entry date, not spans of 24 hours, and may be negative:
// -1 is Thursday 13 March.
QDateTime at(int dayOffset, int h, int m = 0)
{
    return QDateTime(kEntryDate.date().addDays(dayOffset), QTime(h, m));
}

QJsonObject ev(const QString &title, const QDateTime &when, bool done = false,
                  const QString &category = QStringLiteral("homework"))
{
    // The counter is shared by all cases of the run, so no two events made here have the same id.
    // The value depends on the order of the calls, so no expectation should name an id.
    static int id = 0;
    return test::eventJson(QString::number(++id), title, category, when, done);
}

// Sends one event through the real decoder, wrapped in the smallest payload that can hold it. Both
// dereferences are unchecked, so the object must be one the decoder accepts; an event with a
// numeric title, for example, must not be passed here.
WidgetEvent decodedEvent(const QJsonObject &o)
{
    return WidgetPayload::decode(test::compact(QJsonObject{{QStringLiteral("events"), QJsonArray{o}}}))->events->first();
}

// The state block flattened to lines: "[key]" for a heading or message, then its rows.
QStringList lines(const std::optional<WidgetPayload> &payload, WidgetFamily family = WidgetFamily::SystemLarge,
                  const QDateTime &entryDate = kEntryDate)
{
    // A message state has no rows and gives a single line such as "[widget_no_events]", while a
    // day gives its heading and then one line per row. Headings and rows land in one flat list, so
    // a single comparison checks the text, the order and the grouping.
    const EventsWidgetEntry entry(entryDate, payload);
    QStringList out;
    for (const StateItem &item : EventsWidgetView(entry, family).stateBlock())
        out << QLatin1Char('[') + item.key + QLatin1Char(']') << item.rows;
    return out;
}

// Goes through the encoded text, as a stored payload would. A fixture the decoder refuses gives
// nullopt, and lines() then shows "[widget_open_app_to_update]" in place of the expected rows.
std::optional<WidgetPayload> decoded(const QJsonObject &o)
{
    return WidgetPayload::decode(test::compact(o));
}

QString row(const QString &marker, const QString &icon, const QString &title)
{
    return marker + QLatin1Char(' ') + icon + QLatin1Char(' ') + title;
}

// Two open and three done homework events today, one test tomorrow.
QJsonObject twoOpenThreeDoneFixture()
{
    // The array order matters: when a cap cuts the done rows, the first done event listed is the
    // one that stays. The three categories of today also put three different icons into one
    // drawing.
    const QJsonArray events{
        ev(QStringLiteral("Maths p. 42 ex. 1-5"), at(0, 8)),
        ev(QStringLiteral("History test on the French Revolution and Napoleon"), at(0, 10), false, QStringLiteral("test")),
        ev(QStringLiteral("Bring the atlas"), at(0, 11), true, QStringLiteral("reminder")),
        ev(QStringLiteral("Read chapter 3"), at(0, 15), true),
        ev(QStringLiteral("English essay"), at(0, 16), true),
        ev(QStringLiteral("Chemistry lab"), at(1, 9), false, QStringLiteral("test")),
    };
    return test::payloadJson(events, kEntryDate);
}

} // namespace

// Qt Test pairs slots by name: a slot ending in _data fills the table, and the slot without that
// ending runs once for each row.
class EventsWidgetViewTest : public QObject {
    Q_OBJECT

private slots:
    void rowText_data();
    void rowText();
    void rowCapsByFamily_data();
    void rowCapsByFamily();
    void stateBlock_data();
    void stateBlock();
    void smallWidgetWithTwoOpenAndThreeDone();
    void rendersEveryFamily();
    void stringTable();
};

void EventsWidgetViewTest::rowText_data()
{
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<bool>("isDone");
    QTest::addColumn<QString>("expected");

    // Builds an event with nothing but the two fields under test. Undefined leaves a key out,
    // while Null writes an explicit null, so the absent and the null title are separate inputs
    // that must give the same placeholder.
    const auto e = [](const QJsonValue &title, const QJsonValue &category) {
        QJsonObject o;
        if (!title.isUndefined())
            o.insert(QStringLiteral("title"), title);
        if (!category.isUndefined())
            o.insert(QStringLiteral("category"), category);
        return o;
    };
    const QJsonValue none(QJsonValue::Undefined);
    QTest::newRow("open homework") << e(QStringLiteral("Read"), QStringLiteral("homework")) << false << row(kBullet, kMemo, QStringLiteral("Read"));
    QTest::newRow("done test") << e(QStringLiteral("Quiz"), QStringLiteral("test")) << true << row(kCheck, kTestTube, QStringLiteral("Quiz"));
    QTest::newRow("reminder") << e(QStringLiteral("Bag"), QStringLiteral("reminder")) << false << row(kBullet, kAlarm, QStringLiteral("Bag"));
    QTest::newRow("title and category trimmed")
        << e(QStringLiteral(" \t Read\n"), QStringLiteral("  homework ")) << false << row(kBullet, kMemo, QStringLiteral("Read"));
    // Category names are matched with their case: "Homework" is trimmed like the others but not
    // lowered, so it gets the bullet as its icon, just as an unknown category does.
    QTest::newRow("capitalised category") << e(QStringLiteral("X"), QStringLiteral("Homework")) << false << row(kBullet, kBullet, QStringLiteral("X"));
    QTest::newRow("other category") << e(QStringLiteral("X"), QStringLiteral("study_plan")) << false << row(kBullet, kBullet, QStringLiteral("X"));
    // A title that is empty after trimming counts as missing. The placeholder is fixed Italian
    // text here, as rowText() is given no language.
    QTest::newRow("blank title") << e(QStringLiteral("   "), QStringLiteral("test")) << false << row(kBullet, kTestTube, QStringLiteral("(senza titolo)"));
    QTest::newRow("no title, no category") << e(none, none) << true << row(kCheck, kBullet, QStringLiteral("(senza titolo)"));
    QTest::newRow("null title") << e(QJsonValue::Null, QStringLiteral("homework")) << false << row(kBullet, kMemo, QStringLiteral("(senza titolo)"));
}

void EventsWidgetViewTest::rowText()
{
    QFETCH(QJsonObject, event);
    QFETCH(bool, isDone);
    QFETCH(QString, expected);
    // The qualified name is needed because the slot of the same name hides the free function
    // inside this class. The marker follows the isDone argument: the events of this table have no
    // done key, yet some rows expect the check mark.
    QCOMPARE(vistrel::rowText(decodedEvent(event), isDone), expected);
}

void EventsWidgetViewTest::rowCapsByFamily_data()
{
    QTest::addColumn<WidgetFamily>("family");
    QTest::addColumn<int>("open");
    QTest::addColumn<int>("done");
    QTest::addColumn<QString>("markers");

    // The markers spell out the rows left after the cap, which is 3 for small, 5 for medium, 8 for
    // large and 5 for the other family tried. With 4 open and 4 done on medium, all 4 open rows
    // stay and one place is left for a done row.
    QTest::newRow("small 2 open 3 done") << WidgetFamily::SystemSmall << 2 << 3 << QStringLiteral("••✓");
    QTest::newRow("small 5 open") << WidgetFamily::SystemSmall << 5 << 0 << QStringLiteral("•••");
    QTest::newRow("small 3 done") << WidgetFamily::SystemSmall << 0 << 3 << QStringLiteral("✓✓✓");
    QTest::newRow("medium 2 open 3 done") << WidgetFamily::SystemMedium << 2 << 3 << QStringLiteral("••✓✓✓");
    QTest::newRow("medium 4 open 4 done") << WidgetFamily::SystemMedium << 4 << 4 << QStringLiteral("••••✓");
    QTest::newRow("large 10 open") << WidgetFamily::SystemLarge << 10 << 0 << QStringLiteral("••••••••");
    QTest::newRow("large 3 open 9 done") << WidgetFamily::SystemLarge << 3 << 9 << QStringLiteral("•••✓✓✓✓✓");
    QTest::newRow("other family 7 done") << WidgetFamily::SystemExtraLarge << 0 << 7 << QStringLiteral("✓✓✓✓✓");
}

// Each day is capped on its own: open rows first, then done rows, in payload order.
void EventsWidgetViewTest::rowCapsByFamily()
{
    QFETCH(WidgetFamily, family);
    QFETCH(int, open);
    QFETCH(int, done);
    QFETCH(QString, markers);

    QJsonArray events;
    // Both days get the same events, so a cap shared between them would leave the second day
    // short. Done events are also earlier in the day than open ones, so sorting by time would not
    // give the expected order either.
    for (int day = 0; day < 2; ++day) {
        // Done events come first in the payload, so open-before-done is the view's doing.
        for (int i = 0; i < done; ++i)
            events.append(ev(QStringLiteral("d%1").arg(i), at(day, 8, i), true));
        for (int i = 0; i < open; ++i)
            events.append(ev(QStringLiteral("o%1").arg(i), at(day, 12, i)));
    }
    const QStringList shown = lines(decoded(test::payloadJson(events, kEntryDate)), family);

    QStringList expectedDay;
    int o = 0, d = 0;
    for (const QChar marker : markers) {
        // Each marker takes the next title of its own kind, so "••✓" becomes o0, o1, d0. The
        // numbers prove that the cap drops the last events of a kind and not the first. Any
        // character other than the bullet is read as a done row.
        expectedDay << (marker == QChar(0x2022) ? row(kBullet, kMemo, QStringLiteral("o%1").arg(o++))
                                                : row(kCheck, kMemo, QStringLiteral("d%1").arg(d++)));
    }
    QCOMPARE(shown, QStringList{QStringLiteral("[widget_today]")} + expectedDay
                        + QStringList{QStringLiteral("[widget_tomorrow]")} + expectedDay);
}

void EventsWidgetViewTest::stateBlock_data()
{
    QTest::addColumn<std::optional<WidgetPayload>>("payload");
    QTest::addColumn<QDateTime>("entryDate");
    QTest::addColumn<QStringList>("expected");

    const QString today = QStringLiteral("[widget_today]");
    const QString tomorrow = QStringLiteral("[widget_tomorrow]");
    const QString noEvents = QStringLiteral("[widget_no_events]");
    const auto open = [](const QString &title) { return row(kBullet, kMemo, title); };
    const auto done = [](const QString &title) { return row(kCheck, kMemo, title); };
    const auto withEvents = [](const QJsonArray &events) {
        return decoded(QJsonObject{{QStringLiteral("events"), events}});
    };

    // No payload and a payload without events are different states: the first asks the user to
    // open the app, the second says there is nothing to show.
    QTest::newRow("no payload") << std::optional<WidgetPayload>() << kEntryDate
                                << QStringList{QStringLiteral("[widget_open_app_to_update]")};
    QTest::newRow("empty payload") << decoded({}) << kEntryDate << QStringList{noEvents};
    // Event B falls on the midnight that ends tomorrow, so this row also fixes the upper bound:
    // the end of tomorrow is already outside.
    QTest::newRow("only yesterday and the day after tomorrow")
        << withEvents({ev(QStringLiteral("A"), at(-1, 10)), ev(QStringLiteral("B"), at(2, 0))}) << kEntryDate
        << QStringList{noEvents};
    // A day without rows loses its heading too, so today does not appear at all.
    QTest::newRow("tomorrow only") << withEvents({ev(QStringLiteral("A"), at(1, 10))}) << kEntryDate
                                   << QStringList{tomorrow, open(QStringLiteral("A"))};
    {
        QJsonObject exactlyMidnight = ev(QStringLiteral("Midnight"), at(1, 0));
        QJsonObject lastMs = ev(QStringLiteral("Last"), at(1, 0));
        // Only dateMs is moved, to 23:59:59.999 of today, one millisecond before the other event.
        // The payload lists the later event first, so the grouping must come from the time and not
        // from the position.
        lastMs[QStringLiteral("dateMs")] = at(1, 0).toMSecsSinceEpoch() - 1;
        QTest::newRow("next midnight belongs to tomorrow") << withEvents({exactlyMidnight, lastMs}) << kEntryDate
            << QStringList{today, open(QStringLiteral("Last")), tomorrow, open(QStringLiteral("Midnight"))};
    }
    {
        QJsonObject noTime = ev(QStringLiteral("No time"), at(0, 10));
        noTime.remove(QStringLiteral("dateMs"));
        QJsonObject nullTime = ev(QStringLiteral("Null time"), at(0, 10));
        nullTime[QStringLiteral("dateMs")] = QJsonValue::Null;
        // A missing and a null dateMs are both legal: the payload stays readable and the timed
        // event is still shown, while the other two belong to no day.
        QTest::newRow("events without dateMs are never shown")
            << withEvents({noTime, nullTime, ev(QStringLiteral("Timed"), at(0, 11))}) << kEntryDate
            << QStringList{today, open(QStringLiteral("Timed"))};
    }
    {
        QJsonObject doneAbsent = ev(QStringLiteral("Absent"), at(0, 10));
        doneAbsent.remove(QStringLiteral("done"));
        // An absent flag counts as open. The done event is listed first in the payload but comes
        // out last, since open rows precede done ones.
        QTest::newRow("done absent, false or true")
            << withEvents({ev(QStringLiteral("True"), at(0, 8), true), doneAbsent, ev(QStringLiteral("False"), at(0, 12))})
            << kEntryDate << QStringList{today, open(QStringLiteral("Absent")), open(QStringLiteral("False")), done(QStringLiteral("True"))};
    }
    QTest::newRow("payload order, not time order")
        << withEvents({ev(QStringLiteral("Late"), at(0, 18)), ev(QStringLiteral("Early"), at(0, 7))}) << kEntryDate
        << QStringList{today, open(QStringLiteral("Late")), open(QStringLiteral("Early"))};
    {
        // The pre-split day objects are used only when events is absent or empty.
        const QJsonObject dayObject{{QStringLiteral("todo"), QJsonArray{ev(QStringLiteral("From today"), at(0, 10))}}};
        // One event is enough to switch the day objects off, even a week away where no day shows
        // it. The result is the message and not "From today".
        QTest::newRow("events elsewhere: today object ignored")
            << decoded({{QStringLiteral("events"), QJsonArray{ev(QStringLiteral("Next week"), at(7, 10))}},
                        {QStringLiteral("today"), dayObject}})
            << kEntryDate << QStringList{noEvents};
        QTest::newRow("events empty: today object used")
            << decoded({{QStringLiteral("events"), QJsonArray{}}, {QStringLiteral("today"), dayObject}})
            << kEntryDate << QStringList{today, open(QStringLiteral("From today"))};
    }
    {
        // Taken as they are: no date filter, no look at an event's own done flag.
        const QJsonObject todayObject{{QStringLiteral("done"), QJsonArray{ev(QStringLiteral("Marked open"), at(5, 10), false)}}};
        const QJsonObject tomorrowObject{{QStringLiteral("todo"), QJsonArray{ev(QStringLiteral("Marked done"), at(-3, 10), true)}},
                                         {QStringLiteral("done"), QJsonValue::Null}};
        QTest::newRow("no events: day objects as they are")
            << decoded({{QStringLiteral("today"), todayObject}, {QStringLiteral("tomorrow"), tomorrowObject}}) << kEntryDate
            << QStringList{today, done(QStringLiteral("Marked open")), tomorrow, open(QStringLiteral("Marked done"))};
    }
    // Today is taken from the entry date and not from the clock at drawing time, so an entry made
    // ten minutes before midnight keeps Friday as today.
    QTest::newRow("made at 23:50: that day stays today")
        << withEvents({ev(QStringLiteral("Friday"), at(0, 23, 55)), ev(QStringLiteral("Saturday"), at(1, 0, 0))})
        << at(0, 23, 50) << QStringList{today, open(QStringLiteral("Friday")), tomorrow, open(QStringLiteral("Saturday"))};
}

void EventsWidgetViewTest::stateBlock()
{
    QFETCH(std::optional<WidgetPayload>, payload);
    QFETCH(QDateTime, entryDate);
    QFETCH(QStringList, expected);
    // The large family has room for 8 rows a day and no case here has more than 3, so a missing
    // row is never the work of the cap.
    QCOMPARE(lines(payload, WidgetFamily::SystemLarge, entryDate), expected);
}

void EventsWidgetViewTest::smallWidgetWithTwoOpenAndThreeDone()
{
    const QStringList shown = lines(decoded(twoOpenThreeDoneFixture()), WidgetFamily::SystemSmall);
    // The cap of 3 keeps both open rows and leaves one place, which goes to the first done event;
    // "Read chapter 3" and "English essay" drop out. Tomorrow has its own cap and keeps its only
    // row. The extra parentheses stop the macro from splitting the list at its commas.
    QCOMPARE(shown, (QStringList{
        QStringLiteral("[widget_today]"),
        row(kBullet, kMemo, QStringLiteral("Maths p. 42 ex. 1-5")),
        row(kBullet, kTestTube, QStringLiteral("History test on the French Revolution and Napoleon")),
        row(kCheck, kAlarm, QStringLiteral("Bring the atlas")),
        QStringLiteral("[widget_tomorrow]"),
        row(kBullet, kTestTube, QStringLiteral("Chemistry lab")),
    }));
}

// Every family of the fixture and both message states are drawn and kept; the card's rounded
// corners stay transparent and the two messages differ on screen.
void EventsWidgetViewTest::rendersEveryFamily()
{
    const QString dir = test::artefactDir();
    const EventsWidgetEntry fixture(kEntryDate, decoded(twoOpenThreeDoneFixture()));
    // No payload and an empty payload lead to the two different messages compared further down.
    const EventsWidgetEntry unreadable(kEntryDate, std::nullopt);
    const EventsWidgetEntry empty(kEntryDate, decoded({}));

    for (const WidgetFamily family : {WidgetFamily::SystemSmall, WidgetFamily::SystemMedium, WidgetFamily::SystemLarge}) {
        const QImage image = EventsWidgetView(fixture, family).render(familySize(family), 2, QStringLiteral("en"));
        QCOMPARE(image.size(), familySize(family) * 2);
        // The logical size equals the family size only if the image carries its pixel ratio of 2;
        // without it the pixel count would be right and this check would fail.
        QCOMPARE(image.deviceIndependentSize().toSize(), familySize(family));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        // The sample lies in the middle of the width, 4 pixels above the bottom edge. It must be
        // fully opaque, so the card has to reach almost to the edge of the image.
        QCOMPARE(qAlpha(image.pixel(image.width() / 2, image.height() - 4)), 255);
        QVERIFY(image.save(dir + QStringLiteral("/fixture_%1.png").arg(familyName(family))));
    }

    const QImage openApp = EventsWidgetView(unreadable, WidgetFamily::SystemSmall).render(familySize(WidgetFamily::SystemSmall), 2, QStringLiteral("en"));
    const QImage noEvents = EventsWidgetView(empty, WidgetFamily::SystemSmall).render(familySize(WidgetFamily::SystemSmall), 2, QStringLiteral("en"));
    // Size, scale and language are equal in both calls, so any difference comes from the state
    // that was drawn.
    QVERIFY(openApp != noEvents);
    QVERIFY(openApp.save(dir + QStringLiteral("/open_app_small.png")));
    QVERIFY(noEvents.save(dir + QStringLiteral("/no_events_small.png")));

    // These drawings are only saved for looking at; the test checks that the file could be
    // written, not what is on it.
    for (const QString &language : {QStringLiteral("it"), QStringLiteral("ar"), QStringLiteral("ja")}) {
        const QImage image = EventsWidgetView(fixture, WidgetFamily::SystemMedium).render(familySize(WidgetFamily::SystemMedium), 2, language);
        QVERIFY(image.save(dir + QStringLiteral("/fixture_medium_%1.png").arg(language)));
    }
}

// Every key has its own text in every language the widget speaks; anything else falls back.
void EventsWidgetViewTest::stringTable()
{
    const QStringList keys{QStringLiteral("widget_display_name"), QStringLiteral("widget_description"),
                           QStringLiteral("widget_today"), QStringLiteral("widget_tomorrow"),
                           QStringLiteral("widget_no_events"), QStringLiteral("widget_open_app_to_update")};
    const QStringList languages{QStringLiteral("en"), QStringLiteral("it"), QStringLiteral("es"), QStringLiteral("fr"),
                                QStringLiteral("de"), QStringLiteral("pt"), QStringLiteral("nl"), QStringLiteral("ro"),
                                QStringLiteral("tr"), QStringLiteral("ru"), QStringLiteral("ar"), QStringLiteral("hi"),
                                QStringLiteral("id"), QStringLiteral("ja"), QStringLiteral("ko"), QStringLiteral("zh")};
    for (const QString &language : languages) {
        QSet<QString> texts;
        for (const QString &key : keys) {
            const QString text = widgetText(key, language);
            // An unknown key comes back as itself, so a text equal to its key means the entry is
            // missing.
            QVERIFY2(text != key && !text.isEmpty(), qPrintable(language + QLatin1Char(' ') + key));
            texts.insert(text);
        }
        // The set drops duplicates, so a smaller size means that two keys share one text in this
        // language.
        QCOMPARE(texts.size(), keys.size());
        // A language missing from the table would fall back to English and still pass the checks
        // above. Comparing one key with "Today" catches that; a single untranslated text under
        // another key would not be noticed here.
        if (language != QLatin1String("en"))
            QVERIFY2(widgetText(QStringLiteral("widget_today"), language) != QStringLiteral("Today"), qPrintable(language));
    }
    QCOMPARE(widgetText(QStringLiteral("widget_today"), QStringLiteral("xx")), QStringLiteral("Today"));
    QCOMPARE(widgetText(QStringLiteral("widget_unknown"), QStringLiteral("it")), QStringLiteral("widget_unknown"));
}

// Drawing text needs a GUI application, so the guiless main would not do for this test.
QTEST_MAIN(EventsWidgetViewTest)
#include "tst_events_widget_view.moc"

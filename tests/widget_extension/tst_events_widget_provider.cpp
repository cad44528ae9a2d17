// The timeline provider: its entries, its reload instant and that it reads the store on every request.
// Runs with TZ=Europe/Rome, so the daylight-saving days of 2025 are 30 March and 26 October.

#include "events_widget_provider.h"
#include "widget_fixtures.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vistrel;

namespace {
// The result is in the system time zone, so the expected instants below hold only under the TZ
// named at the top.
QDateTime local(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s));
}
} // namespace

class EventsWidgetProviderTest : public QObject {
    Q_OBJECT

private slots:
    void reloadInstant_data();
    void reloadInstant();
    void timelineReadsTheStoreEveryTime();
    void placeholderNeverReadsTheStore();
};

void EventsWidgetProviderTest::reloadInstant_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");

    // The rows follow the earlier of two marks: now plus six hours, and the start of the day plus
    // 86,460 s. From 20:30 these are 02:30 and 00:01, so 00:01 wins; from 10:00 they are 16:00 and
    // 00:01, so 16:00 wins.
    QTest::newRow("evening: one minute past midnight") << local(2025, 3, 14, 20, 30) << local(2025, 3, 15, 0, 1);
    QTest::newRow("morning: six hours later") << local(2025, 3, 14, 10, 0) << local(2025, 3, 14, 16, 0);
    QTest::newRow("both marks equal") << local(2025, 3, 14, 18, 1) << local(2025, 3, 15, 0, 1);
    QTest::newRow("just after midnight") << local(2025, 3, 15, 0, 0, 30) << local(2025, 3, 15, 6, 0, 30);
    QTest::newRow("23:50 to 00:01") << local(2025, 3, 14, 23, 50) << local(2025, 3, 15, 0, 1);
    QTest::newRow("month and year end") << local(2025, 12, 31, 22, 0) << local(2026, 1, 1, 0, 1);
    // A 23-hour day: start of day + 86,460 s lands at 01:01, not at 00:01.
    QTest::newRow("spring forward day") << local(2025, 3, 30, 20, 30) << local(2025, 3, 31, 1, 1);
    // A 25-hour day: the day-change mark falls an hour before midnight.
    QTest::newRow("fall back day") << local(2025, 10, 26, 20, 30) << local(2025, 10, 26, 23, 1);
}

void EventsWidgetProviderTest::reloadInstant()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);
    QCOMPARE(EventsWidgetProvider::reloadInstant(now), expected);
}

void EventsWidgetProviderTest::timelineReadsTheStoreEveryTime()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // Built before anything is written and kept for the whole test, so a provider that remembered
    // its first read would fail below.
    const EventsWidgetProvider provider(root.path());
    const QDateTime now = local(2025, 3, 14, 20, 30);
    const QDateTime at = local(2025, 3, 14, 21, 0);

    const WidgetTimeline empty = provider.timeline(now);
    QCOMPARE(empty.entries.size(), 1);
    QVERIFY(!static_cast<const EventsWidgetEntry &>(*empty.entries.first()).payload());

    test::writePayload(root.path(), test::compact(test::payloadJson(
        {test::eventJson(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("test"), at, false)}, now)));
    const WidgetTimeline first = provider.timeline(now);
    QCOMPARE(first.entries.size(), 1);
    QCOMPARE(first.entries.first()->date(), now);
    QCOMPARE(first.reloadAfter, local(2025, 3, 15, 0, 1));
    // The timeline holds its entries through a base type, hence the cast; the reference points
    // into first, which must outlive it.
    const auto &entry = static_cast<const EventsWidgetEntry &>(*first.entries.first());
    QVERIFY(entry.payload() && entry.payload()->events);
    QCOMPARE(entry.payload()->events->size(), 1);

    // The id is a number where text is required, so the whole payload is refused. The good payload
    // read just before must not come back in its place.
    test::writePayload(root.path(), "{\"events\":[{\"id\":2}]}");
    const auto snapshot = provider.snapshot(now);
    QCOMPARE(snapshot->date(), now);
    QVERIFY(!snapshot->payload());
}

void EventsWidgetProviderTest::placeholderNeverReadsTheStore()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    // An empty object is a readable payload, so a placeholder that looked into the store would
    // carry one and fail the last check.
    test::writePayload(root.path(), "{}");
    const QDateTime now = local(2025, 3, 14, 9, 0);
    const auto placeholder = EventsWidgetProvider(root.path()).placeholder(now);
    QCOMPARE(placeholder->date(), now);
    QVERIFY(!placeholder->payload());
}

// Nothing is drawn here, so a core application without a GUI is enough.
QTEST_GUILESS_MAIN(EventsWidgetProviderTest)
#include "tst_events_widget_provider.moc"

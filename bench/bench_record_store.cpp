// The record store against hand-written SQL doing the same work on the same file, in the same run.
// Each iteration runs the store operation and then the plain statements; the plain statements'
// time per operation is reported as "time_baseline", with the goal.
#include "main/service_wiring.h"
#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "platform/files/paths.h"
#include "platform/home_widget/home_widget.h"
#include "services/database/local_database_service.h"
#include "services/widgets/events_widget_sync_service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>

using namespace quillora::platform;

namespace {

const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// A fresh store in a temporary folder, with one school-year period.
struct Store {
    QTemporaryDir dir;
    LocalDatabaseService &service = LocalDatabaseService::instance();

    Store()
    {
        Paths::setDataDir(dir.path());
        service.close();
        service.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
        DeviceEnvironment::setInstance(std::make_unique<FakeDeviceEnvironment>("en_US", "Europe/Rome"));
        Clock::setInstance(std::make_unique<FakeClock>(kNow));
        sql::insert(service.database(), "scholastic_periods",
            {{"from", QDateTime(QDate(2023, 9, 1), QTime()).toMSecsSinceEpoch()},
             {"to", QDateTime(QDate(2024, 12, 31), QTime()).toMSecsSinceEpoch()},
             {"name", "Year"}, {"archived", 0}, {"grade_system", "decimal10"}});
    }
    ~Store()
    {
        service.setEventsChangedHook({});
        service.close();
        Clock::setInstance(nullptr);
    }
    QSqlDatabase db() { return service.database(); }
};

// Runs the store operation and the plain statements by turns, one of each per iteration, so that
// both meet the same load on the machine. The benchmark's time is the store's; the plain
// statements' time per operation is "time_baseline" (in microseconds, the time unit), with the
// goal that the store be at most `goalRatio` times as slow.
template <typename StoreWork, typename PlainWork>
void storeAgainstPlain(benchmark::State &state, StoreWork storeWork, PlainWork plainWork, double goalRatio)
{
    using Clock = std::chrono::steady_clock;
    double plainSeconds = 0;
    qint64 i = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        storeWork(i);
        const auto between = Clock::now();
        plainWork(i);
        plainSeconds += std::chrono::duration<double>(Clock::now() - between).count();
        state.SetIterationTime(std::chrono::duration<double>(between - start).count());
        ++i;
    }
    state.counters["time_baseline"] = plainSeconds / double(state.iterations()) * 1e6;
    state.counters["time_goal_ratio"] = goalRatio;
}

// The saved events lie in the past, ten minutes apart, so that however many the benchmark saves
// the widget's next 14 days keep the same prefilled events.
EventDiary event(qint64 i)
{
    EventDiary e;
    e.category = "homework";
    e.title = "Exercises";
    e.notes = "Page 12";
    e.date = kNow.addDays(-1).addSecs(-i * 600);
    e.subjectId = "math";
    return e;
}

// An event save as the app makes it, on the thread that saves (the UI thread): the row and its
// outbox entry in one transaction, then the home-screen widget's payload asked for, as wired at
// start. The payload is rebuilt from the next 14 days and written to the app group off that
// thread, once for a burst of saves; the rebuilds run during the measurement, and the last one is
// waited for (and its payload checked) after it. The student has two events a day over the school
// year, 28 of them in those days.
void insertEvent(benchmark::State &state)
{
    Store store;
    {
        Tx tx(store.db());
        for (QDate day(2023, 9, 1); day <= QDate(2024, 6, 30); day = day.addDays(1)) {
            for (int hour : {8, 15})
                sql::insert(store.db(), "diary",
                    {{"date", QDateTime(day, QTime(hour, 0)).toMSecsSinceEpoch()}, {"category", "homework"},
                     {"title", "Exercises"}, {"notes", "Page 12"}, {"subjectId", "math"}});
        }
        tx.commit();
    }
    HomeWidget::setInstance(std::make_unique<DesktopHomeWidget>());
    HomeWidget::instance().setAppGroupId(EventsWidgetSyncService::kAppGroupId);
    wireServices();

    // The same rows by hand: period lookup, row, outbox row with the row as JSON, one transaction each.
    const QSqlDatabase db = store.db();
    QSqlQuery period(db), row(db), outbox(db), begin(db), commit(db);
    period.prepare("SELECT id FROM scholastic_periods WHERE archived = 0 AND \"from\" < ? AND \"to\" >= ? "
                   "ORDER BY \"from\" DESC LIMIT 1");
    const QStringList columns{"id", "date", "category", "subjectId", "periodId", "notes", "title", "remoteId", "updatedAt"};
    row.prepare("INSERT OR REPLACE INTO diary (" + columns.join(", ") + ") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    outbox.prepare("INSERT INTO sync_outbox (entityType, action, remoteId, payload, createdAt) VALUES (?, ?, ?, ?, ?)");
    const qint64 base = 9'000'000'000'000;
    const auto save = [&](qint64 n) { benchmark::DoNotOptimize(store.service.insertEvent(event(n))); };
    const auto plain = [&](qint64 n) {
        const EventDiary e = event(n);
        const qint64 date = e.date.toMSecsSinceEpoch();
        begin.exec("BEGIN");
        period.addBindValue(date + 86'400'000);
        period.addBindValue(date);
        period.exec();
        const QVariant periodId = period.next() ? period.value(0) : QVariant();
        const QVariantList values{base + n, date, e.category, *e.subjectId, periodId, e.notes, *e.title,
            QString::number(base + n), kNow.toMSecsSinceEpoch()};
        QJsonObject payload;
        for (qsizetype c = 0; c < values.size(); ++c) {
            row.addBindValue(values[c]);
            payload.insert(columns[c], QJsonValue::fromVariant(values[c]));
        }
        row.exec();
        for (const QVariant &v : QVariantList{"events", "upsert", QString::number(base + n),
                 QJsonDocument(payload).toJson(QJsonDocument::Compact), kNow.toMSecsSinceEpoch()})
            outbox.addBindValue(v);
        outbox.exec();
        commit.exec("COMMIT");
    };
    storeAgainstPlain(state, save, plain, 3);
    EventsWidgetSyncService::instance().flush();
    const auto payload = HomeWidget::instance().getWidgetData(EventsWidgetSyncService::kPayloadKey);
    if (!payload || !payload->contains(QStringLiteral("\"rangeDays\":14")))
        state.SkipWithError("the widget payload was not written");
    HomeWidget::setInstance(nullptr);
}
BENCHMARK(insertEvent)->UseManualTime()->Unit(benchmark::kMicrosecond);

void monthOfEvents(benchmark::State &state)
{
    Store store;
    const QSqlDatabase db = store.db();
    {
        Tx tx(db);
        for (qint64 i = 0; i < 10'000; ++i)
            sql::insert(db, "diary",
                {{"date", QDateTime(QDate(2024, 1, 1), QTime()).addSecs(i * 3153).toMSecsSinceEpoch()},
                 {"category", "homework"}, {"title", "Exercises"}, {"notes", "Page 12"}, {"subjectId", 1}});
        tx.commit();
    }
    const QDateTime from(QDate(2024, 3, 1), QTime());
    const QDateTime to(QDate(2024, 3, 31), QTime(23, 59, 59, 999));
    qsizetype rows = 0;
    const auto read = [&](qint64) { rows = store.service.getEventsByDateRange(from, to).size(); };

    // By hand: the same events, each column read by its position into the event.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare("SELECT id, category, title, notes, hasTutorAiDocuments, hasAttachments, date, done, scheduled, "
                  "important, subjectId, localNotification, linkedEventId, notificationTime, duration, links "
                  "FROM diary WHERE date >= ? AND date <= ? ORDER BY date ASC");
    const auto text = [&](int column) {
        return query.isNull(column) ? std::nullopt : std::optional<QString>(query.value(column).toString());
    };
    const auto plain = [&](qint64) {
        query.addBindValue(from.toMSecsSinceEpoch());
        query.addBindValue(to.toMSecsSinceEpoch());
        query.exec();
        QList<EventDiary> events;
        while (query.next()) {
            EventDiary e;
            e.id = query.value(0).toString();
            e.category = query.value(1).toString();
            e.title = text(2);
            e.notes = query.value(3).toString();
            e.hasTutorAiDocuments = query.value(4).toInt() == 1;
            e.hasAttachments = query.value(5).toInt() == 1;
            e.date = QDateTime::fromMSecsSinceEpoch(query.value(6).toLongLong());
            e.done = query.value(7).toInt() == 1;
            e.scheduled = query.value(8).toInt() == 1;
            e.important = query.value(9).toInt() == 1;
            e.subjectId = text(10);
            if (!query.isNull(11))
                e.localNotification = CloudTimestamp::fromMillisecondsSinceEpoch(query.value(11).toLongLong());
            e.localNotificationActive = e.localNotification.has_value();
            e.createdAt = CloudTimestamp::fromDate(e.date);
            e.updatedAt = e.createdAt;
            e.linkedEventId = text(12);
            e.notificationTime = text(13);
            if (!query.isNull(14))
                e.duration = query.value(14).toLongLong();
            if (!query.isNull(15))
                e.links = EventLink::decodeList(query.value(15));
            events.append(std::move(e));
        }
        benchmark::DoNotOptimize(events);
    };
    storeAgainstPlain(state, read, plain, 2);
    state.counters["events"] = double(rows);
}
BENCHMARK(monthOfEvents)->UseManualTime()->Unit(benchmark::kMicrosecond);

void averagesOfGrades(benchmark::State &state)
{
    Store store;
    const QSqlDatabase db = store.db();
    {
        Tx tx(db);
        for (qint64 i = 0; i < 10'000; ++i)
            sql::insert(db, "votes",
                {{"subjectId", 1 + i % 12}, {"category", "scritto"}, {"vote", 4.0 + double(i % 13) / 2},
                 {"date", kNow.toMSecsSinceEpoch() - i * 60'000}, {"weight", i % 3 == 0 ? QVariant() : QVariant(20)},
                 {"countsInAverage", i % 17 == 0 ? 0 : 1}});
        tx.commit();
    }
    const auto averages = [&](qint64) { benchmark::DoNotOptimize(store.service.getAveragesBySubject()); };

    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare("SELECT subjectId, SUM(vote * w) / SUM(w) FROM (SELECT subjectId, vote, "
                  "CASE WHEN weight IS NULL OR weight <= 1 THEN 10 ELSE weight END AS w FROM votes "
                  "WHERE countsInAverage = 1) GROUP BY subjectId");
    const auto plain = [&](qint64) {
        query.exec();
        double sum = 0;
        while (query.next())
            sum += query.value(1).toDouble();
        benchmark::DoNotOptimize(sum);
    };
    storeAgainstPlain(state, averages, plain, 2);
}
BENCHMARK(averagesOfGrades)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

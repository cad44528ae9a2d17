#pragma once

#include "platform/clock/clock.h"
#include "platform/device/device_environment.h"
#include "services/database/local_database_service.h"
#include "test_support.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QVariantMap>
#include <optional>

namespace quillora::test {

// The database of one test case: a fresh data folder with the default database file selected (and
// opened on first use), new ids drawn from the clock as in a process that just started, a fake
// device in `locale` on Europe/Rome, and a fake clock standing at `now` (the system clock when no
// time is given). Destroying it closes the database, removes the
// folder and puts the system clock and device back.
class TestDatabase {
public:
    explicit TestDatabase(std::optional<QDateTime> now = std::nullopt,
        const QString &locale = QStringLiteral("en_US"));
    ~TestDatabase();
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    QSqlDatabase db() const { return LocalDatabaseService::instance().database(); }
    QString path() const { return m_dir.path(); }
    // Null when the system clock runs.
    platform::FakeClock *clock() const { return m_clock; }
    platform::FakeDeviceEnvironment *device() const { return m_device; }

private:
    TempDataDir m_dir;
    platform::FakeClock *m_clock = nullptr;
    platform::FakeDeviceEnvironment *m_device = nullptr;
};

// The rows of a table, optionally narrowed: countRows(db, "diary WHERE done = 1").
qint64 countRows(const QSqlDatabase &db, const QString &tableAndWhere);

// One change-outbox row with its payload parsed.
struct OutboxRow {
    QString entityType;
    QString action;
    QString remoteId;
    QVariantMap payload;
};

// The change-outbox rows in the order they were written.
QList<OutboxRow> outboxRows(const QSqlDatabase &db);

} // namespace quillora::test

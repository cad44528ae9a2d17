#include "test_database.h"

#include "platform/files/paths.h"
#include "services/database/sql.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace quillora::test {

using namespace quillora::platform;

TestDatabase::TestDatabase(std::optional<QDateTime> now, const QString &locale)
{
    Paths::setDataDir(m_dir.path());
    LocalDatabaseService &service = LocalDatabaseService::instance();
    // The service lives as long as the process, so a database of the case before is let go before
    // the file is chosen anew.
    service.close();
    service.forgetIssuedIds();
    service.setActiveDbFile(LocalDatabaseService::kDefaultFileName);
    auto device = std::make_unique<FakeDeviceEnvironment>(locale, QStringLiteral("Europe/Rome"));
    m_device = device.get();
    DeviceEnvironment::setInstance(std::move(device));
    if (now) {
        auto clock = std::make_unique<FakeClock>(*now);
        m_clock = clock.get();
        Clock::setInstance(std::move(clock));
    } else {
        Clock::setInstance(nullptr);
    }
}

TestDatabase::~TestDatabase()
{
    // Runs before the members are destroyed, so the file is closed by the time m_dir removes the
    // folder.
    LocalDatabaseService::instance().close();
    Clock::setInstance(nullptr);
    DeviceEnvironment::setInstance(nullptr);
}

qint64 countRows(const QSqlDatabase &db, const QString &tableAndWhere)
{
    return sql::scalar(db, "SELECT COUNT(*) FROM " + tableAndWhere)->toLongLong();
}

QList<OutboxRow> outboxRows(const QSqlDatabase &db)
{
    QList<OutboxRow> rows;
    // A payload that is not a JSON object comes out as an empty map.
    for (const QVariantMap &row : sql::select(db, "SELECT * FROM sync_outbox ORDER BY id")) {
        rows << OutboxRow{row.value("entityType").toString(), row.value("action").toString(),
            row.value("remoteId").toString(),
            QJsonDocument::fromJson(row.value("payload").toString().toUtf8()).object().toVariantMap()};
    }
    return rows;
}

} // namespace quillora::test

#include "services/database/local_database_service.h"

// The upgrade path of files written by earlier versions is not built yet: such a file is refused
// with a clear error instead of being opened half-converted.
void LocalDatabaseService::onUpgrade(const QSqlDatabase &, int oldVersion)
{
    throw DatabaseError(QStringLiteral("database version %1 cannot be upgraded yet").arg(oldVersion).toStdString());
}

// TEMPORARY: stands in for the scholastic-period operations until they land; removed on merge.
#include "services/database/local_database_service.h"

#include <stdexcept>

void LocalDatabaseService::ensureActivePeriodCoversDate(const QDateTime &)
{
}

/*
 * Empties the active database in one transaction, then runs the two hooks that setHooks stored in
 * a process-wide holder, so files and notifications are touched only after the commit.
 */
#include "services/database/local_database_reset.h"

#include "services/database/local_database_service.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace {

struct Hooks {
    std::function<void()> deleteActiveProfileAttachmentDir;
    std::function<void()> cancelAllEventNotifications;
};

Hooks &hooks()
{
    // Starts with both hooks empty, so a reset before setHooks clears just the rows.
    static Hooks instance;
    return instance;
}

// A std::exception logs what followed by its text; anything else thrown logs what alone.
void runSwallowing(const std::function<void()> &hook, const char *what)
{
    if (!hook)
        return;
    try {
        hook();
    } catch (const std::exception &e) {
        qCDebug(lcDb).noquote() << QString::fromUtf8(what) + QString::fromUtf8(e.what());
    } catch (...) {
        qCDebug(lcDb).noquote() << QString::fromUtf8(what);
    }
}

} // namespace

void LocalDatabaseReset::setHooks(std::function<void()> deleteActiveProfileAttachmentDir,
    std::function<void()> cancelAllEventNotifications)
{
    // Replaces both hooks together; an empty argument drops the earlier one.
    hooks() = {std::move(deleteActiveProfileAttachmentDir), std::move(cancelAllEventNotifications)};
}

void LocalDatabaseReset::resetAll()
{
    const QSqlDatabase db = LocalDatabaseService::instance().database();
    {
        Tx tx(db);
        // Unsent changes in sync_outbox go too. user_version stays as it is, so the next open does
        // not run onCreate and seed subjects again.
        for (const char *table : {"diary", "subjects", "timetables", "timetable_hours", "votes", "annotations",
                 "scholastic_periods", "event_attachments", "sync_outbox"})
            // With a WHERE clause, so SQLite deletes row by row and the change notice names the table.
            sql::exec(db, QStringLiteral("DELETE FROM ") + QString::fromLatin1(table) + QStringLiteral(" WHERE 1"));
        tx.commit();
    }
    runSwallowing(hooks().deleteActiveProfileAttachmentDir, "Errore eliminazione allegati: ");
    runSwallowing(hooks().cancelAllEventNotifications, "Errore annullamento notifiche: ");
}

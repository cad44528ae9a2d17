/*
 * Queues notices in the order reported and signals each addition; taking them hands over the whole
 * queue and leaves it empty.
 */
#include "services/database/database_notices.h"

#include <QFileInfo>

DatabaseNotices &DatabaseNotices::instance()
{
    // Never deleted, so the object stays valid while other statics are destroyed at exit.
    static DatabaseNotices *notices = new DatabaseNotices();
    return *notices;
}

void DatabaseNotices::report(const QString &path, DatabaseNotice::Kind kind, const QString &keptAs)
{
    if (kind == DatabaseNotice::Kind::newerVersion) {
        const QString key = QFileInfo(path).absoluteFilePath();
        if (m_newerFiles.contains(key))
            return;
        // Neither take() nor dismiss() clears this set, so a later report of the same file adds
        // nothing.
        m_newerFiles.insert(key);
    }
    m_pending.append({kind, QFileInfo(path).fileName(), keptAs});
    emit reported();
}

void DatabaseNotices::dismiss(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    m_pending.removeIf([&name](const DatabaseNotice &notice) { return notice.fileName == name; });
}

QList<DatabaseNotice> DatabaseNotices::take()
{
    return std::exchange(m_pending, {});
}

#include "services/database/database_notices.h"

#include <QFileInfo>

DatabaseNotices &DatabaseNotices::instance()
{
    static DatabaseNotices *notices = new DatabaseNotices();
    return *notices;
}

void DatabaseNotices::report(const QString &path, DatabaseNotice::Kind kind, const QString &keptAs)
{
    if (kind == DatabaseNotice::Kind::newerVersion) {
        const QString key = QFileInfo(path).absoluteFilePath();
        if (m_newerFiles.contains(key))
            return;
        m_newerFiles.insert(key);
    }
    m_pending.append({kind, QFileInfo(path).fileName(), keptAs});
    emit reported();
}

QList<DatabaseNotice> DatabaseNotices::take()
{
    return std::exchange(m_pending, {});
}

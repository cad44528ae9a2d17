#pragma once

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

// What opening a database file found and did, for telling the student: a damaged file kept aside
// and replaced by a new one, a file whose missing tables or columns were made again (its rows
// kept), or a file written by a newer version that was left untouched.
struct DatabaseNotice {
    enum class Kind { damagedKeptAside, repaired, newerVersion };
    Kind kind = Kind::damagedKeptAside;
    QString fileName; // "school.db", "profiles.db", ...
    QString keptAs;   // damagedKeptAside: the name the damaged file has now

    friend bool operator==(const DatabaseNotice &, const DatabaseNotice &) = default;
};

// The notices of this run that no screen has shown yet. The gate page shows them as they come.
class DatabaseNotices : public QObject {
    Q_OBJECT

public:
    static DatabaseNotices &instance();

    // Records a notice about the file at `path`; a newer-version notice of one file is recorded
    // once per run, however often the file is tried.
    void report(const QString &path, DatabaseNotice::Kind kind, const QString &keptAs = {});
    // Drops the notices not shown yet about the file at `path` (it was dealt with otherwise).
    void dismiss(const QString &path);
    // The notices not taken yet, oldest first.
    QList<DatabaseNotice> take();
    bool hasPending() const { return !m_pending.isEmpty(); }

signals:
    void reported();

private:
    DatabaseNotices() = default;

    QList<DatabaseNotice> m_pending;
    QSet<QString> m_newerFiles;
};

#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <initializer_list>

// The store's change notices. Every connection the database service opens to a database file
// (the active profile's, the sync engine's, the profile registry's) is watched: each committed
// write, a student's or one applied from the cloud, is announced as the file it went to and the
// tables it touched. Commits of one event-loop turn make one notice per file, so a burst of rows
// (a cloud apply, a composed write) gives the screens one reload, not one per row.
class StoreChanges : public QObject {
    Q_OBJECT

public:
    static StoreChanges &instance();

    // Starts announcing the committed writes of the open connection. Call it once per connection,
    // right after opening it.
    static void watch(const QSqlDatabase &db);

    // Runs `reload` once after each notice on the active profile's database file that names one
    // of the tables. The connection ends with `receiver`.
    static QMetaObject::Connection followActive(
        QObject *receiver, std::initializer_list<const char *> tables, std::function<void()> reload);
    // The same for any file whose notice `accepts`.
    static QMetaObject::Connection follow(QObject *receiver, std::function<bool(const QString &path)> accepts,
        std::initializer_list<const char *> tables, std::function<void()> reload);

    // Sends the notices of the commits so far now (tests; the event loop does it otherwise).
    void flush();

signals:
    // `path`: the absolute path of the database file; `tables`: the tables written, sorted.
    void changed(const QString &path, const QStringList &tables);

public:
    // Records a commit of the file that wrote the tables; the notice follows on the next turn of
    // the event loop. Called by the watch on a connection; safe from any thread.
    void committed(const QString &path, const QSet<QString> &tables);

private:
    StoreChanges() = default;

    QHash<QString, QSet<QString>> m_pending; // guarded by the watch's lock
    bool m_flushQueued = false;
};

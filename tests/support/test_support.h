#pragma once

#include <QString>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

namespace quillora::test {

// A fresh data folder for one test case; removed when the object goes out of scope.
class TempDataDir {
public:
    TempDataDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// The tests' clock: the wall-clock time that has passed less the time the calling thread (the
// app's UI thread, where a test runs) was ready to run but waited for a free core, as the kernel
// counts it. On a quiet machine it runs with the wall clock; on a crowded one it runs as much slower
// as the app gets less of a core, so a budget counted on it measures what the app could do, and a
// figure that says "the thread did not wait for X" stays true on a slow machine. It is started and
// read on one thread. It never runs back: each reading is at least the one before it, also where
// the kernel's wait counter catches up with a wait the wall clock had already passed.
class ProgressClock {
public:
    ProgressClock();
    void restart();
    qint64 elapsedMs() const;
    // How long the calling thread has waited for a core since it started, in ns (0 where the
    // kernel does not tell).
    static qint64 runQueueWaitNs();

private:
    QElapsedTimer m_wall;
    qint64 m_waitAtStartNs = 0;
    // The highest reading so far, in ns.
    mutable qint64 m_lastNs = 0;
};

} // namespace quillora::test

#include "test_support.h"

#include <QFile>

#include <algorithm>

namespace quillora::test {

TempDataDir::TempDataDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/quillora-test-XXXXXX"))
{
}

ProgressClock::ProgressClock()
{
    restart();
}

void ProgressClock::restart()
{
    m_wall.start();
    m_waitAtStartNs = runQueueWaitNs();
    m_lastNs = 0;
}

qint64 ProgressClock::elapsedMs() const
{
    // In ns, so that the two counters are not rounded apart; never below the last reading.
    const qint64 waitedNs = runQueueWaitNs() - m_waitAtStartNs;
    m_lastNs = std::max(m_lastNs, m_wall.nsecsElapsed() - waitedNs);
    return m_lastNs / 1000000;
}

qint64 ProgressClock::runQueueWaitNs()
{
    // "time on a core, time waiting for one (both ns), time slices" of this thread.
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() : 0;
}

} // namespace quillora::test

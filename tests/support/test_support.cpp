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
}

qint64 ProgressClock::elapsedMs() const
{
    const qint64 waitedMs = (runQueueWaitNs() - m_waitAtStartNs) / 1000000;
    return std::max<qint64>(0, m_wall.elapsed() - waitedMs);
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

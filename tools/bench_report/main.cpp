// quillora-bench-report RESULTS.json...: prints every benchmark figure of the given Google Benchmark
// JSON outputs against its baseline and goal. Each file is named after its executable. Exits with 1
// when a benchmark failed or a goal was not met.
#include "bench_report.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

using namespace quillora::bench_report;

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList files = QCoreApplication::arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: quillora-bench-report RESULTS.json...\n");
        return 2;
    }
    QList<Entry> entries;
    for (const QString &path : files) {
        QFile file(path);
        const QByteArray json = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        entries.append(parseResults(json, QFileInfo(path).completeBaseName()));
    }
    const Summary summary = summarize(entries);
    std::fputs(formatReport(entries, summary).toUtf8().constData(), stdout);
    return summary.failed == 0 && summary.goalsMissed == 0 ? 0 : 1;
}

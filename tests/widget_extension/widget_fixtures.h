#pragma once

// Payloads and app-group stores built in code, in the form the app writes them.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QString>

namespace vistrel::test {

inline QJsonObject eventJson(const QString &id, const QString &title, const QString &category,
                             const QDateTime &at, bool done)
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("title"), title},
        {QStringLiteral("category"), category},
        {QStringLiteral("date"), at.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
        {QStringLiteral("dateMs"), at.toMSecsSinceEpoch()},
        {QStringLiteral("subjectId"), QJsonValue::Null},
        {QStringLiteral("important"), false},
        {QStringLiteral("scheduled"), false},
        {QStringLiteral("done"), done},
    };
}

// The full payload shape of the app, with its day objects split from the events.
inline QJsonObject payloadJson(const QJsonArray &events, const QDateTime &generatedAt)
{
    const QDate today = generatedAt.date();
    QJsonArray todayTodo, todayDone, tomorrowTodo, tomorrowDone;
    for (const QJsonValue &v : events) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(v[QStringLiteral("dateMs")].toInteger()).date();
        const bool done = v[QStringLiteral("done")].toBool();
        if (day == today)
            (done ? todayDone : todayTodo).append(v);
        else if (day == today.addDays(1))
            (done ? tomorrowDone : tomorrowTodo).append(v);
    }
    const qint64 start = today.startOfDay().toMSecsSinceEpoch();
    return QJsonObject{
        {QStringLiteral("schemaVersion"), 2},
        {QStringLiteral("generatedAt"), generatedAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
        {QStringLiteral("generatedAtMs"), generatedAt.toMSecsSinceEpoch()},
        {QStringLiteral("timezoneOffsetMinutes"), generatedAt.offsetFromUtc() / 60},
        {QStringLiteral("rangeDays"), 14},
        {QStringLiteral("rangeStartMs"), start},
        {QStringLiteral("rangeEndMs"), start + 14LL * 86400000 - 1},
        {QStringLiteral("counts"), QJsonObject{{QStringLiteral("today"), todayTodo.size() + todayDone.size()},
                                               {QStringLiteral("tomorrow"), tomorrowTodo.size() + tomorrowDone.size()}}},
        {QStringLiteral("events"), events},
        {QStringLiteral("today"), QJsonObject{{QStringLiteral("todo"), todayTodo}, {QStringLiteral("done"), todayDone}}},
        {QStringLiteral("tomorrow"), QJsonObject{{QStringLiteral("todo"), tomorrowTodo}, {QStringLiteral("done"), tomorrowDone}}},
    };
}

inline QByteArray compact(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Writes store.json of the app group under appGroupsRoot with the given raw file content.
inline void writeStoreFile(const QString &appGroupsRoot, const QByteArray &content)
{
    const QString dir = appGroupsRoot + QStringLiteral("/group.com.tolvane.quillora.diary");
    QDir().mkpath(dir);
    QFile file(dir + QStringLiteral("/store.json"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

// Stores payloadText as the widget payload value, the way the app does.
inline void writePayload(const QString &appGroupsRoot, const QByteArray &payloadText)
{
    const QJsonObject store{{QStringLiteral("events_widget_payload_v1"), QString::fromUtf8(payloadText)}};
    writeStoreFile(appGroupsRoot, compact(store));
}

// Where rendered widgets are kept for a person to look at.
inline QString artefactDir()
{
    QString dir = qEnvironmentVariable("VISTREL_ARTEFACT_DIR");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation) + QStringLiteral("/vistrel-artefacts");
    QDir().mkpath(dir);
    return dir;
}

} // namespace vistrel::test

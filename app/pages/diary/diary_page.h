#pragma once

// PLACEHOLDER of the diary tab until the diary is built: it keeps the requests the home page makes
// (the date to open, the reload signal) and opens an empty add-event sheet.

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

// The diary tab's shared values: the date asked for by the home page and the last reload request.
class DiaryPage : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DiaryPageState)
    QML_SINGLETON
    Q_PROPERTY(QDateTime requestedDate READ requestedDate NOTIFY requestedDateChanged)
    Q_PROPERTY(QDateTime reloadStamp READ reloadStamp NOTIFY reloadRequested)
public:
    static DiaryPage *notifier();
    static DiaryPage *create(QQmlEngine *, QJSEngine *);

    // Remembers the date; a shown diary moves its day pager there.
    static void openDate(const QDateTime &date);
    // The day the diary shows: the last opened date, else today at midnight.
    static QDateTime currentSelectedDate();
    // Tells every open diary day page to reload its events.
    static void reloadEvents();

    QDateTime requestedDate() const { return m_requestedDate; }
    QDateTime reloadStamp() const { return m_reloadStamp; }

signals:
    void requestedDateChanged();
    void reloadRequested();

private:
    DiaryPage() = default;
    QDateTime m_requestedDate;
    QDateTime m_reloadStamp;
};

class AddEventPage {
public:
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/diary/AddEventPage.qml");
    // Opens the add-event sheet for the date; true after a save or a delete, false or none otherwise.
    static QCoro::Task<std::optional<bool>> showAsBottomSheet(QPointer<QObject> context, QDateTime date,
        std::optional<QString> initialCategory = std::nullopt);
};

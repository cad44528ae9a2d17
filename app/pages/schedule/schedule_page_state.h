#pragma once

// PLACEHOLDER of the timetable tab's state until the timetable is built: the two operations the
// home page calls, with an empty add-lesson sheet.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class SchedulePageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int refreshCount READ refreshCount NOTIFY refreshed)
public:
    static inline const QString kAddLessonSheetUrl = QStringLiteral("qrc:/Quillora/pages/schedule/AddLessonSheet.qml");

    explicit SchedulePageState(QObject *parent = nullptr);
    ~SchedulePageState() override;

    // The state of the timetable page that is built now; none before the page exists.
    static SchedulePageState *current();

    // Opens the add-lesson sheet of the timetable.
    QCoro::Task<void> addLessonFromExternal();
    // Reloads the page's data.
    Q_INVOKABLE void refreshAfterSync();
    int refreshCount() const { return m_refreshCount; }

signals:
    void refreshed();

private:
    int m_refreshCount = 0;
};

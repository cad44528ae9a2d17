#pragma once

#include "classes/event_diary.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the new-plan start sheet hands on.
struct StudyPlanInitResult {
    QString subjectId;
    QString subjectName;
    QDateTime eventDate;
    QString category;
    QString description;
};

// The start sheet of a new plan: homework or test, the day, the subject and notes.
// StudyPlanInitSheet.qml lays it out; Continue closes it with the values (a map).
class StudyPlanInitSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString category READ category NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
    Q_PROPERTY(QVariantList subjectItems READ subjectItems NOTIFY changed)
    Q_PROPERTY(int subjectIndex READ subjectIndex NOTIFY changed)
    Q_PROPERTY(QString subjectError READ subjectError NOTIFY changed)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY changed)
public:
    static constexpr int kNotesMaxLength = 500;

    explicit StudyPlanInitSheetState(QObject *parent = nullptr);

    QString category() const { return m_category; }
    QColor accentColor() const;
    QDateTime eventDate() const { return m_eventDate; }
    QString dateText() const;
    QVariantList subjectItems() const;
    int subjectIndex() const;
    QString subjectError() const { return m_subjectError; }
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);

    // Reads the clock (the day starts three days from now) and the profile's subjects.
    Q_INVOKABLE void start();
    Q_INVOKABLE void selectCategory(const QString &category);
    Q_INVOKABLE void selectSubject(const QString &value);
    void setEventDate(const QDateTime &date);
    Q_INVOKABLE void pickDate();
    QCoro::Task<void> selectDate();
    // The subject's display name for a key; empty when it names none.
    QString subjectNameOf(const QString &key) const;
    // Validates; on success closes the sheet with the values.
    Q_INVOKABLE void continueToPlan();
    std::optional<StudyPlanInitResult> result() const;

signals:
    void changed();
    void closeRequested(const QVariant &result);

private:
    QString m_category = QStringLiteral("test");
    QDateTime m_eventDate;
    std::optional<QString> m_subjectId;
    QString m_notes;
    QString m_subjectError;
    QList<QVariantMap> m_subjects;
    bool m_closed = false;
};

// The study plans saved in the diary, one card per parent event, with delete and the new-plan
// flow. StudyPlanManagerPage.qml lays it out.
class StudyPlanManagerPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariantList plans READ plans NOTIFY changed)
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/StudyPlanManagerPage.qml");
    static inline const QString kInitSheetUrl = QStringLiteral("qrc:/Quillora/pages/ai/StudyPlanInitSheet.qml");

    explicit StudyPlanManagerPageState(QObject *parent = nullptr);

    // Shows the page over the whole window and completes when it is closed.
    static QCoro::Task<void> show(QPointer<QObject> context);

    bool loading() const { return m_loading; }
    // One card per plan, in key order: "key", "title", "dateText" (empty without a parent),
    // "progressText", "percentText", "fraction", "nextText" (empty when all are done), "overdue".
    QVariantList plans() const;
    const QMap<QString, QList<EventDiary>> &groups() const { return m_groups; }

    // Logs the page view, then loads.
    Q_INVOKABLE void start();
    Q_INVOKABLE void load();
    Q_INVOKABLE void deletePlan(const QString &key);
    Q_INVOKABLE void newPlan();
    Q_INVOKABLE void close();

    QCoro::Task<void> deletePlanOf(QString key);
    QCoro::Task<void> runNewPlanFlow();
    // The steps after the start sheet; public so the flow can be driven with given values.
    QCoro::Task<void> createPlan(StudyPlanInitResult init);

signals:
    void changed();
    void closeRequested(const QVariant &result);

private:
    QMap<QString, QList<EventDiary>> m_groups;
    QMap<QString, EventDiary> m_parents;
    bool m_loading = false;
    bool m_closed = false;
};

#pragma once

#include <QObject>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The school week the diary's review pages show: it switches the app to a database file of its
// own (never the student's) and fills it with homework, a test, reminders and study sessions
// around today, so every language shows real content.
class DiaryReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString emptyDayIso READ emptyDayIso CONSTANT)
public:
    static inline const QString kDbFileName = QStringLiteral("review_diary.db");

    explicit DiaryReviewFixture(QObject *parent = nullptr);

    // A day of the fixture week without events.
    QString emptyDayIso() const;
    // Moves the diary to the empty day.
    Q_INVOKABLE void showEmptyDay();
    // The event the sheet edits for a review kind: none for "new", a homework with a reminder and
    // links for "edit", a planned session with its parent for "study".
    Q_INVOKABLE QVariant eventFor(const QString &kind) const;
    // The day the sheet opens on for that kind, as ISO text.
    Q_INVOKABLE QDateTime dateFor(const QString &kind) const;

private:
    void build();
    QString m_editId;
    QString m_studyId;
};

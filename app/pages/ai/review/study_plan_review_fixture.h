#pragma once

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

// The study plans the review pages show: a database file of its own (never the student's) with a
// science test and its plan under way, an overdue plan whose test was deleted, and a finished
// plan; plus a generated plan for the preview.
class StudyPlanReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    static inline const QString kDbFileName = QStringLiteral("review_plans.db");

    explicit StudyPlanReviewFixture(QObject *parent = nullptr);

    Q_INVOKABLE void openPlans();
    // The day `days` calendar days from today, at 09:00.
    Q_INVOKABLE QDateTime dayFromToday(int days) const;
    // A plan generated for a test ten days from now, ready for the preview page.
    Q_INVOKABLE QVariant previewInput() const;
};

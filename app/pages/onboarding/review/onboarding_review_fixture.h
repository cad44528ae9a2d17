#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class OnboardingFlowPageState;

// Brings a wizard to one of its pages the way a student would get there (default subjects, the
// goal that leads to the page, the trial's outcome), for the review pages of the screenshot tool.
class OnboardingReviewFixture : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit OnboardingReviewFixture(QObject *parent = nullptr);
    // False when the page cannot be reached.
    Q_INVOKABLE bool prepare(OnboardingFlowPageState *flow, const QString &stepKey);
};

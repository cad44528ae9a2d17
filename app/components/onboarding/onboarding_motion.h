#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QJSEngine;
class QQmlEngine;

// Whether the device asks applications to leave out animations. On the desktop the environment
// variable QUILLORA_REDUCED_MOTION ("1" or "true") stands for the system's accessibility switch;
// tests set the value directly. With it on, entrance animations are skipped and every element is
// shown at once.
class OnboardingMotion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedMotion READ reducedMotion CONSTANT)
public:
    static OnboardingMotion *instance();
    static OnboardingMotion *create(QQmlEngine *, QJSEngine *);

    static bool reducedMotion();
    // Replaces the device's answer (tests); none goes back to the device.
    static void setOverride(std::optional<bool> reduced);

private:
    OnboardingMotion() = default;
};

#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What each pose of the mascot shows and how it moves; MascotWidget.qml only binds to it.
class MascotPose : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum MascotState { Idle, Thinking, AiPowered, Writing, Happy, Sad };
    Q_ENUM(MascotState)

    enum Motion { Float, Pulse, Bob, Still };
    Q_ENUM(Motion)

    static constexpr const char *kIdlePicture = "qrc:/Quillora/assets/mascotte.png";

    // A picture of the mascot from the app's assets; empty (the dialog's own mascot) when missing.
    static QString assetPicture(const QString &fileName);

    // The picture of a pose.
    Q_INVOKABLE static QString picture(int state);
    // The picture shown when the pose's picture cannot be loaded; empty when the pose has none.
    Q_INVOKABLE static QString fallback(int state);
    // Idle floats on the widget's own 3 s controller; thinking pulses; writing, happy and sad bob.
    Q_INVOKABLE static int motion(int state);
    // Loop duration in ms of the pulse or bob (one way); the float uses 3000.
    Q_INVOKABLE static int loopDuration(int state);
    // Vertical travel of a bob in logical pixels (offset = amplitude * v).
    Q_INVOKABLE static double amplitude(int state);
    // True when the fallback picture is shown tinted blue-grey (the sad pose).
    Q_INVOKABLE static bool tintedFallback(int state);
};

/*
 * Answers, from an integer pose, which picture to show and how to move it, through separate
 * switches that hold no state. The switches must agree on each pose: Sad, for example, gives Bob,
 * 3000 ms, an amplitude of 5 and a tinted idle picture as fallback. A number outside the enum
 * takes the default branches, so it shows the idle picture and stays still.
 */
#include "components/common/mascot_pose.h"

#include <QFile>

QString MascotPose::picture(int state)
{
    switch (state) {
    case Thinking: return QStringLiteral("qrc:/Quillora/assets/mascotte/thinking.png");
    case AiPowered: return QStringLiteral("qrc:/Quillora/assets/mascotte/gifs/ai_power.webp");
    case Writing: return QStringLiteral("qrc:/Quillora/assets/mascotte/writing.png");
    case Happy: return QStringLiteral("qrc:/Quillora/assets/mascotte/happy.png");
    case Sad: return QStringLiteral("qrc:/Quillora/assets/mascotte/sad.png");
    default: return QString::fromLatin1(kIdlePicture);
    }
}

QString MascotPose::fallback(int state)
{
    switch (state) {
    case AiPowered:
    case Writing:
    case Happy:
    case Sad:
        return QString::fromLatin1(kIdlePicture);
    default:
        return QString();
    }
}

int MascotPose::motion(int state)
{
    switch (state) {
    case Idle: return Float;
    case Thinking: return Pulse;
    case Writing:
    case Happy:
    case Sad: return Bob;
    default: return Still;
    }
}

int MascotPose::loopDuration(int state)
{
    switch (state) {
    case Thinking: return 1000;
    case Writing:
    case Happy: return 2000;
    default: return 3000;
    }
}

double MascotPose::amplitude(int state)
{
    switch (state) {
    case Writing:
    case Happy: return 10;
    case Sad: return 5;
    default: return 0;
    }
}

bool MascotPose::tintedFallback(int state)
{
    return state == Sad;
}

QString MascotPose::assetPicture(const QString &fileName)
{
    // QFile reads resources under ":/", while the returned URL needs "qrc:/", so the prefix is
    // added only after the check.
    const QString path = QStringLiteral(":/Quillora/assets/mascotte/") + fileName;
    return QFile::exists(path) ? QStringLiteral("qrc") + path : QString();
}

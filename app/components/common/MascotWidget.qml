import QtQuick
import Quillora

// The mascot in one of its six poses, each with its own gentle endless motion, in a square box.
Item {
    id: root
    property int mascotState: MascotPose.Idle
    property real size: 170
    width: size
    height: size

    readonly property int motion: MascotPose.motion(mascotState)
    property bool pictureFailed: false
    onMascotStateChanged: pictureFailed = false

    // The widget's own 3 s controller: the idle float from -10 to +10 and back.
    property real idleOffset: -10
    SequentialAnimation on idleOffset {
        loops: Animation.Infinite
        running: true
        NumberAnimation { from: -10; to: 10; duration: 3000; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
        NumberAnimation { from: 10; to: -10; duration: 3000; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1] }
    }

    LoopAnimationBuilder {
        id: loop
        duration: MascotPose.loopDuration(root.mascotState)
    }

    Item {
        id: stage
        width: root.size
        height: root.size
        y: {
            if (root.motion === MascotPose.Float)
                return root.idleOffset
            if (root.motion === MascotPose.Bob)
                return MascotPose.amplitude(root.mascotState) * loop.value
            return 0
        }
        scale: root.motion === MascotPose.Pulse ? 1 + 0.1 * loop.value : 1

        AnimatedImage {
            id: animated
            anchors.fill: parent
            visible: root.mascotState === MascotPose.AiPowered && !root.pictureFailed
            source: visible ? MascotPose.picture(MascotPose.AiPowered) : ""
            fillMode: Image.PreserveAspectFit
            onStatusChanged: {
                if (status === Image.Error) {
                    console.debug("Error loading webp mascot: " + source)
                    root.pictureFailed = true
                }
            }
        }
        Image {
            id: still
            anchors.fill: parent
            visible: root.mascotState !== MascotPose.AiPowered || root.pictureFailed
            fillMode: Image.PreserveAspectFit
            smooth: true
            // Decoded off the UI thread, so a page with a mascot shows its first frame at once.
            asynchronous: true
            source: {
                if (!visible)
                    return ""
                if (root.pictureFailed)
                    return MascotPose.tintedFallback(root.mascotState) ? "" : MascotPose.fallback(root.mascotState)
                return MascotPose.picture(root.mascotState)
            }
            onStatusChanged: {
                if (status === Image.Error && !root.pictureFailed && MascotPose.fallback(root.mascotState) !== "")
                    root.pictureFailed = true
            }
        }
        TintedImage {
            anchors.fill: parent
            visible: root.pictureFailed && MascotPose.tintedFallback(root.mascotState)
            source: visible ? MascotPose.fallback(root.mascotState) : ""
        }
    }
}

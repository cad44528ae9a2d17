import QtQuick
import Quillora

// Two soft colour blobs that drift into place (2 s) and fade in (1 s) behind a page.
Item {
    id: blobs
    property color first: "#FF667EEA"
    property color second: "#FFF9A826"
    property real drift: OnboardingMotion.reducedMotion ? 1 : 0
    property real fade: OnboardingMotion.reducedMotion ? 1 : 0
    NumberAnimation on drift {
        running: !OnboardingMotion.reducedMotion
        to: 1
        duration: 2000
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.075, 0.82, 0.165, 1, 1, 1]
    }
    NumberAnimation on fade { running: !OnboardingMotion.reducedMotion; to: 1; duration: 1000 }

    Rectangle {
        width: blobs.width * 0.8
        height: width
        radius: width / 2
        color: Qt.rgba(blobs.first.r, blobs.first.g, blobs.first.b, 0.10 * blobs.fade)
        x: -width * 0.35 - (1 - blobs.drift) * 60
        y: -height * 0.25 - (1 - blobs.drift) * 60
    }
    Rectangle {
        width: blobs.width * 0.7
        height: width
        radius: width / 2
        color: Qt.rgba(blobs.second.r, blobs.second.g, blobs.second.b, 0.12 * blobs.fade)
        x: blobs.width - width * 0.6 + (1 - blobs.drift) * 60
        y: blobs.height - height * 0.7 + (1 - blobs.drift) * 60
    }
}

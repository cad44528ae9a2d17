import QtQuick
import Quillora

// A large decorative emoji of a trial page that drifts diagonally into place over 1 s (overshoot);
// in place at once with reduced motion. `fromX`/`fromY` is where it starts, relative to its place.
Text {
    id: emoji
    property real restX: 0
    property real restY: 0
    property real fromX: 80
    property real fromY: -80
    property real drift: OnboardingMotion.reducedMotion ? 1 : 0
    x: restX + (1 - drift) * fromX
    y: restY + (1 - drift) * fromY
    textFormat: Text.PlainText
    NumberAnimation on drift {
        running: !OnboardingMotion.reducedMotion
        to: 1
        duration: 1000
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.175, 0.885, 0.32, 1.275, 1, 1]
    }
}

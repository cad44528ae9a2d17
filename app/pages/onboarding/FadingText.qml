import QtQuick
import Quillora

// A text that cross-fades to each new value over 400 ms (out, then in); at once with reduced motion.
Text {
    id: fading
    Behavior on text {
        enabled: !OnboardingMotion.reducedMotion
        SequentialAnimation {
            NumberAnimation { target: fading; property: "opacity"; to: 0; duration: 200; easing.type: Easing.InOutQuad }
            PropertyAction { target: fading; property: "text" }
            NumberAnimation { target: fading; property: "opacity"; to: 1; duration: 200; easing.type: Easing.InOutQuad }
        }
    }
}

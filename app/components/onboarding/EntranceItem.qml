import QtQuick
import Quillora

// Holds one group of a page's content and brings it in when `shown` turns true: it fades in and
// slides up from `slideFraction` of its height (ease-out). With reduced motion it appears at once.
Item {
    id: entrance
    property bool shown: false
    property real slideFraction: 0.08
    property int fadeDuration: 300
    property int slideDuration: 400
    property int fadeEasing: Easing.Linear
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    readonly property bool instant: OnboardingMotion.reducedMotion
    opacity: shown ? 1 : 0
    Behavior on opacity { enabled: !entrance.instant; NumberAnimation { duration: entrance.fadeDuration; easing.type: entrance.fadeEasing } }

    Item {
        id: holder
        width: entrance.width
        height: entrance.height
        y: entrance.shown ? 0 : entrance.height * entrance.slideFraction
        Behavior on y {
            enabled: !entrance.instant
            NumberAnimation {
                duration: entrance.slideDuration
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.215, 0.61, 0.355, 1, 1, 1]
            }
        }
    }
}

import QtQuick

// An endless back-and-forth value: v = ease-in-out(t), t running 0 -> 1 in `duration` and back.
// The duration is read once, when the loop starts, like a controller made with the widget.
Item {
    id: root
    property int duration: 1000
    property real value: 0
    property int privateDuration: 1000

    Component.onCompleted: {
        privateDuration = duration
        loop.start()
    }

    SequentialAnimation {
        id: loop
        loops: Animation.Infinite
        NumberAnimation {
            target: root; property: "value"; from: 0; to: 1; duration: root.privateDuration
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
        NumberAnimation {
            target: root; property: "value"; from: 1; to: 0; duration: root.privateDuration
            easing.type: Easing.BezierSpline; easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        }
    }
}

import QtQuick
import Quillora

// The tutor is working: a sparkle that sways and pulses once every 1.1 s, and a status phrase that
// moves on to the next one every 2.3 s, starting at a random one.
Row {
    id: indicator
    property var phrases: []
    property int index: 0
    spacing: 8

    Text {
        id: sparkle
        anchors.verticalCenter: parent.verticalCenter
        text: "auto_awesome"
        font.family: AppTheme.iconFontFamily
        font.pixelSize: 20
        color: "#FF667EEA"
        property real phase: 0
        rotation: 0.18 * Math.sin(phase * 2 * Math.PI) * 180 / Math.PI
        scale: 0.99 + 0.04 * Math.sin(phase * 2 * Math.PI)
        NumberAnimation on phase {
            from: 0
            to: 1
            duration: 1100
            loops: Animation.Infinite
        }
    }

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: phrase.implicitWidth
        height: phrase.implicitHeight
        clip: false
        Text {
            id: phrase
            text: indicator.phrases.length > 0 ? indicator.phrases[indicator.index % indicator.phrases.length] : ""
            textFormat: Text.PlainText
            font.pixelSize: 14
            color: AppTheme.secondaryText
            opacity: 1
            Behavior on text {
                SequentialAnimation {
                    ParallelAnimation {
                        NumberAnimation { target: phrase; property: "opacity"; to: 0; duration: 110 }
                        NumberAnimation { target: phrase; property: "y"; to: -6; duration: 110 }
                    }
                    PropertyAction {}
                    PropertyAction { target: phrase; property: "y"; value: 6 }
                    ParallelAnimation {
                        NumberAnimation { target: phrase; property: "opacity"; to: 1; duration: 110 }
                        NumberAnimation { target: phrase; property: "y"; to: 0; duration: 110 }
                    }
                }
            }
        }
    }

    Timer {
        interval: 2300
        repeat: true
        running: indicator.visible && indicator.phrases.length > 0
        onTriggered: indicator.index = (indicator.index + 1) % indicator.phrases.length
    }
    Component.onCompleted: {
        if (phrases.length > 0)
            index = Math.floor(Math.random() * phrases.length)
    }
}

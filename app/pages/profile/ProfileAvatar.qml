import QtQuick
import Quillora

// A profile's round avatar: its colour with the first letter of its name.
Rectangle {
    id: avatar
    property string letter: ""
    property real size: 40
    width: size
    height: size
    radius: size / 2
    Text {
        anchors.centerIn: parent
        text: avatar.letter
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: avatar.size * 0.45
        font.bold: true
    }
    // An ARGB number as a colour.
    function toColor(argb) {
        const hex = Math.round(argb).toString(16).toUpperCase()
        return "#" + ("00000000" + hex).slice(-8)
    }
}

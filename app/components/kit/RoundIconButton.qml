import QtQuick
import QtQuick.Controls
import Quillora

// A 40 x 40 round button holding one Material icon; faded when disabled.
AbstractButton {
    id: button
    property string glyph: ""
    property color color: AppTheme.text
    property int iconSize: 24
    implicitWidth: 40
    implicitHeight: 40
    background: Rectangle {
        radius: width / 2
        color: button.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
    }
    contentItem: Text {
        text: button.glyph
        textFormat: Text.PlainText
        font.family: AppTheme.iconFontFamily
        font.pixelSize: button.iconSize
        color: button.color
        opacity: button.enabled ? 1 : 0.3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}

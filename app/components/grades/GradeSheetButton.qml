import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillora

// A bottom-bar button of the grade form: outlined or filled in its accent colour, radius 12, with
// an optional leading icon; while busy it shows a small spinner instead of its label.
AbstractButton {
    id: button
    property bool outlined: false
    property color accent: "#FF2196F3"
    property string label: ""
    property string iconName: ""
    property bool busy: false
    property bool small: false

    implicitHeight: labelRow.implicitHeight + (small ? 26 : 30)
    opacity: enabled || busy ? 1 : 0.5

    background: Rectangle {
        radius: 12
        color: button.outlined ? (button.pressed ? Qt.rgba(button.accent.r, button.accent.g, button.accent.b, 0.08) : "transparent")
                               : (button.pressed ? Qt.darker(button.accent, 1.1) : button.accent)
        border.color: button.outlined ? button.accent : "transparent"
        border.width: button.outlined ? 1.5 : 0
    }
    contentItem: Item {
        implicitHeight: labelRow.implicitHeight
        Row {
            id: labelRow
            anchors.centerIn: parent
            visible: !button.busy
            spacing: 8
            Text {
                visible: button.iconName !== ""
                anchors.verticalCenter: parent.verticalCenter
                text: button.iconName
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: button.small ? 18 : 20
                color: button.outlined ? button.accent : "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.label
                textFormat: Text.PlainText
                font.pixelSize: button.small ? 14 : 15
                font.weight: button.outlined ? Font.DemiBold : Font.Bold
                font.letterSpacing: button.outlined ? 0 : 0.3
                color: button.outlined ? button.accent : "white"
            }
        }
        KitBusyIndicator {
            anchors.centerIn: parent
            visible: button.busy
            running: button.busy
            width: button.small ? 18 : 20
            height: width
            Material.accent: "white"
        }
    }
}

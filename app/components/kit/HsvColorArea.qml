import QtQuick
import QtQuick.Layouts
import Quillora

// A free colour: a saturation (left to right) and value (top to bottom) area for the current hue,
// a hue slider whose thumb is painted in the current colour, and the colour's RGB, HSV and HSL
// values. The area is as high as 80 % of its width and has square corners.
ColumnLayout {
    id: area
    property ColorPickerModel model: ownModel
    spacing: 16
    // The area reads the same in every language.
    LayoutMirroring.enabled: false
    LayoutMirroring.childrenInherit: true

    ColorPickerModel { id: ownModel }

    Item {
        id: field
        objectName: "saturationValueArea"
        Layout.fillWidth: true
        Layout.preferredHeight: width * 0.8
        implicitWidth: 300

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: "white" }
                GradientStop { position: 1; color: Qt.hsva(area.model.hue, 1, 1, 1) }
            }
        }
        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: "transparent" }
                GradientStop { position: 1; color: "black" }
            }
        }
        Rectangle { // thumb
            x: area.model.saturation * field.width - width / 2
            y: (1 - area.model.value) * field.height - height / 2
            width: 20
            height: 20
            radius: 10
            color: area.model.color
            border.width: 3
            border.color: "white"
            Rectangle {
                anchors.fill: parent
                anchors.margins: -1
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.3)
            }
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            function pick(mouse) {
                area.model.setSaturationValue(mouse.x / width, 1 - mouse.y / height)
            }
            onPressed: mouse => pick(mouse)
            onPositionChanged: mouse => pick(mouse)
        }
    }

    Item {
        id: hueBar
        objectName: "hueSlider"
        Layout.fillWidth: true
        Layout.preferredHeight: 28

        // The track is inset by the thumb's radius so the thumb never leaves the bar.
        readonly property real inset: 13
        readonly property real track: width - 2 * inset

        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            x: hueBar.inset
            width: hueBar.track
            height: 14
            radius: 7
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0 / 6; color: "#FFFF0000" }
                GradientStop { position: 1 / 6; color: "#FFFFFF00" }
                GradientStop { position: 2 / 6; color: "#FF00FF00" }
                GradientStop { position: 3 / 6; color: "#FF00FFFF" }
                GradientStop { position: 4 / 6; color: "#FF0000FF" }
                GradientStop { position: 5 / 6; color: "#FFFF00FF" }
                GradientStop { position: 6 / 6; color: "#FFFF0000" }
            }
        }
        Rectangle { // thumb in the current colour
            x: hueBar.inset + area.model.hue * hueBar.track - width / 2
            anchors.verticalCenter: parent.verticalCenter
            width: 26
            height: 26
            radius: 13
            color: area.model.color
            border.width: 3
            border.color: "white"
            Rectangle {
                anchors.fill: parent
                anchors.margins: -1
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.3)
            }
        }
        MouseArea {
            anchors.fill: parent
            preventStealing: true
            function pick(mouse) {
                area.model.hue = Math.max(0, Math.min(0.9999, (mouse.x - hueBar.inset) / hueBar.track))
            }
            onPressed: mouse => pick(mouse)
            onPositionChanged: mouse => pick(mouse)
        }
    }

    GridLayout {
        Layout.fillWidth: true
        columns: 3
        rowSpacing: 2
        columnSpacing: 8
        Repeater {
            model: [["RGB", area.model.rgbText], ["HSV", area.model.hsvText], ["HSL", area.model.hslText]]
            ColumnLayout {
                required property var modelData
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 0
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: modelData[0]
                    textFormat: Text.PlainText
                    font: AppTypography.labelSmall
                    color: AppTheme.secondaryText
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: modelData[1]
                    textFormat: Text.PlainText
                    font: AppTypography.bodySmall
                    color: AppTheme.text
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quillora

// A labelled rating of 1 to 5: the label with a required mark, the text of the current value
// below it and five stars to the right; tapping star k sets the value to k.
RowLayout {
    id: row
    property string label: ""
    property string valueText: ""
    property int value: 5
    property color tint: "#FF667EEA"
    signal rated(int value)
    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Text {
            Layout.fillWidth: true
            text: row.label + " *"
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "#FF2C3E50"
            wrapMode: Text.WordWrap
        }
        Text {
            Layout.fillWidth: true
            text: row.valueText
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: "#FF7F8C8D"
            wrapMode: Text.WordWrap
        }
    }
    Row {
        spacing: 2
        LayoutMirroring.enabled: false
        Repeater {
            model: 5
            Text {
                required property int index
                objectName: "star" + (index + 1)
                text: index < row.value ? "star" : "star_border"
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 28
                color: index < row.value ? row.tint : "#FFB0BEC5"
                Behavior on color { enabled: !OnboardingMotion.reducedMotion; ColorAnimation { duration: 150 } }
                TapHandler { onTapped: row.rated(parent.index + 1) }
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The time picker as a bottom sheet's content: an optional help text, the hour and minute wheels
// and Cancel / OK. OK closes the sheet with the time as "HH:mm".
Item {
    id: root
    property string initial: ""
    property string minimum: ""
    property string maximum: ""
    property string helpText: ""
    property color accent: AppTheme.primary

    implicitHeight: column.implicitHeight + 16

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        anchors.topMargin: 0
        spacing: 12

        Text {
            visible: root.helpText.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 8
            text: root.helpText
            textFormat: Text.PlainText
            font: AppTypography.labelMedium
            color: AppTheme.secondaryText
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "selectedTitle"
            Layout.fillWidth: true
            Layout.leftMargin: 8
            text: picker.model.displayText
            textFormat: Text.PlainText
            font: AppTypography.headlineSmall
            color: AppTheme.text
        }
        TimePicker {
            id: picker
            Layout.fillWidth: true
            Layout.preferredHeight: 200
            minimumTime: root.minimum
            maximumTime: root.maximum
            initialTime: root.initial
            accent: root.accent
        }
        PickerButtonRow {
            Layout.fillWidth: true
            accent: root.accent
            onCancelled: Sheet.close()
            onConfirmed: Sheet.close(picker.model.text)
        }
    }
}

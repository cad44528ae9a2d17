import QtQuick
import QtQuick.Layouts
import Quillora

// PLACEHOLDER content of an add sheet whose form is not built yet: the mascot, a title and a close
// button. It closes with no value, so callers treat it as dismissed.
Item {
    id: sheet
    property string title: ""
    implicitHeight: column.implicitHeight + 48

    ColumnLayout {
        id: column
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 24
        spacing: 16

        MascotWidget {
            Layout.alignment: Qt.AlignHCenter
            size: 110
            mascotState: MascotPose.Writing
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: sheet.title
            textFormat: Text.PlainText
            font: AppTypography.titleLarge
            color: AppTheme.text
        }
        PrimaryButton {
            Layout.fillWidth: true
            text: L10n.commonClose
            onClicked: Sheet.close()
        }
    }
}

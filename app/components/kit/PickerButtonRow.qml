import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The closing row of the picker sheets: a flat Cancel and a filled, pill-shaped OK in the accent
// colour, both at the trailing edge.
RowLayout {
    id: row
    property color accent: AppTheme.primary
    property string confirmText: L10n.ok
    signal cancelled()
    signal confirmed()
    spacing: 8

    Item { Layout.fillWidth: true }

    AbstractButton {
        id: cancelButton
        objectName: "cancelButton"
        text: L10n.cancel
        implicitHeight: 44
        implicitWidth: cancelLabel.implicitWidth + 32
        onClicked: row.cancelled()
        background: Rectangle {
            radius: height / 2
            color: cancelButton.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
        }
        contentItem: Text {
            id: cancelLabel
            text: cancelButton.text
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.DemiBold
            color: "#FF666666"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }

    AbstractButton {
        id: okButton
        objectName: "okButton"
        text: row.confirmText
        implicitHeight: 44
        implicitWidth: Math.max(88, okLabel.implicitWidth + 48)
        onClicked: row.confirmed()
        background: Rectangle {
            radius: height / 2
            color: okButton.pressed ? Qt.darker(row.accent, 1.15) : row.accent
        }
        contentItem: Text {
            id: okLabel
            text: okButton.text
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}

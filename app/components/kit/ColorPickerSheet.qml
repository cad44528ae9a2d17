import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The colour picker as a bottom sheet's content: an optional title, a preview, the preset grid, the
// free hue / saturation / value area and Cancel / OK. OK closes the sheet with the colour as an
// opaque ARGB number.
Item {
    id: root
    property double initial: 0xFF2196F3
    property string title: ""
    property string confirmText: L10n.ok

    implicitHeight: column.implicitHeight + 16

    ColorPickerModel {
        id: colour
        argb: root.initial
    }

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            x: 16
            width: parent.width - 32
            spacing: 16

            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Rectangle {
                    objectName: "preview"
                    implicitWidth: 40
                    implicitHeight: 40
                    radius: 20
                    color: colour.color
                }
                Text {
                    Layout.fillWidth: true
                    visible: root.title.length > 0
                    text: root.title
                    textFormat: Text.PlainText
                    font: AppTypography.titleLarge
                    color: AppTheme.text
                    elide: Text.ElideRight
                }
            }
            ColorPaletteGrid {
                Layout.fillWidth: true
                model: colour
            }
            HsvColorArea {
                Layout.fillWidth: true
                Layout.maximumWidth: 300
                Layout.alignment: Qt.AlignHCenter
                model: colour
            }
            PickerButtonRow {
                Layout.fillWidth: true
                accent: colour.color
                confirmText: root.confirmText
                onCancelled: Sheet.close()
                onConfirmed: Sheet.close(colour.argb)
            }
        }
    }
}

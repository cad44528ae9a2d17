import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// Where a new attachment comes from: a tap closes the sheet with "camera", "gallery" or "files".
Item {
    id: sheet
    // Sheets live in the window's overlay, outside the page's mirroring.
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    implicitHeight: tiles.implicitHeight + 16

    Column {
        id: tiles
        y: 8
        width: parent.width
        Repeater {
            model: [
                { value: "camera", glyph: "photo_camera", label: L10n.attachmentsFromCamera },
                { value: "gallery", glyph: "photo_library", label: L10n.attachmentsFromGallery },
                { value: "files", glyph: "folder_open", label: L10n.attachmentsFromFiles }
            ]
            delegate: AbstractButton {
                id: tile
                required property var modelData
                objectName: "source_" + modelData.value
                width: tiles.width
                implicitHeight: 56
                onClicked: Sheet.close(modelData.value)
                background: Rectangle { color: tile.down ? "#FFF5F5F5" : "transparent" }
                contentItem: Item {}
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 16
                    Text {
                        text: tile.modelData.glyph
                        textFormat: Text.PlainText
                        font.family: AppTheme.iconFontFamily
                        font.pixelSize: 24
                        color: "#FF616161"
                    }
                    Text {
                        Layout.fillWidth: true
                        text: tile.modelData.label
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft
                        font.pixelSize: 16
                        color: AppTheme.text
                    }
                }
            }
        }
    }
}

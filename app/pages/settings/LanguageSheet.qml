import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The language choice: one radio row per language, sorted by name. A row closes the sheet with
// its code, the close button without a result.
Item {
    id: sheet
    // "code", "name" and "selected" per language.
    property var rows: []
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    implicitHeight: header.implicitHeight + list.contentHeight + 24

    RowLayout {
        id: header
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 8
        Text {
            Layout.fillWidth: true
            text: L10n.settingsLanguageSheetTitle
            font.pixelSize: 18
            font.bold: true
            color: AppTheme.text
        }
        RoundIconButton {
            glyph: "close"
            onClicked: Sheet.close()
        }
    }
    ListView {
        id: list
        anchors.top: header.bottom
        anchors.topMargin: 8
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        model: sheet.rows
        delegate: RadioDelegate {
            required property var modelData
            objectName: "language_" + modelData.code
            width: list.width
            text: modelData.name
            checked: modelData.selected === true
            Material.accent: "#FF00ACC1"
            onClicked: Sheet.close(modelData.code)
        }
    }
}

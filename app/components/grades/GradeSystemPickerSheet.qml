import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// All thirteen grading scales; a tap closes the sheet with the scale's code, the close button
// without a result.
Item {
    id: sheet
    // "system", "name", "detail" and "selected" per scale.
    property var rows: []
    // Sheets live in the window's overlay, outside the page's mirroring.
    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    // As high as its rows, at most three quarters of the window: the list scrolls beyond (a stroke
    // on it scrolls it; one on the header pulls the sheet down).
    implicitHeight: Math.min(header.implicitHeight + list.contentHeight + 24,
                             Window.height > 0 ? Window.height * 0.75 : Number.POSITIVE_INFINITY)

    RowLayout {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        Text {
            Layout.fillWidth: true
            text: L10n.onboardingGradeSystemTitle
            font.pixelSize: 18
            color: Qt.rgba(0, 0, 0, 0.87)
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
        delegate: AbstractButton {
            id: row
            required property var modelData
            width: list.width
            implicitHeight: rowLayout.implicitHeight + 20
            onClicked: Sheet.close(modelData.system)
            background: Rectangle { color: row.down ? "#FFF5F5F5" : "transparent" }
            contentItem: Item {}
            RowLayout {
                id: rowLayout
                anchors.verticalCenter: parent.verticalCenter
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: row.modelData.name; font.pixelSize: 16; color: AppTheme.text; elide: Text.ElideRight }
                    Text { Layout.fillWidth: true; textFormat: Text.PlainText; text: row.modelData.detail; font.pixelSize: 13; color: "#FF757575"; elide: Text.ElideRight }
                }
                Text {
                    visible: row.modelData.selected === true
                    text: "check"
                    font.family: AppTheme.iconFontFamily
                    font.pixelSize: 22
                    color: "#FF667EEA"
                }
            }
        }
    }
}

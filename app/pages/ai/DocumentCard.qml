import QtQuick
import QtQuick.Layouts
import Quillora

// A white card with an optional icon and heading over its content.
Rectangle {
    id: card
    property string heading: ""
    property string icon: ""
    property color accent: "#667EEA"
    default property alias content: inner.data
    implicitHeight: column.implicitHeight + 32
    radius: 16
    color: AppTheme.surface
    border.color: AppTheme.cardBorder
    border.width: 1

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: card.width - 32
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            visible: card.heading !== ""
            spacing: 8
            Text {
                visible: card.icon !== ""
                text: card.icon
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 22
                color: card.accent
            }
            Text {
                Layout.fillWidth: true
                text: card.heading
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: AppTypography.titleMedium
                color: card.accent
            }
        }
        ColumnLayout {
            id: inner
            Layout.fillWidth: true
            spacing: 8
        }
    }
}

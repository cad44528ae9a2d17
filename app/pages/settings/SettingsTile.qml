import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// One entry of the settings and profile pages: a white card with a gradient icon box in the
// entry's colour, a title, a subtitle and a chevron (or a given trailing item). The whole card
// is tappable.
AbstractButton {
    id: tile
    property string glyph: ""
    property color tone: "#FF607D8B"
    property string title: ""
    property string subtitle: ""
    // Replaces the chevron when set.
    property Component trailing: null
    implicitHeight: Math.max(80, row.implicitHeight + 32)
    Layout.fillWidth: true

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 4
            anchors.bottomMargin: -4
            radius: 16
            color: Qt.rgba(0, 0, 0, 0.05)
        }
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: tile.down ? "#FFF7F7F7" : "white"
        }
    }
    contentItem: Item {}

    RowLayout {
        id: row
        x: 16
        width: tile.width - 32
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Rectangle {
            Layout.preferredWidth: 48
            Layout.preferredHeight: 48
            radius: 12
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: tile.tone }
                GradientStop { position: 1; color: Qt.rgba(tile.tone.r, tile.tone.g, tile.tone.b, 0.7) }
            }
            Text {
                anchors.centerIn: parent
                text: tile.glyph
                textFormat: Text.PlainText
                font.family: AppTheme.iconFontFamily
                font.pixelSize: 24
                color: "white"
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                Layout.fillWidth: true
                text: tile.title
                textFormat: Text.PlainText
                font.pixelSize: 16
                font.weight: Font.DemiBold
                color: AppTheme.text
                wrapMode: Text.WordWrap
            }
            Text {
                Layout.fillWidth: true
                visible: tile.subtitle !== ""
                text: tile.subtitle
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: "#FF757575"
                wrapMode: Text.WordWrap
            }
        }
        Loader {
            sourceComponent: tile.trailing !== null ? tile.trailing : chevron
        }
    }
    Component {
        id: chevron
        Text {
            text: tile.mirrored ? "chevron_left" : "chevron_right"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 24
            color: "#FFBDBDBD"
        }
    }
}

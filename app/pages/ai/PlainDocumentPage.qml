import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// A generated document without a viewer of its own: its title in the bar and its text in a card.
Item {
    id: page
    implicitHeight: 100000
    property string title: ""
    property string text: ""

    LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    Rectangle {
        anchors.fill: parent
        color: "#FFFAF9F6"
    }
    PaperTextureOverlay {
        anchors.fill: parent
        textureOpacity: 0.1
        ColumnLayout {
            anchors.fill: parent
            spacing: 0
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 8
                spacing: 8
                RoundIconButton {
                    glyph: page.LayoutMirroring.enabled ? "arrow_forward" : "arrow_back"
                    onClicked: Sheet.close()
                }
                Text {
                    Layout.fillWidth: true
                    text: page.title
                    textFormat: Text.PlainText
                    font.pixelSize: 20
                    font.bold: true
                    color: Qt.rgba(0, 0, 0, 0.87)
                    elide: Text.ElideRight
                }
            }
            Flickable {
                id: pageFlick
                PlaceKeeper { flickable: pageFlick }
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: card.height + 32
                clip: true
                Rectangle {
                    id: card
                    x: 16
                    y: 16
                    width: parent.width - 32
                    height: body.implicitHeight + 40
                    radius: 12
                    color: "white"
                    border.color: AppTheme.cardBorder
                    Text {
                        id: body
                        x: 20
                        y: 20
                        width: parent.width - 40
                        text: page.text
                        font.pixelSize: 16
                        lineHeight: 1.6
                        wrapMode: Text.Wrap
                        color: AppTheme.text
                        textFormat: Text.PlainText
                    }
                }
            }
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quillora

// The flashcards of one mind-map concept in a bottom sheet: the concept as title, a close button,
// and one card per flashcard that turns over on a tap.
Item {
    id: sheet
    property string title: ""
    property var flashcards: []
    // The sheet draws the handle; the body is its margins and the column (the cards whole).
    implicitHeight: Math.min(620, column.implicitHeight + 32)

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: sheet.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: AppTypography.titleLarge
                color: AppTheme.text
            }
            RoundIconButton {
                objectName: "closeButton"
                glyph: "close"
                onClicked: Sheet.close()
            }
        }
        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: contentHeight
            clip: true
            spacing: 12
            model: sheet.flashcards
            delegate: Item {
                id: entry
                required property var modelData
                property real flip: 0
                width: ListView.view.width
                height: 200
                Behavior on flip { NumberAnimation { duration: 500; easing.type: Easing.InOutCubic } }
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: entry.flip < 0.5 ? "#FEFEFE" : "#FFF9C4"
                    border.color: entry.flip < 0.5 ? "#BDBDBD" : "#FBC02D"
                    border.width: 1.5
                    transform: Matrix4x4 {
                        matrix: CardFlip.matrix(entry.flip * Math.PI + (entry.flip >= 0.5 ? Math.PI : 0), entry.width, entry.height)
                    }
                    Text {
                        x: 16
                        y: 12
                        text: entry.flip < 0.5 ? L10n.mindMapQuestion : L10n.mindMapAnswer
                        font.pixelSize: 12
                        font.weight: Font.Bold
                        color: entry.flip < 0.5 ? "#757575" : "#F57F17"
                    }
                    MathEquation {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.margins: 16
                        text: entry.flip < 0.5 ? entry.modelData.question : entry.modelData.answer
                        font.pixelSize: 16
                        horizontalAlignment: Text.AlignHCenter
                    }
                }
                TapHandler { onTapped: entry.flip = entry.flip < 0.5 ? 1 : 0 }
            }
        }
    }
}

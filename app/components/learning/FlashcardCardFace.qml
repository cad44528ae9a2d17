import QtQuick
import Quillora

// One side of a flashcard as a ruled index card: white with a grey border for the question, light
// yellow with an amber border for the answer, a slanted side label, faint ruled lines and a red
// margin line. Text with formulas is math text; other text is Markdown.
Rectangle {
    id: face
    property string text: ""
    property bool isAnswer: false

    readonly property string cardText: MathText.cardText(face.text)
    readonly property bool usesMath: MathText.cardUsesMath(cardText)

    implicitWidth: 320
    implicitHeight: 420
    radius: 16
    color: isAnswer ? "#FFF9C4" : "#FEFEFE"
    border.color: isAnswer ? "#FBC02D" : "#BDBDBD"
    border.width: 2
    clip: true

    Repeater {
        model: Math.max(0, Math.floor((face.height - 60) / 30) + 1)
        Rectangle {
            required property int index
            x: 0
            y: 60 + index * 30
            width: face.width
            height: 1
            color: "#1E88E5"
            opacity: 0.15
        }
    }
    Rectangle {
        x: LayoutMirroring.enabled ? face.width - 31 : 30
        width: 1
        height: face.height
        color: "#E53935"
        opacity: 0.3
    }

    Text {
        objectName: "sideLabel"
        x: 40
        y: 18
        rotation: -4
        text: face.isAnswer ? L10n.flashcardsAnswerLabel : L10n.mindMapQuestion
        font.family: AppTypography.handwrittenFamily(text)
        font.pixelSize: 16
        font.weight: Font.Bold
        color: face.isAnswer ? "#F57F17" : "#757575"
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        anchors.topMargin: 60
        anchors.leftMargin: 44
        anchors.rightMargin: 20
        anchors.bottomMargin: 16
        contentHeight: content.height
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: content
            width: scroller.width
            height: Math.max(scroller.height, body.height)
            Loader {
                id: body
                width: parent.width
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: face.usesMath ? mathBody : markdownBody
            }
        }
    }

    Component {
        id: mathBody
        MathEquation {
            objectName: "cardMath"
            text: face.cardText
            font.family: AppTypography.bodyLarge.family
            font.pixelSize: 22
            lineHeight: 1.6
            horizontalAlignment: Text.AlignHCenter
        }
    }
    Component {
        id: markdownBody
        MarkdownView {
            objectName: "cardText"
            markdown: face.cardText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 22
            lineHeight: 1.3
            color: AppTheme.text
        }
    }
}

import QtQuick
import QtQuick.Layouts
import Quillora

// A step's handwritten title (dark #2C3E50) with its doodle, and the subtitle under it.
ColumnLayout {
    id: header
    property string title: ""
    property string subtitle: ""
    property int doodleType: DoodlePainter.Underline
    property color doodleColor: "#FF667EEA"
    property real titleSize: 32
    property int alignment: Qt.AlignHCenter
    spacing: 8

    Item {
        Layout.fillWidth: true
        implicitHeight: titleText.contentHeight + (header.doodleType === DoodlePainter.Underline ? 10 : 4)

        // Drawn around the text as it is laid out (wrapped lines included), under the letters.
        DoodlePainter {
            readonly property real padding: 6
            width: Math.min(parent.width, titleText.contentWidth + 2 * padding)
            height: parent.height
            x: header.alignment === Qt.AlignHCenter ? (parent.width - width) / 2
                : (titleText.effectiveHorizontalAlignment === Text.AlignRight ? parent.width - width : 0)
            type: header.doodleType
            color: header.doodleColor
            strokeWidth: header.doodleType === DoodlePainter.Highlight ? 12 : 3
        }
        Text {
            id: titleText
            objectName: "stepTitle"
            width: parent.width
            horizontalAlignment: header.alignment === Qt.AlignHCenter ? Text.AlignHCenter : Text.AlignLeft
            wrapMode: Text.WordWrap
            text: header.title
            textFormat: Text.PlainText
            font.family: AppTypography.handwrittenFamily(text)
            font.weight: Font.Bold
            font.pixelSize: header.titleSize
            lineHeight: 0.95
            color: "#FF2C3E50"
        }
    }
    // As the title: the box takes the height of the lines as they wrap at its width, so the
    // layout around it (a mascot beside it, a field under it) makes room for every line.
    Item {
        Layout.fillWidth: true
        visible: header.subtitle !== ""
        implicitHeight: subtitleText.contentHeight
        Text {
            id: subtitleText
            objectName: "stepSubtitle"
            width: parent.width
            horizontalAlignment: header.alignment === Qt.AlignHCenter ? Text.AlignHCenter : Text.AlignLeft
            wrapMode: Text.WordWrap
            text: header.subtitle
            textFormat: Text.PlainText
            font.pixelSize: 16
            color: "#FF5D6D7E"
        }
    }
}

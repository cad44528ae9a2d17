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

    DoodleWrapper {
        Layout.alignment: header.alignment
        Layout.maximumWidth: header.width
        doodleType: header.doodleType
        color: header.doodleColor
        strokeWidth: header.doodleType === DoodlePainter.Highlight ? 12 : 3
        leftPadding: 6
        rightPadding: 6
        bottomPadding: header.doodleType === DoodlePainter.Underline ? 8 : 0
        Text {
            width: Math.min(implicitWidth, header.width - 12)
            horizontalAlignment: header.alignment === Qt.AlignHCenter ? Text.AlignHCenter : Text.AlignLeft
            wrapMode: Text.WordWrap
            text: header.title
            font.family: AppTypography.handwritten.family
            font.weight: Font.Bold
            font.pixelSize: header.titleSize
            lineHeight: 0.95
            color: "#FF2C3E50"
        }
    }
    Text {
        Layout.fillWidth: true
        visible: header.subtitle !== ""
        horizontalAlignment: header.alignment === Qt.AlignHCenter ? Text.AlignHCenter : Text.AlignLeft
        wrapMode: Text.WordWrap
        text: header.subtitle
        font.pixelSize: 16
        color: "#FF5D6D7E"
    }
}

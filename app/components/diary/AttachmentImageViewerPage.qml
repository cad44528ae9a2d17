import QtQuick
import QtQuick.Layouts
import Quillora

// An image attachment full screen: black, a translucent bar with the close button and the title,
// the picture fitted to the screen, pinch to zoom from 1x to 5x and drag to pan. An
// unreadable file shows the broken-image icon.
Rectangle {
    id: viewer
    property string file: ""
    property string title: ""
    color: "black"

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: width * picture.scale
        contentHeight: height * picture.scale
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: picture.scale > 1

        AttachmentImage {
            id: picture
            objectName: "attachmentImage"
            width: flick.width
            height: flick.height
            transformOrigin: Item.TopLeft
            path: viewer.file
            visible: status === AttachmentImage.Ready
        }
    }
    PinchHandler {
        target: picture
        minimumScale: 1
        maximumScale: 5
        minimumRotation: 0
        maximumRotation: 0
    }
    Text {
        visible: picture.status === AttachmentImage.Error
        anchors.centerIn: parent
        padding: 32
        text: "broken_image"
        font.family: AppTheme.iconFontFamily
        font.pixelSize: 56
        color: "#8AFFFFFF"
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        height: 56
        color: "#99000000"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 8
            RoundIconButton {
                objectName: "closeButton"
                glyph: "close"
                color: "white"
                onClicked: Sheet.close()
            }
            Text {
                Layout.fillWidth: true
                text: viewer.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 15
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }
}

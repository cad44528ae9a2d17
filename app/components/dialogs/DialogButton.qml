import QtQuick
import QtQuick.Controls

// A flat button of a dialog's bottom strip with the ripple clipped to the card's corner.
AbstractButton {
    id: button
    property color labelColor: "#FF666666"
    property int labelWeight: Font.DemiBold
    property bool roundLeft: false
    property bool roundRight: false
    implicitHeight: label.implicitHeight + 32
    leftPadding: 12
    rightPadding: 12

    background: Rectangle {
        color: button.pressed ? Qt.rgba(0, 0, 0, 0.06) : "transparent"
        radius: (button.roundLeft || button.roundRight) ? 28 : 0
        Rectangle { // square off the corners that do not touch the card's edge
            anchors.top: parent.top
            width: parent.width
            height: parent.height / 2
            color: parent.color
        }
        Rectangle {
            visible: !button.roundLeft
            anchors.left: parent.left
            width: parent.width / 2
            height: parent.height
            color: parent.color
        }
        Rectangle {
            visible: !button.roundRight
            anchors.right: parent.right
            width: parent.width / 2
            height: parent.height
            color: parent.color
        }
    }
    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: 17
        font.letterSpacing: -0.2
        font.weight: button.labelWeight
        color: button.labelColor
        // A long label (Japanese, German) takes a second line rather than being cut.
        wrapMode: Text.Wrap
    }
}

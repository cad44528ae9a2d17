import QtQuick
import QtQuick.Controls
import Quillora

// The full-width filled button of the onboarding-style pages: #667EEA with white text.
AbstractButton {
    id: button
    property color fill: "#FF667EEA"
    implicitHeight: Math.max(52, label.implicitHeight + 28)
    implicitWidth: label.implicitWidth + 48

    background: Rectangle {
        radius: 16
        color: button.down ? Qt.darker(button.fill, 1.1) : button.fill
    }
    contentItem: Text {
        id: label
        text: button.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.WordWrap
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: "#FFFFFFFF"
    }
}

import QtQuick
import QtQuick.Controls
import Quillora

// The AI-tutor folder beside an event card: filled violet when the event has tutor documents,
// otherwise a dashed outline that breathes gently.
Item {
    id: button
    objectName: "tutorFolder"
    property bool hasDocuments: false
    signal tapped()

    implicitWidth: 52
    implicitHeight: 52
    ToolTip.text: L10n.tutorAiTitle
    ToolTip.visible: tutorHover.hovered
    HoverHandler { id: tutorHover }

    Item {
        id: body
        anchors.fill: parent
        scale: 1

        SequentialAnimation on scale {
            running: !button.hasDocuments && button.visible && button.enabled
            loops: Animation.Infinite
            NumberAnimation { from: 0.95; to: 1.02; duration: 2000; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 1.02; to: 0.95; duration: 2000; easing.type: Easing.InOutCubic }
        }

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: button.hasDocuments ? "#FF8B5CF6" : Qt.rgba(1, 1, 1, 0.95)
            Behavior on color { ColorAnimation { duration: 200 } }
        }
        DashedBorder {
            visible: !button.hasDocuments
            anchors.fill: parent
            color: Qt.rgba(0x8B / 255, 0x5C / 255, 0xF6 / 255, 0.55)
            strokeWidth: 2
            dashWidth: 5
            dashSpace: 3
            radius: 14
        }
        Text {
            anchors.centerIn: parent
            text: "folder"
            opacity: button.hasDocuments ? 1 : 0.55
            font.family: AppTheme.iconFontFamily
            font.pixelSize: button.hasDocuments ? 30 : 27
            color: button.hasDocuments ? "white" : "#FF8B5CF6"
        }
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 1
            anchors.bottom: parent.bottom
            text: "auto_awesome"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 15
            color: button.hasDocuments ? "white" : "#FFC084FC"
        }
    }
    TapHandler { onTapped: button.tapped() }
}

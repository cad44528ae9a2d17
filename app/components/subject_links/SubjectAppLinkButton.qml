import QtQuick
import QtQuick.Controls
import Quillora

// A compact link icon beside a subject's name that opens the subject's companion app in the store.
// Takes no space when the subject has no companion app.
Item {
    id: button
    property string stableId: ""
    property string subjectName: ""
    property color iconColor: "#FF2196F3"
    property string origin: ""
    property real iconSize: 14

    readonly property int padding: link.buttonPadding(iconSize)
    readonly property bool available: link.available
    visible: available
    implicitWidth: available ? iconSize + 2 * padding : 0
    implicitHeight: available ? iconSize + 2 * padding : 0

    SubjectAppLinkModel {
        id: link
        stableId: button.stableId
        subjectName: button.subjectName
    }

    Accessible.role: Accessible.Link
    Accessible.name: link.tooltip
    Accessible.onPressAction: link.open(button.origin)

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: tap.pressed ? Qt.rgba(0, 0, 0, 0.08) : "transparent"
    }
    Text {
        anchors.centerIn: parent
        text: "open_in_new"
        font.family: AppTheme.iconFontFamily
        font.pixelSize: button.iconSize
        color: Qt.rgba(button.iconColor.r, button.iconColor.g, button.iconColor.b, 0.85)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        onClicked: link.open(button.origin)
    }
    ToolTip.visible: tap.containsMouse || tap.pressed
    ToolTip.delay: 500
    ToolTip.text: link.tooltip
}

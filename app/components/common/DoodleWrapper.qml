import QtQuick
import Quillora

// A hand-drawn mark over its (padded) content.
Item {
    id: root
    property int doodleType: DoodlePainter.Circle
    property color color: "#FF3B82F6"
    property real strokeWidth: 2
    property real leftPadding: 0
    property real topPadding: 0
    property real rightPadding: 0
    property real bottomPadding: 0
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width + leftPadding + rightPadding
    implicitHeight: holder.childrenRect.height + topPadding + bottomPadding

    Item {
        id: holder
        x: root.leftPadding
        y: root.topPadding
        width: root.width - root.leftPadding - root.rightPadding
        height: root.height - root.topPadding - root.bottomPadding
    }
    DoodlePainter {
        anchors.fill: parent
        type: root.doodleType
        color: root.color
        strokeWidth: root.strokeWidth
    }
}

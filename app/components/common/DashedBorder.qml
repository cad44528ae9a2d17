import QtQuick
import Quillora

// A dashed rounded outline drawn over its content; the box is the content's box.
Item {
    id: root
    property color color: "#FF94A3B8"
    property real strokeWidth: 1.5
    property real dashWidth: 6
    property real dashSpace: 3
    property real radius: 12
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        anchors.fill: parent
    }
    DashedBorderPainter {
        anchors.fill: parent
        color: root.color
        strokeWidth: root.strokeWidth
        dashWidth: root.dashWidth
        dashSpace: root.dashSpace
        radius: root.radius
    }
}

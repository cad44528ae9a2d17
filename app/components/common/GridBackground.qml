import QtQuick
import Quillora

// The faint dark squared-paper grid laid behind every screen.
Item {
    id: root
    property real gridOpacity: 0.05
    property real spacing: 20
    property color color: "#FF1E293B"
    default property alias content: holder.data
    clip: true

    GridPainter {
        anchors.fill: parent
        spacing: root.spacing
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, root.color.a * root.gridOpacity)
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillora

// Wraps a ListView or Flickable (its child, or `flickable`): pulling the list down past its top
// shows a round indicator whose arrow turns with the pull; letting go past `threshold` sets
// `refreshing` and emits refreshRequested. The spinner turns until the owner sets `refreshing` back
// to false. The list keeps the place the student scrolled it to through resizes (PlaceKeeper).
Item {
    id: root

    default property alias content: holder.data
    property Flickable flickable: null
    property bool refreshing: false
    property real threshold: 80
    property color color: AppTheme.primary

    signal refreshRequested()

    property Flickable found: null
    readonly property Flickable target: flickable ? flickable : found
    // How far the list is pulled below its top.
    readonly property real pull: target ? Math.max(0, -target.verticalOvershoot) : 0
    readonly property bool armed: pull >= threshold

    function findFlickable() {
        for (let i = 0; i < holder.children.length; ++i) {
            const child = holder.children[i]
            if (child && "verticalOvershoot" in child)
                return child
        }
        return null
    }

    PlaceKeeper {
        flickable: root.target
    }

    Item {
        id: holder
        anchors.fill: parent
        onChildrenChanged: root.found = root.findFlickable()
    }

    Connections {
        target: root.target
        function onDraggingChanged() {
            if (!root.target.dragging && root.armed && !root.refreshing) {
                root.refreshing = true
                root.refreshRequested()
            }
        }
    }

    Rectangle {
        id: indicator
        objectName: "refreshIndicator"
        readonly property real shownAt: 16
        anchors.horizontalCenter: parent.horizontalCenter
        width: 40
        height: 40
        radius: 20
        color: AppTheme.surface
        border.width: 1
        border.color: AppTheme.cardBorder
        visible: root.refreshing || root.pull > 0
        y: root.refreshing ? shownAt : Math.min(root.pull, root.threshold) / root.threshold * (shownAt + height) - height
        opacity: root.refreshing ? 1 : Math.min(1, root.pull / root.threshold)
        Behavior on y {
            enabled: root.refreshing
            NumberAnimation { duration: 150 }
        }

        Text {
            anchors.centerIn: parent
            visible: !root.refreshing
            text: "refresh"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 24
            color: root.armed ? root.color : AppTheme.secondaryText
            rotation: Math.min(root.pull, root.threshold) / root.threshold * 270
        }
        KitBusyIndicator {
            anchors.centerIn: parent
            visible: root.refreshing
            running: root.refreshing
            implicitWidth: 28
            implicitHeight: 28
            padding: 0
            Material.accent: root.color
        }
    }
}

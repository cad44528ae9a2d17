import QtQuick
import Quillora

// A row that slides towards its leading edge when swiped from the trailing edge (right to left,
// mirrored in right-to-left layouts) and shows a red delete action behind it. Let go past
// `threshold` of its width (or flung fast) it slides out and emits deleteRequested; short of that
// it snaps back. After deleteRequested the owner removes the row, or calls reset() to bring it back
// (for instance when a confirmation is refused).
Item {
    id: row

    default property alias content: holder.data
    // The first child is the row's body: it fills the width and gives the height.
    readonly property Item body: holder.children.length > 0 ? holder.children[0] : null
    property real threshold: 0.4
    property bool swipeEnabled: true
    property color actionColor: AppTheme.error
    property real actionRadius: 16
    property real actionBottomMargin: 0
    // How far the body has moved towards the leading edge, 0 .. width.
    property real swipeDistance: 0
    readonly property bool mirrored: LayoutMirroring.enabled

    signal deleteRequested()

    function reset() {
        settle.to = 0
        settle.commit = false
        settle.restart()
    }

    implicitHeight: body ? body.implicitHeight : 0
    implicitWidth: body ? body.implicitWidth : 0
    clip: true

    onBodyChanged: {
        if (body)
            body.width = Qt.binding(function() { return holder.width })
    }

    Rectangle {
        id: action
        objectName: "deleteAction"
        anchors.fill: parent
        anchors.bottomMargin: row.actionBottomMargin
        visible: row.swipeDistance > 0
        radius: row.actionRadius
        color: row.actionColor
        Text {
            anchors.right: parent.right
            anchors.rightMargin: 20
            anchors.verticalCenter: parent.verticalCenter
            text: "delete"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 28
            color: "white"
        }
    }

    Item {
        id: holder
        width: row.width
        height: row.height
        x: row.mirrored ? row.swipeDistance : -row.swipeDistance
    }

    DragHandler {
        id: drag
        enabled: row.swipeEnabled && !settle.running
        target: null
        yAxis.enabled: false
        onTranslationChanged: {
            if (active) {
                const towardsLeading = row.mirrored ? translation.x : -translation.x
                row.swipeDistance = Math.max(0, Math.min(row.width, towardsLeading))
            }
        }
        onActiveChanged: {
            if (active)
                return
            const speed = row.mirrored ? centroid.velocity.x : -centroid.velocity.x
            const commit = row.swipeDistance >= row.threshold * row.width
                || (speed > 1000 && row.swipeDistance > 24)
            settle.to = commit ? row.width : 0
            settle.commit = commit
            settle.restart()
        }
    }

    NumberAnimation {
        id: settle
        property bool commit: false
        target: row
        property: "swipeDistance"
        duration: 200
        easing.type: Easing.OutCubic
        onFinished: {
            if (settle.commit) {
                settle.commit = false
                row.deleteRequested()
            }
        }
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The mind map as a left-to-right tree on a surface that pans and zooms (0.1x to 3x): grey curves
// from each node's box to its children's, rounded boxes for the nodes (purple root, blue branches,
// green concepts). It opens at a zoom that keeps the labels readable, the root in view; a drag
// pans, a pinch (or ctrl + wheel) zooms about the fingers. A concept that refers to flashcards
// wears an orange badge and opens them on a tap.
Item {
    id: view
    property var mindMap: ({})
    property var flashcards: []
    clip: true

    // The empty surface around the map on every side.
    readonly property real margin: 1000
    property real zoom: 1
    property bool placed: false

    MindMapModel {
        id: layoutModel
        mindMap: view.mindMap
        flashcards: view.flashcards
        onLayoutChanged: {
            view.placed = false
            view.place()
        }
    }

    // The first look: the zoom and position the model decides for this view.
    function place() {
        if (placed || width <= 0 || height <= 0 || layoutModel.contentWidth <= 0)
            return
        zoom = layoutModel.fitZoom(width, height)
        const offset = layoutModel.initialOffset(width, height, zoom)
        surface.contentX = margin - offset.x
        surface.contentY = margin - offset.y
        placed = true
    }
    onWidthChanged: place()
    onHeightChanged: place()
    Component.onCompleted: place()

    function zoomTo(next, focus) {
        const clamped = layoutModel.clampZoom(next)
        const offset = layoutModel.zoomedOffset(Qt.point(margin - surface.contentX, margin - surface.contentY),
                                                focus, zoom, clamped)
        zoom = clamped
        surface.contentX = margin - offset.x
        surface.contentY = margin - offset.y
    }

    Flickable {
        id: surface
        objectName: "mindMapSurface"
        anchors.fill: parent
        contentWidth: layoutModel.contentWidth * view.zoom + 2 * view.margin
        contentHeight: layoutModel.contentHeight * view.zoom + 2 * view.margin
        boundsBehavior: Flickable.DragOverBounds
        interactive: !pinch.active

        Item {
            id: canvas
            objectName: "mindMapCanvas"
            x: view.margin
            y: view.margin
            width: layoutModel.contentWidth
            height: layoutModel.contentHeight
            transformOrigin: Item.TopLeft
            scale: view.zoom

            MindMapEdges {
                anchors.fill: parent
                model: layoutModel
            }

            Repeater {
                model: layoutModel.nodes
                delegate: Rectangle {
                    id: node
                    required property var modelData
                    required property int index
                    objectName: "mindMapNode"
                    x: modelData.x
                    y: modelData.y
                    width: Math.min(240, label.implicitWidth + 32)
                    height: Math.max(70, label.implicitHeight + 24)
                    radius: 16
                    color: modelData.color
                    border.width: modelData.isRoot ? 2.5 : 1.5
                    border.color: Qt.darker(modelData.color, 1.25)
                    // The connectors start and end on this box as it is drawn.
                    function report() { layoutModel.setNodeSize(index, width, height) }
                    onWidthChanged: report()
                    onHeightChanged: report()
                    Component.onCompleted: report()

                    Text {
                        id: label
                        objectName: "mindMapLabel"
                        anchors.fill: parent
                        anchors.margins: 12
                        text: node.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        color: node.modelData.textColor
                        font.pixelSize: node.modelData.isRoot ? 18 : (node.modelData.isConcept ? 14 : 15)
                        font.weight: node.modelData.isRoot ? Font.ExtraBold : Font.DemiBold
                    }
                    Rectangle {
                        visible: node.modelData.hasFlashcards
                        width: 24
                        height: 24
                        radius: 12
                        x: node.width - 16
                        y: -8
                        color: "#FF9800"
                        border.color: "white"
                        border.width: 1.5
                        Text {
                            anchors.centerIn: parent
                            text: "style"
                            font.family: AppTheme.iconFontFamily
                            font.pixelSize: 14
                            color: "white"
                        }
                    }
                    TapHandler {
                        onTapped: {
                            const cards = layoutModel.flashcardsFor(node.index)
                            if (cards.length > 0)
                                SheetHost.open(Qt.resolvedUrl("MindMapFlashcardsSheet.qml"),
                                               { title: node.modelData.text, flashcards: cards })
                        }
                    }
                }
            }
        }
    }

    PinchHandler {
        id: pinch
        target: null
        property real startZoom: 1
        onActiveChanged: if (active) startZoom = view.zoom
        onUpdated: if (active) view.zoomTo(startZoom * activeScale, centroid.position)
    }
    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: (event) => view.zoomTo(view.zoom * (event.angleDelta.y > 0 ? 1.1 : 0.9), point.position)
    }
}

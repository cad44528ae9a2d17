import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillora

// The mind map as a left-to-right tree on a surface that pans and zooms (0.1x to 3x): grey curves
// from each node to its children, rounded boxes for the nodes (purple root, blue branches, green
// concepts). A concept that refers to flashcards wears an orange badge and opens them on a tap.
Item {
    id: view
    property var mindMap: ({})
    property var flashcards: []
    clip: true

    MindMapModel {
        id: model
        mindMap: view.mindMap
        flashcards: view.flashcards
    }

    Flickable {
        id: surface
        objectName: "mindMapSurface"
        anchors.fill: parent
        contentWidth: model.contentWidth * canvas.scale + 2000
        contentHeight: model.contentHeight * canvas.scale + 2000
        // Start with the map's top-left corner in view, past the 1000 margin.
        contentX: 1000 - 16
        contentY: 1000 - 16
        boundsBehavior: Flickable.DragOverBounds

        Item {
            id: canvas
            objectName: "mindMapCanvas"
            x: 1000
            y: 1000
            width: model.contentWidth
            height: model.contentHeight
            transformOrigin: Item.TopLeft
            // The whole map in view at first (never enlarged); pinch or ctrl+wheel to zoom.
            scale: Math.max(0.1, Math.min(1, (view.width - 32) / Math.max(1, model.contentWidth),
                                          (view.height - 32) / Math.max(1, model.contentHeight)))

            MindMapEdges {
                anchors.fill: parent
                model: model
            }

            Repeater {
                model: model.nodes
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

                    Text {
                        id: label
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
                            const cards = model.flashcardsFor(node.index)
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
        target: canvas
        minimumScale: 0.1
        maximumScale: 3.0
        minimumRotation: 0
        maximumRotation: 0
    }
    WheelHandler {
        acceptedModifiers: Qt.ControlModifier
        onWheel: (event) => canvas.scale = Math.max(0.1, Math.min(3.0, canvas.scale * (event.angleDelta.y > 0 ? 1.1 : 0.9)))
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillora

// The crop screen: the photo fitted to the page, a dark veil outside the crop frame, a white frame
// with a rule-of-thirds grid, corner brackets and four handles; "Done" in the top bar. The
// view-model holds the rectangles and does the crop; this file lays out and forwards drags.
Rectangle {
    id: page
    property alias imagePath: cropState.imagePath
    readonly property ImageCropperPageState state: ImageCropperPageState { id: cropState }
    readonly property color accent: "#FF667EEA"
    implicitHeight: 100000
    color: "black"

    onWidthChanged: cropState.setViewSize(width, height)
    onHeightChanged: cropState.setViewSize(width, height)
    Component.onCompleted: cropState.setViewSize(width, height)

    Connections {
        target: cropState
        function onCropFinished(path) { Sheet.close(path) }
    }

    KitBusyIndicator {
        anchors.centerIn: parent
        running: !cropState.loaded && !cropState.failed
        visible: running
        Material.accent: "white"
    }

    // A file that is no picture (or an empty one): what went wrong, and the way back.
    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 420)
        visible: cropState.failed
        spacing: 20
        Text {
            objectName: "cropError"
            Layout.fillWidth: true
            text: cropState.errorText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            color: "white"
            font.pixelSize: 16
        }
        Button {
            objectName: "cropErrorBack"
            Layout.alignment: Qt.AlignHCenter
            text: L10n.closeKeyboard
            onClicked: Sheet.close()
        }
    }

    DecodedImageItem {
        objectName: "cropImage"
        visible: cropState.loaded
        image: cropState.image
        x: cropState.displayRect.x
        y: cropState.displayRect.y
        width: cropState.displayRect.width
        height: cropState.displayRect.height
    }

    Item {
        id: cropLayer
        anchors.fill: parent
        visible: cropState.loaded && cropState.cropRect.width > 0
        readonly property rect r: cropState.cropRect

        // The veil: four bands around the frame.
        Rectangle { color: "#B3000000"; x: 0; y: 0; width: page.width; height: Math.max(0, cropLayer.r.y) }
        Rectangle {
            color: "#B3000000"; x: 0; y: cropLayer.r.y + cropLayer.r.height
            width: page.width; height: Math.max(0, page.height - y)
        }
        Rectangle { color: "#B3000000"; x: 0; y: cropLayer.r.y; width: Math.max(0, cropLayer.r.x); height: cropLayer.r.height }
        Rectangle {
            color: "#B3000000"; x: cropLayer.r.x + cropLayer.r.width; y: cropLayer.r.y
            width: Math.max(0, page.width - x); height: cropLayer.r.height
        }

        Item {
            id: frame
            objectName: "cropFrame"
            x: cropLayer.r.x
            y: cropLayer.r.y
            width: cropLayer.r.width
            height: cropLayer.r.height

            Repeater {
                model: 2
                Rectangle { color: "#4DFFFFFF"; width: 1; height: frame.height; x: frame.width * (index + 1) / 3 }
            }
            Repeater {
                model: 2
                Rectangle { color: "#4DFFFFFF"; height: 1; width: frame.width; y: frame.height * (index + 1) / 3 }
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.color: "white"
                border.width: 2
            }
            // L-shaped brackets at the corners.
            Repeater {
                model: 4
                Item {
                    id: bracket
                    readonly property bool atRight: index === 1 || index === 3
                    readonly property bool atBottom: index >= 2
                    x: atRight ? frame.width - 20 : 0
                    y: atBottom ? frame.height - 20 : 0
                    width: 20
                    height: 20
                    Rectangle { color: page.accent; width: 20; height: 4; y: bracket.atBottom ? 16 : 0 }
                    Rectangle { color: page.accent; width: 4; height: 20; x: bracket.atRight ? 16 : 0 }
                }
            }
        }

        Repeater {
            model: [ImageCropperPageState.TopLeft, ImageCropperPageState.TopRight,
                    ImageCropperPageState.BottomLeft, ImageCropperPageState.BottomRight]
            Item {
                id: handle
                required property int modelData
                readonly property bool atRight: modelData === ImageCropperPageState.TopRight
                                                || modelData === ImageCropperPageState.BottomRight
                readonly property bool atBottom: modelData === ImageCropperPageState.BottomLeft
                                                 || modelData === ImageCropperPageState.BottomRight
                objectName: "cropHandle" + modelData
                width: 44
                height: 44
                x: (atRight ? cropLayer.r.x + cropLayer.r.width : cropLayer.r.x) - width / 2
                y: (atBottom ? cropLayer.r.y + cropLayer.r.height : cropLayer.r.y) - height / 2

                Rectangle {
                    anchors.centerIn: parent
                    width: 34
                    height: 34
                    radius: 17
                    color: "#40000000"
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 30
                    height: 30
                    radius: 15
                    color: page.accent
                    border.color: "white"
                    border.width: 2
                }
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                    property point last
                    onPressed: (mouse) => { last = mapToItem(page, mouse.x, mouse.y) }
                    onPositionChanged: (mouse) => {
                        const p = mapToItem(page, mouse.x, mouse.y)
                        cropState.moveHandle(handle.modelData, p.x - last.x, p.y - last.y)
                        last = p
                    }
                }
            }
        }
    }

    // The top bar: close, and "Done" (a spinner while the crop is written).
    RowLayout {
        LayoutMirroring.enabled: Qt.locale(L10n.localeCode).textDirection === Qt.RightToLeft
        LayoutMirroring.childrenInherit: true
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 4
        anchors.rightMargin: 8
        height: 56
        RoundIconButton {
            objectName: "closeButton"
            glyph: "close"
            color: "white"
            onClicked: Sheet.close()
        }
        Item { Layout.fillWidth: true }
        KitBusyIndicator {
            visible: cropState.processing
            running: visible
            implicitWidth: 28
            implicitHeight: 28
            Material.accent: "white"
        }
        AbstractButton {
            objectName: "doneButton"
            visible: !cropState.processing && !cropState.failed
            enabled: cropState.loaded
            implicitHeight: 40
            leftPadding: 12
            rightPadding: 12
            contentItem: Text {
                text: L10n.imageCropperDone
                color: "white"
                font.bold: true
                font.pixelSize: 16
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: cropState.crop()
        }
    }

    Text {
        visible: !cropState.failed
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 40
        width: Math.min(implicitWidth, parent.width - 32)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        text: L10n.imageCropperDragCorners
        color: "#CCFFFFFF"
        font.pixelSize: 14
        style: Text.Raised
        styleColor: "#80000000"
    }
}

import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillora

// The in-app camera: the live preview filling the screen (a white spinner until the camera is
// ready), a close button at the top and an 80-point shutter over a dark gradient at the bottom.
// The view-model opens the camera, takes the photo and decides when the page closes.
Rectangle {
    id: page
    objectName: "cameraPage"
    readonly property CameraCapturePageState state: CameraCapturePageState { id: cameraState }
    implicitHeight: 100000
    color: "black"

    Component.onCompleted: cameraState.start()

    Connections {
        target: cameraState
        function onCloseRequested(result) { Sheet.close(result) }
    }

    DecodedImageItem {
        objectName: "cameraPreview"
        anchors.fill: parent
        cover: true
        visible: cameraState.initialized
        image: cameraState.previewFrame
    }

    KitBusyIndicator {
        objectName: "cameraSpinner"
        anchors.centerIn: parent
        running: !cameraState.initialized && cameraState.errorText === ""
        visible: running
        Material.accent: "white"
    }

    // A failure: what went wrong, in the middle of the page, until it closes.
    Column {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 12
        visible: cameraState.errorText !== ""
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: "no_photography"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 48
            color: "white"
        }
        Text {
            objectName: "cameraError"
            width: parent.width
            text: cameraState.errorText
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            font.pixelSize: 16
            color: "white"
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 180
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: "#CC000000" }
        }

        AbstractButton {
            id: shutter
            objectName: "shutterButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 40
            width: 80
            height: 80
            visible: !cameraState.capturing && cameraState.errorText === ""
            enabled: cameraState.initialized
            onClicked: cameraState.capture()
            background: Rectangle {
                radius: 40
                color: "transparent"
                border.color: "white"
                border.width: 4
                opacity: shutter.enabled ? 1 : 0.5
                Rectangle {
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    radius: 32
                    color: "white"
                    opacity: shutter.pressed ? 0.7 : 1
                }
            }
        }
        KitBusyIndicator {
            anchors.centerIn: shutter
            running: cameraState.capturing
            visible: running
            Material.accent: "white"
        }
    }

    // Close, on a translucent black circle.
    AbstractButton {
        objectName: "closeButton"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: 16
        anchors.leftMargin: 16
        width: 48
        height: 48
        onClicked: Sheet.close()
        background: Rectangle {
            radius: 24
            color: "#80000000"
        }
        contentItem: Text {
            text: "close"
            font.family: AppTheme.iconFontFamily
            font.pixelSize: 32
            color: "white"
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}

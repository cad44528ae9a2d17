import QtQuick
import Quillora

// Review page: the camera on a device without cameras (the message, before the page closes).
Item {
    id: review
    Loader {
        id: loader
        anchors.fill: parent
        active: false
        sourceComponent: CameraCapturePage {}
    }
    SheetLayer {}
    ToastLayer {}

    Component.onCompleted: {
        AiReviewFixture.useCameras(0)
        loader.active = true
    }
}

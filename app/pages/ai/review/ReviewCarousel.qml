import QtQuick
import Quillora

// Review page: the empty chat's carousel on its demo page.
ReviewDocumentPage {
    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
    }
    AiChatEmptyCarousel {
        objectName: "carousel"
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 420)
    }
}

import QtQuick
import QtQuick.Controls
import Quillora

ApplicationWindow {
    id: window
    width: 412
    height: 915
    visible: true
    title: "Quillora"

    // Every page stands on the same backdrop: pale slate with a faint squared-paper grid.
    Rectangle {
        anchors.fill: parent
        color: AppTheme.background
        GridBackground {
            anchors.fill: parent
        }
    }

    Item {
        anchors.fill: parent
        LayoutMirroring.enabled: Qt.application.layoutDirection === Qt.RightToLeft
        LayoutMirroring.childrenInherit: true

        HomePageWrapper {
            anchors.fill: parent
        }
    }

    SheetLayer {}
    NotificationBannerView {}
    DialogLayer {}
    ToastLayer {}
}
